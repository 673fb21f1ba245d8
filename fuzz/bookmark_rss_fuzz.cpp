// The bookmark search's RSS 1.0 feed, read into the digest and the CSV lines the body takes.
#include <string>

#include "net/xml_document.h"
#include "sources/today_sources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    velkarin::XmlDocument doc;
    if (!doc.LoadXml(bytes, "application/rss+xml")) return 0;
    const velkarin::BookmarkLines lines = velkarin::BookmarkFeedLines(doc, 20);
    if (lines.csv.size() > 20 || lines.digest.size() != 3 * lines.csv.size()) __builtin_trap();
    return 0;
}

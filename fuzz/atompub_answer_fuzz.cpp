// AtomPub answers: the created entry a blog returns (or a service document, an error page, a feed
// where the entry should be), and the collection made from an address the user typed.
#include <string>

#include "atompub/atompub_publisher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const velkarin::AtomEntryAnswer answer = velkarin::ReadAtomEntryAnswer(text);
    if (!answer.isEntry && !answer.alternate.empty()) __builtin_trap();
    (void)velkarin::AtomPubCollection(velkarin::AtomPubBlogOf("hatena"), text);
    (void)velkarin::AtomPubCollection(velkarin::AtomPubBlogOf("livedoor"), text);
    return 0;
}

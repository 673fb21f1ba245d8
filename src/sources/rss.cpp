// rssM: the feed digest whose success opens the material gate of a run.
#include <exception>
#include <vector>

#include "net/xml_document.h"
#include "platform/text_file.h"
#include "platform/work_files.h"
#include "sources/html_fragment.h"
#include "sources/material_items.h"
#include "sources/source_steps.h"
#include "sources/sources.h"

namespace velkarin {

namespace {

// Thrown inside the digest when a field the feed must carry is missing; only ends the digest.
struct MissingField : std::exception {};

std::string Required(const XmlNode& parent, const char* name) {
    XmlNode node = parent.SelectSingleNode(name);
    if (!node) throw MissingField{};
    return node.Text();
}

bool WriteDigest(const RunContext& ctx, const std::string& feedAddress) {
    // The second feed is fetched and its answer dropped; not reaching it still closes the gate.
    FetchAnswerText(ctx, "GET", ctx.settings.sources.extra_feed_address);

    XmlDocument doc;
    if (!doc.Load(ctx, feedAddress)) return false;  // the parse error reason is not shown

    XmlNode channel = doc.SelectSingleNode("//channel");
    if (!channel) return false;
    const std::string siteTitle = Required(channel, "title");
    const std::string siteLink = Required(channel, "link");

    // Written line by line: a feed that breaks off part-way leaves what was written before.
    TextFileWriter out(ctx.folder.File(work_files::kTemp));
    const std::vector<XmlNode> items = doc.SelectNodes("//item");
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        const std::string title = Required(*it, "title");
        const std::string link = Required(*it, "link");
        if (XmlNode description = it->SelectSingleNode("description")) {
            for (const std::string& line : DigestItemLines({title, link, description.Text()})) out.WriteLine(line);
        }
        // Every entry must be dated, though the date is not written.
        Required(*it, "dc:date");
    }
    out.WriteLine("<a href=\"" + LinkAttribute(siteLink) + "\">" + EscapeHtml(siteTitle) + "</a>");
    out.Close();
    return true;
}

}  // namespace

bool GetRss(const RunContext& ctx, const std::string& feedAddress) {
    bool written = false;
    TrySourceStep([&] { written = WriteDigest(ctx, feedAddress); });
    return written;
}

}  // namespace velkarin

// The blog-search digest from the Hatena Bookmark text search, an RSS 1.0 feed (the search address
// answers with a redirect to the feed, which is followed). The entries go into yahooblog.txt and
// yahoos.csv in the classic digest's line formats, so body assembly is unchanged.
#include <algorithm>
#include <vector>

#include "net/http_request.h"
#include "net/url.h"
#include "net/xml_document.h"
#include "platform/encoding.h"
#include "platform/text_file.h"
#include "platform/work_files.h"
#include "sources/json_answer.h"
#include "sources/source_steps.h"
#include "sources/today_sources.h"

namespace velkarin {

// Builds the digest and CSV lines from an already parsed feed without touching the network or
// disk. GetHatenaBookmarks does the fetching and writing.
BookmarkLines BookmarkFeedLines(const XmlDocument& doc, int16_t count) {
    std::vector<DigestItem> items;
    // A negative count becomes 0 before the cast; without this, -1 would turn into a huge unsigned
    // limit and let the whole feed through.
    const std::size_t most = static_cast<std::size_t>(std::max<int>(count, 0));
    for (const XmlNode& item : doc.SelectNodes("//item")) {
        // The limit applies to entries kept, not entries seen. With a count of 3 and a second item
        // lacking a description, items 1, 3 and 4 are used.
        if (items.size() >= most) break;
        XmlNode description = item.SelectSingleNode("description");
        if (!description) continue;
        items.push_back(
            {item.SelectSingleNode("title").Text(), item.SelectSingleNode("link").Text(), description.Text()});
    }
    return BlogSearchFiles(items);
}

SourceOutcome GetHatenaBookmarks(const RunContext& ctx, const std::string& keyword, int16_t count) {
    const std::string address =
        ctx.settings.sources.hatena_bookmark_address + "?q=" + EncodeQueryValue(keyword) + "&mode=rss";
    HttpRequest req(ctx);
    req.Open("GET", address);
    std::string why;
    if (!TrySourceStep([&] { req.Send(); }, &why)) return SourceOutcome::Failed(OneLine(why), true);
    // The raw answer is saved before the status and XML checks, so an error page is kept too. The
    // step's result is ignored: failing to write this copy does not fail the source.
    TrySourceStep([&] {
        WriteTextLines(ctx.folder.File(work_files::kBlogSearchAnswer), {address, req.ResponseText()});
    });
    if (req.Status() < 200 || req.Status() >= 300) {
        return SourceOutcome::Failed("HTTP " + std::to_string(req.Status()), true);
    }
    XmlDocument doc;
    if (!doc.LoadXml(req.ResponseBytes(), req.ContentType())) {
        return SourceOutcome::Failed("応答が RSS ではありません（" + OneLine(doc.ParseErrorReason()) + "）", true);
    }

    const BookmarkLines lines = BookmarkFeedLines(doc, count);
    const std::vector<std::string>& digest = lines.digest;
    const std::vector<std::string>& csv = lines.csv;
    // A failed CSV write is tolerated, while a failed digest write just below fails the source.
    TrySourceStep([&] { WriteTextLines(ctx.folder.File(work_files::kBlogSearchHits), csv); });
    if (!TrySourceStep([&] { WriteTextLines(ctx.folder.File(work_files::kBlogSearchDigest), digest); }, &why)) {
        return SourceOutcome::Failed(std::string(work_files::kBlogSearchDigest) + " を書けませんでした: " + why, true);
    }
    // The CSV has one line per entry and the digest three, so the CSV size is the entry count. A
    // feed without usable entries still counts as written, with 0.
    return SourceOutcome::Written(static_cast<int>(csv.size()));
}

}  // namespace velkarin

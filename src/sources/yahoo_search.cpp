// YahooSM: the blog-search digest. A search that fails leaves the earlier digest in place and the
// run goes on with it.
#include <vector>

#include "net/xml_document.h"
#include "platform/text_file.h"
#include "platform/work_files.h"
#include "sources/material_items.h"
#include "sources/source_steps.h"
#include "sources/sources.h"

namespace velkarin {

SourceOutcome GetYahooBlogs(const RunContext& ctx, const std::string& keyword, int16_t count) {
    const std::string address =
        ctx.settings.sources.yahoo_blog_search_host + "/rss?p=" + keyword + "&n=" + std::to_string(count) + "&page=1";

    std::string answer, why;
    if (!TrySourceStep([&] { answer = FetchAnswerText(ctx, "POST", address); }, &why)) return ClassicFailure(why);
    TrySourceStep([&] { WriteTextLines(ctx.folder.File(work_files::kBlogSearchAnswer), {address, answer}); });

    XmlDocument doc;
    bool loaded = false;
    if (!TrySourceStep([&] { loaded = doc.Load(ctx, address); }) || !loaded) return ClassicFailure(doc);

    std::vector<DigestItem> items;
    for (const XmlNode& item : doc.SelectNodes("//item")) {
        // A result without a title or an address still carries its description; the link is then
        // simply empty.
        XmlNode description = item.SelectSingleNode("description");
        if (!description) continue;
        items.push_back({item.SelectSingleNode("title").Text(), item.SelectSingleNode("redirector:origLink").Text(),
                         description.Text()});
    }
    const BlogSearchLines lines = BlogSearchFiles(items);
    // Each file is replaced whole or not at all.
    TrySourceStep([&] { WriteTextLines(ctx.folder.File(work_files::kBlogSearchHits), lines.csv); });
    if (!TrySourceStep([&] { WriteTextLines(ctx.folder.File(work_files::kBlogSearchDigest), lines.digest); })) {
        return ClassicFailure(std::string(work_files::kBlogSearchDigest) + " を書けませんでした");
    }
    return SourceOutcome::Written(static_cast<int>(items.size()));
}

}  // namespace velkarin

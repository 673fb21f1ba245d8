// YahooSM: the blog-search digest. A search that fails leaves the earlier digest in place and the
// run goes on with it.
#include <vector>

#include "net/xml_document.h"
#include "platform/text_file.h"
#include "platform/work_files.h"
#include "sources/html_fragment.h"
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

    std::vector<std::string> digest;
    std::vector<std::string> csv;
    for (const XmlNode& item : doc.SelectNodes("//item")) {
        // A result without a title or an address still carries its description; the link is then
        // simply empty.
        const std::string title = item.SelectSingleNode("title").Text();
        const std::string origLink = item.SelectSingleNode("redirector:origLink").Text();
        XmlNode description = item.SelectSingleNode("description");
        if (!description) continue;
        const std::string text = EscapeHtml(description.Text());
        const std::string link = LinkAttribute(origLink);
        const std::string titleLink = "<font size=-1><a href=\"" + link + "\">" + EscapeHtml(title) + "</a></font>";
        digest.push_back("<p>");
        digest.push_back(text + "<br>");
        digest.push_back(titleLink + "</p>");
        csv.push_back("," + titleLink + "," + text + "," + link + "," + titleLink + "</p>");
    }
    // Each file is replaced whole or not at all.
    TrySourceStep([&] { WriteTextLines(ctx.folder.File(work_files::kBlogSearchHits), csv); });
    if (!TrySourceStep([&] { WriteTextLines(ctx.folder.File(work_files::kBlogSearchDigest), digest); })) {
        return ClassicFailure(std::string(work_files::kBlogSearchDigest) + " を書けませんでした");
    }
    return SourceOutcome::Written(static_cast<int>(csv.size()));
}

}  // namespace velkarin

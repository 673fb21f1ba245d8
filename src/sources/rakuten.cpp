// rakutenSM: the Rakuten item blocks, cheapest first. Every failing step is skipped; a search
// that does not answer leaves the earlier blocks in place.
#include <vector>

#include "net/url.h"
#include "net/xml_document.h"
#include "platform/text_file.h"
#include "platform/work_files.h"
#include "sources/html_fragment.h"
#include "sources/source_steps.h"
#include "sources/sources.h"

namespace velkarin {

namespace {

std::string Field(const XmlNode& item, const char* name) { return item.SelectSingleNode(name).Text(); }

}  // namespace

SourceOutcome GetRakutenItems(const RunContext& ctx, const std::string& keyword, int16_t count, bool box,
                              const std::string& rakutenid) {
    if (!box) return SourceOutcome::NotAsked(kNotTicked);
    const auto& s = ctx.settings.sources;
    const std::string affiliateId = rakutenid.empty() ? s.rakuten_default_affiliate_id : rakutenid;
    const std::string address = s.rakuten_host + "/rws/1.11/rest?developerId=" + s.rakuten_developer_id +
                                "&operation=ItemSearch&version=2007-10-25&hits=" + std::to_string(count) +
                                "&keyword=" + keyword +
                                "&sort=%2BitemPrice&affiliateId=" + EncodeQueryValue(affiliateId);

    XmlDocument doc;
    if (!FetchShopDocument(ctx, address, work_files::kTemp, doc)) return ClassicFailure(doc);

    std::vector<std::string> lines;
    int items = 0;
    const bool written = TrySourceStep([&] {
        for (const XmlNode& item : doc.SelectNodes("//Item")) {
            const std::string link = LinkAttribute(Field(item, "affiliateUrl"));
            XmlNode price = item.SelectSingleNode("itemPrice");
            const std::string priceText = price ? EscapeHtml(price.Text()) + "円" : std::string();
            ++items;
            lines.push_back("<p><table border=\"0\" cellspacing=\"0\" cellpadding=\"0\"><tr><td valign=\"top\">");
            lines.push_back("<a href=\"" + link + "\"><img src=\"" + LinkAttribute(Field(item, "mediumImageUrl")) +
                            "\"></a></td><td valign=\"top\">");
            lines.push_back("<p><font size=-1><a href=\"" + link + "\">" + EscapeHtml(Field(item, "itemName")) +
                            "</a></font></p>");
            lines.push_back("<p>価格：" + priceText + "</p>");
            lines.push_back("<p>ショップ：<font size=-1><a href=\"" + LinkAttribute(Field(item, "shopUrl")) + "\">" +
                            EscapeHtml(Field(item, "shopName")) + "</a></font></br></p></td></tr></table></p>");
        }
        WriteTextLines(ctx.folder.File(work_files::kRakutenBlock), lines);
    });
    return written ? SourceOutcome::Written(items)
                   : ClassicFailure(std::string(work_files::kRakutenBlock) + " を書けませんでした");
}

}  // namespace velkarin

// rakutenSM: the Rakuten item blocks, cheapest first. Every failing step is skipped; a search
// that does not answer leaves the earlier blocks in place.
#include <vector>

#include "net/url.h"
#include "net/xml_document.h"
#include "platform/text_file.h"
#include "platform/work_files.h"
#include "sources/html_fragment.h"
#include "sources/material_items.h"
#include "sources/source_steps.h"
#include "sources/sources.h"

namespace velkarin {

namespace {

// A missing child reads as empty text, so an incomplete item still fills its place in the block.
std::string Field(const XmlNode& item, const char* name) { return item.SelectSingleNode(name).Text(); }

}  // namespace

SourceOutcome GetRakutenItems(const RunContext& ctx, const std::string& keyword, int16_t count, bool box,
                              const std::string& rakutenid) {
    if (!box) return SourceOutcome::NotAsked(kNotTicked);
    const auto& s = ctx.settings.sources;
    const std::string affiliateId = rakutenid.empty() ? s.rakuten_default_affiliate_id : rakutenid;
    // The keyword is joined as it comes, so the caller must have percent-encoded it; encoding it
    // again would turn each "%" into "%25". The affiliate ID is raw text and is encoded here. The
    // "%2B" stands for the plus of "+itemPrice", as a bare "+" would be read as a blank.
    const std::string address = s.rakuten_host + "/rws/1.11/rest?developerId=" + s.rakuten_developer_id +
                                "&operation=ItemSearch&version=2007-10-25&hits=" + std::to_string(count) +
                                "&keyword=" + keyword +
                                "&sort=%2BitemPrice&affiliateId=" + EncodeQueryValue(affiliateId);

    XmlDocument doc;
    if (!FetchShopDocument(ctx, address, work_files::kTemp, doc)) return ClassicFailure(doc);

    std::vector<ShopItem> items;
    // Reading the items and writing the file form one step, so a throw in either reports a
    // failure. An answer without items still rewrites the file and counts as Written(0).
    const bool written = TrySourceStep([&] {
        for (const XmlNode& item : doc.SelectNodes("//Item")) {
            XmlNode price = item.SelectSingleNode("itemPrice");
            // The price node is tested first: "1200" becomes "1200円", while a missing price stays
            // empty instead of leaving a lone "円".
            items.push_back({Field(item, "affiliateUrl"), Field(item, "mediumImageUrl"), Field(item, "itemName"),
                             price ? price.Text() + "円" : std::string(), Field(item, "shopUrl"),
                             Field(item, "shopName")});
        }
        WriteTextLines(ctx.folder.File(work_files::kRakutenBlock), RakutenBlockLines(items, ""));
    });
    return written ? SourceOutcome::Written(static_cast<int>(items.size()))
                   : ClassicFailure(std::string(work_files::kRakutenBlock) + " を書けませんでした");
}

}  // namespace velkarin

// AmzonSM: the Amazon product blocks. Every failing step is skipped; a search that does not
// answer leaves the earlier blocks in place.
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

// `path` is relative to the item, so each call reads from that one product.
std::string Field(const XmlNode& item, const char* path) { return item.SelectSingleNode(path).Text(); }

}  // namespace

SourceOutcome GetAmazonItems(const RunContext& ctx, const std::string& keyword, bool box, const std::string& amazonid) {
    if (!box) return SourceOutcome::NotAsked(kNotTicked);
    const auto& s = ctx.settings.sources;
    // The caller's tag wins; the one from the settings stands in when it is empty.
    const std::string tag = amazonid.empty() ? s.amazon_default_tag : amazonid;
    const std::string address = s.amazon_host +
                                "/onca/xml?Service=AWSECommerceService&SubscriptionId=" + s.amazon_subscription_id +
                                "&AssociateTag=" + EncodeQueryValue(tag) +
                                "&Version=2007-01-15&Operation=ItemSearch&ResponseGroup=Large"
                                "&SearchIndex=Blended&ItemPage=1&Keywords=" +
                                keyword + "&ContentType=text/xml";

    XmlDocument doc;
    // Returns before the block file is touched; `doc` goes along because the failure outcome is
    // built from it.
    if (!FetchShopDocument(ctx, address, work_files::kPostLog, doc)) return ClassicFailure(doc);

    // Declared outside the step because the count is reported after it.
    std::vector<ShopItem> items;
    // Collecting and writing form one step with the write last, so a failure while reading the
    // items does not reach the file.
    const bool written = TrySourceStep([&] {
        for (const XmlNode& item : doc.SelectNodes("//Item")) {
            XmlNode creator = item.SelectSingleNode("ItemAttributes/Artist");
            // Artist comes first and Author is looked up only without one, so an item carrying
            // both shows the artist.
            if (!creator) creator = item.SelectSingleNode("ItemAttributes/Author");
            items.push_back({Field(item, "DetailPageURL"),
                             Field(item, "MediumImage/URL"),
                             Field(item, "ItemAttributes/Title"),
                             creator.Text(),
                             {},
                             {}});
        }
        // Runs for an empty list too, so an answer without items still rewrites the block file.
        WriteTextLines(ctx.folder.File(work_files::kAmazonBlock), AmazonBlockLines(items, ""));
    });
    // Zero items count as written, not as a failure.
    return written ? SourceOutcome::Written(static_cast<int>(items.size()))
                   : ClassicFailure(std::string(work_files::kAmazonBlock) + " を書けませんでした");
}

}  // namespace velkarin

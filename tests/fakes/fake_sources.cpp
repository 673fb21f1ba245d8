/*
 * Provides a server that answers by path from a table of prepared answers, and builders that write
 * feed and shop-search XML for such answers. A test builds a body, hands it over with SetAnswer
 * and lets the code under test fetch it. The builders are pure functions over their arguments;
 * only the answer table is shared with the server threads, under answersMutex_. Optional fields
 * left unset disappear from the XML, which lets a test produce incomplete entries.
 */
#include "fakes/fake_sources.h"
#include "platform/text.h"

namespace velkarin::test {

// One handler takes GET and POST on whatever path, so answers can be added or changed while the
// server is already running.
FakeXmlService::FakeXmlService() {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { Answer(req, res); };
    Http().Get(".*", handler);
    Http().Post(".*", handler);
    Start();
}

void FakeXmlService::SetAnswer(const std::string& path, CannedAnswer answer) {
    std::lock_guard<std::mutex> lock(answersMutex_);
    // A second call for the same path replaces the earlier answer.
    answers_[path] = std::move(answer);
}

void FakeXmlService::Answer(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(answersMutex_);
    // The key is the path without the query, so requests that differ only in their parameters get
    // the same answer. A path nobody prepared gets 404.
    auto it = answers_.find(req.path);
    if (it == answers_.end()) {
        res.status = 404;
        res.set_content("<html><body>Not Found</body></html>", "text/html");
        return;
    }
    res.status = it->second.status;
    res.set_content(it->second.body, it->second.contentType);
}

namespace {

// An unset value writes nothing, while a set but empty one writes an empty element, so a test can
// tell the two cases apart. The value is escaped, the name is not.
std::string Element(const std::string& name, const Field& value, const std::string& indent) {
    if (!value) return {};
    return indent + "<" + name + ">" + EscapeMarkup(*value) + "</" + name + ">\n";
}

std::string Declaration(const std::string& encoding) {
    // Only names the encoding. The builders do not convert their text, so the bytes stay as they
    // were passed in.
    return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\n";
}

}  // namespace

std::string Rss10Feed(const Field& siteTitle, const Field& siteLink, const std::vector<FeedEntry>& entries,
                      const std::string& encoding) {
    std::string x = Declaration(encoding) +
                    "<rdf:RDF xmlns=\"http://purl.org/rss/1.0/\"\n"
                    "  xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"\n"
                    "  xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
                    "  xmlns:content=\"http://purl.org/rss/1.0/modules/content/\" xml:lang=\"ja\">\n"
                    "  <channel rdf:about=\"" +
                    EscapeMarkup(siteLink.value_or("")) + "index.rdf\">\n" + Element("title", siteTitle, "    ") +
                    Element("link", siteLink, "    ") +
                    "    <description>stand-in</description>\n    <items>\n      <rdf:Seq>\n";
    for (const auto& e : entries) x += "        <rdf:li rdf:resource=\"" + EscapeMarkup(e.link.value_or("")) + "\"/>\n";
    x += "      </rdf:Seq>\n    </items>\n  </channel>\n";
    for (const auto& e : entries) {
        x += "  <item rdf:about=\"" + EscapeMarkup(e.link.value_or("")) + "\">\n" + Element("title", e.title, "    ") +
             Element("link", e.link, "    ") + Element("description", e.description, "    ") +
             Element("dc:date", e.date, "    ") + "    <dc:subject>日記</dc:subject>\n  </item>\n";
    }
    return x + "</rdf:RDF>\n";
}

std::string BlogSearchFeed(const std::vector<SearchResult>& results, const std::string& encoding) {
    std::string x = Declaration(encoding) +
                    "<rss version=\"2.0\" xmlns:redirector=\"urn:velkarin-test:redirector\">\n"
                    "<channel>\n  <title>blog search</title>\n  <link>http://blog-search.example/</link>\n"
                    "  <description>results</description>\n";
    // The plain link is the same redirect address for each result; the result's own address
    // appears only in redirector:origLink, and is absent when origLink is unset.
    for (const auto& r : results) {
        x += "  <item>\n" + Element("title", r.title, "    ") +
             "    <link>http://rd.blog-search.example/redirect?u=1</link>\n" +
             Element("redirector:origLink", r.origLink, "    ") + Element("description", r.description, "    ") +
             "    <pubDate>Wed, 01 Apr 2009 12:00:00 +0900</pubDate>\n  </item>\n";
    }
    return x + "</channel>\n</rss>\n";
}

std::string RakutenAnswer(const std::vector<RakutenItem>& items, const std::string& encoding) {
    std::string x = Declaration(encoding) +
                    "<Response xmlns=\"http://api.rakuten.co.jp/rws/rest/ItemSearch/2007-10-25\">\n"
                    "  <header><Status>Success</Status></header>\n  <Body>\n    <ItemSearch>\n"
                    "      <count>" +
                    std::to_string(items.size()) + "</count>\n      <Items>\n";
    for (const auto& i : items) {
        x += "        <Item>\n" + Element("itemName", i.itemName, "          ") +
             Element("itemPrice", i.itemPrice, "          ") + Element("affiliateUrl", i.affiliateUrl, "          ") +
             Element("mediumImageUrl", i.mediumImageUrl, "          ") + Element("shopName", i.shopName, "          ") +
             Element("shopUrl", i.shopUrl, "          ") + "        </Item>\n";
    }
    return x + "      </Items>\n    </ItemSearch>\n  </Body>\n</Response>\n";
}

// Takes no encoding, unlike the other builders, and declares UTF-8.
std::string AmazonAnswer(const std::vector<AmazonItem>& items) {
    std::string x = Declaration("UTF-8") +
                    "<ItemSearchResponse xmlns=\"http://webservices.amazon.com/AWSECommerceService/2007-01-15\">\n"
                    "  <Items>\n    <Request><IsValid>True</IsValid></Request>\n"
                    "    <TotalResults>" +
                    std::to_string(items.size()) + "</TotalResults>\n";
    for (const auto& i : items) {
        x += "    <Item>\n      <ASIN>B000000000</ASIN>\n" + Element("DetailPageURL", i.detailPageUrl, "      ");
        // Without an image address the whole MediumImage element is left out, not just its URL, so
        // no image block with a height alone is written.
        if (i.imageUrl) {
            x += "      <MediumImage>\n" + Element("URL", i.imageUrl, "        ") +
                 "        <Height Units=\"pixels\">160</Height>\n      </MediumImage>\n";
        }
        x += "      <ItemAttributes>\n" + Element("Artist", i.artist, "        ") +
             Element("Author", i.author, "        ") + Element("Title", i.title, "        ") +
             "        <ProductGroup>Book</ProductGroup>\n      </ItemAttributes>\n    </Item>\n";
    }
    return x + "  </Items>\n</ItemSearchResponse>\n";
}

}  // namespace velkarin::test

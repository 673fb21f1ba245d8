#pragma once
// Stand-ins of the services the content sources read: a blog's two feeds, the blog search and the
// two shops. A stand-in answers GET and POST on each of its paths with the answer set for that
// path (404 for any other path) and records every request. The builders below write answers in
// the services' own shapes: an RSS 1.0 feed with namespaces and dc:date, an RSS 2.0 search feed
// with redirector:origLink, and the shops' XML under a default namespace.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_server.h"

namespace velkarin::test {

struct CannedAnswer {
    std::string body;
    std::string contentType = "text/xml";
    int status = 200;
};

class FakeXmlService : public FakeServer {
public:
    FakeXmlService();  // starts listening
    void SetAnswer(const std::string& path, CannedAnswer answer);

private:
    void Answer(const httplib::Request& req, httplib::Response& res);
    std::mutex answersMutex_;
    std::map<std::string, CannedAnswer> answers_;
};

// An optional field: std::nullopt leaves the element out.
using Field = std::optional<std::string>;

struct FeedEntry {
    Field title, link, description, date = "2009-04-01T12:00:00+09:00";
};
// An RSS 1.0 (RDF) feed; `encoding` is the name in the XML declaration. The text is UTF-8:
// convert it to the declared encoding before serving it.
std::string Rss10Feed(const Field& siteTitle, const Field& siteLink, const std::vector<FeedEntry>& entries,
                      const std::string& encoding = "UTF-8");

struct SearchResult {
    Field title, origLink, description;
};
std::string BlogSearchFeed(const std::vector<SearchResult>& results, const std::string& encoding = "UTF-8");

struct RakutenItem {
    Field itemName, affiliateUrl, shopName, shopUrl, itemPrice, mediumImageUrl;
};
std::string RakutenAnswer(const std::vector<RakutenItem>& items, const std::string& encoding = "UTF-8");

struct AmazonItem {
    Field title, detailPageUrl, artist, author, imageUrl;
};
std::string AmazonAnswer(const std::vector<AmazonItem>& items);

}  // namespace velkarin::test

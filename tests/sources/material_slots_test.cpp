// Each material slot asks the one service its [sources] choice names, with the keyword in the form
// that service's query takes: EUC-JP for the classic blog search, UTF-8 for the rest.
#include <gtest/gtest.h>

#include <functional>

#include "fakes/fake_material_apis.h"
#include "fakes/fake_sources.h"
#include "sources/material_slots.h"
#include "support/test_support.h"

namespace velkarin::test {
namespace {

class MaterialSlotsTest : public ::testing::Test {
public:  // the case table arranges through these
    TempAppFolder app;
    FakeXmlService classic;  // the classic blog search and shops on their own paths
    FakeRakutenOpenApi rakuten{"app-id", "access-key", ""};
    FakeAmazonCreators amazon{"client-id", "client-secret"};
    FakeHatenaBookmark hatena;

    void SetUp() override {
        auto& s = app.settings.sources;
        s.yahoo_blog_search_host = s.rakuten_host = s.amazon_host = classic.Base();
        s.rakuten_openapi_address = rakuten.Address();
        s.rakuten_application_id = "app-id";
        s.rakuten_access_key = "access-key";
        s.amazon_token_address = amazon.TokenAddress();
        s.amazon_creators_address = amazon.SearchAddress();
        s.amazon_client_id = "client-id";
        s.amazon_client_secret = "client-secret";
        s.hatena_bookmark_address = hatena.Address();
    }
    // The targets each stand-in was asked for.
    std::vector<std::string> Asked(const FakeServer& server) const {
        std::vector<std::string> out;
        for (const RecordedRequest& r : server.Requests()) out.push_back(r.target);
        return out;
    }
};

TEST_F(MaterialSlotsTest, EachSlotAsksTheServiceItsChoiceNamesWithTheKeywordInItsForm) {
    // This letter is A4 A2 in EUC-JP and E3 81 82 in UTF-8, so its percent-encoded form shows
    // which encoding a query used.
    const std::string keyword = "あ";
    struct Case {
        const char* name;
        std::function<void(Settings::Sources&)> choose;
        std::function<void(const RunContext&)> fill;
        const FakeServer* asked;
        // Matched as a substring, so the rest of the query may vary. The Creators case names the
        // search path, the others the encoded keyword.
        std::string expectedIn;  // part of the one target asked
    };
    // Both blog cases pass the same UTF-8 keyword to FindBlogDigest, so the change from %A4%A2 to
    // %E3%81%82 follows from the blog_search choice alone.
    const Case cases[] = {
        {"classic blog search", [](auto& s) { s.blog_search = BlogSearch::Yahoo; },
         [&](const RunContext& ctx) { FindBlogDigest(ctx, keyword, 3); }, &classic, "/rss?p=%A4%A2&n=3"},
        {"bookmark search", [](auto& s) { s.blog_search = BlogSearch::HatenaBookmark; },
         [&](const RunContext& ctx) { FindBlogDigest(ctx, keyword, 3); }, &hatena, "q=%E3%81%82"},
        {"classic Rakuten", [](auto& s) { s.rakuten_api = RakutenApi::Classic; },
         [&](const RunContext& ctx) { FindRakutenBlock(ctx, keyword, 3, true, ""); }, &classic, "&keyword=%E3%81%82&"},
        {"Rakuten OpenAPI", [](auto& s) { s.rakuten_api = RakutenApi::OpenApi; },
         [&](const RunContext& ctx) { FindRakutenBlock(ctx, keyword, 3, true, ""); }, &rakuten, "&keyword=%E3%81%82&"},
        {"classic Amazon", [](auto& s) { s.amazon_api = AmazonApi::Classic; },
         [&](const RunContext& ctx) { FindAmazonBlock(ctx, keyword, 3, true, ""); }, &classic, "&Keywords=%E3%81%82&"},
        {"Creators API", [](auto& s) { s.amazon_api = AmazonApi::Creators; },
         [&](const RunContext& ctx) { FindAmazonBlock(ctx, keyword, 3, true, ""); }, &amazon,
         FakeAmazonCreators::kSearchPath},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The classic server is the expected one in three cases, so requests kept from an earlier
        // case could hide a missing one. The element type is spelled out because the four
        // addresses have different types and none could be deduced.
        for (FakeServer* server : std::initializer_list<FakeServer*>{&classic, &rakuten, &amazon, &hatena}) {
            server->ClearRequests();
        }
        // The choice stays in the settings for later cases, so each case sets the one its own fill
        // depends on.
        c.choose(app.settings.sources);
        c.fill(app.Context());
        for (const FakeServer* server :
             std::initializer_list<const FakeServer*>{&classic, &rakuten, &amazon, &hatena}) {
            const std::vector<std::string> asked = Asked(*server);
            // Servers are compared by address. The message's front() is evaluated only when the
            // check fails, which means the list has an element.
            if (server != c.asked) {
                EXPECT_TRUE(asked.empty()) << asked.front();
                continue;
            }
            // Ends the test on an empty list, because the failure message below would otherwise
            // call front() on it.
            ASSERT_FALSE(asked.empty());
            bool found = false;
            for (const std::string& target : asked) found = found || target.find(c.expectedIn) != std::string::npos;
            EXPECT_TRUE(found) << asked.front();
        }
    }
}

}  // namespace
}  // namespace velkarin::test

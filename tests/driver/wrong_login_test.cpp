// A wrong password reads the same first sentence on every blog kind of the registry, then the kind's
// own advice; the kind of failure travels with the error. Every row needs its case here: a row the
// table does not know fails the test. The browser rows drive Chromium, so they run in a suite of
// their own (named "...InBrowser" for the ctest label "browser").
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "browser/publishers.h"
#include "driver/blog_kind.h"
#include "fakes/fake_atompub.h"
#include "fakes/fake_dtiblog.h"
#include "fakes/fake_fc2.h"
#include "fakes/fake_jugem.h"
#include "fakes/fake_seesaa.h"
#include "fakes/fake_wordpress_rest.h"
#include "fakes/fake_xmlrpc_blog.h"
#include "net/url.h"
#include "platform/error.h"
#include "support/browser_leaks.h"
#include "support/test_support.h"

namespace velkarin {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

const char kWrongPassword[] = "wrong-password";

// Stand-ins of every kind, each knowing "alice" by another password than the one tried.
struct StandIns {
    test::FakeXmlRpcBlog xmlrpc{"alice", "s3cret"};
    test::FakeWordPressRest rest{"alice", "app pass"};
    test::FakeAtomPub atompub{"alice", "api-key"};
    test::FakeFc2 fc2{"alice", "s3cret"};
    test::FakeJugem jugem{"alice", "s3cret", {{"3", "日記"}}};
    test::FakeDtiBlog dti{"alice", "s3cret", {{"11", "日記"}}};
    test::FakeSeesaa seesaa{"alice", "s3cret", {{"101", "B", {{"1", "日記"}}}}};
};

struct Case {
    std::string url;                      // an address the row must take
    std::string advice;                   // the kind's own
    std::string words;                    // the server's, or for a browser blog the page where the login form stayed
    std::function<std::size_t()> posted;  // what the stand-in took in
};

// The wrong-login case of every row, by the row's key.
std::map<std::string, Case> CasesByKey(const StandIns& s) {
    const std::string idAndPassword = "ID とパスワードを確かめてください。";
    return {
        {"xmlrpc",
         {s.xmlrpc.Endpoint(), idAndPassword, "Incorrect username or password.",
          [&] { return s.xmlrpc.Posts().size(); }}},
        {"wordpress-rest",
         {s.rest.Root(), "ユーザー名とアプリケーションパスワードを確かめてください。", "incorrect_password",
          [&] { return s.rest.Created().size(); }}},
        {"hatena",
         {s.atompub.HatenaRoot(), "ログイン ID とAPI キーを確かめてください。", "HTTP 401",
          [&] { return s.atompub.Entries().size(); }}},
        {"livedoor",
         {s.atompub.LivedoorRoot(), "ログイン ID とAPI キーを確かめてください。", "HTTP 401",
          [&] { return s.atompub.Entries().size(); }}},
        {"fc2", {s.fc2.LoginUrl(), idAndPassword, s.fc2.LoginUrl(), [&] { return s.fc2.Saved().size(); }}},
        {"jugem",
         {s.jugem.BlogUrl(), idAndPassword, s.jugem.BlogUrl() + "login", [&] { return s.jugem.Posts().size(); }}},
        {"dtiblog", {s.dti.BlogUrl(), idAndPassword, s.dti.BlogUrl() + "login", [&] { return s.dti.Posts().size(); }}},
        {"seesaa",
         {s.seesaa.BlogUrl("myblog"), "ログイン ID（Seesaa に登録したメールアドレス）とパスワードを確かめてください。",
          s.seesaa.AccountHost() + "/www/pages/login", [&] { return s.seesaa.Posts().size(); }}},
    };
}

bool IsBrowserRow(const BlogService& row) {
    const auto rows = BrowserServices();
    return std::any_of(rows.begin(), rows.end(),
                       [&](const BlogService& b) { return std::string_view(b.key) == row.key; });
}

// Posts with a wrong password to every row of one sort (browser or not) and checks what the user reads.
void CheckEveryRow(bool browserRows) {
    StandIns stand;
    const std::map<std::string, Case> cases = CasesByKey(stand);
    int checked = 0;
    for (const BlogService& row : BlogServices()) {
        SCOPED_TRACE(row.key);
        const auto found = cases.find(row.key);
        if (found == cases.end()) {
            ADD_FAILURE() << "the row " << row.key << " has no wrong-login case";
            continue;
        }
        if (IsBrowserRow(row) != browserRows) continue;
        const Case& c = found->second;
        test::TempAppFolder app;
        stand.seesaa.Configure(app.settings);
        ASSERT_EQ(&GetBlogKind(c.url, app.settings), &row) << c.url;
        // A browser blog names itself as the user knows it; a protocol names the server it asked.
        const std::string subject = browserRows ? row.displayName : HostOf(c.url);
        const PublisherArgs args{"alice", kWrongPassword, "B", c.url, "日記", "題", "本文"};
        try {
            row.publish(app.Context(), args);
            ADD_FAILURE() << "posted with a wrong password";
            continue;
        } catch (const Cancelled&) {
            ADD_FAILURE() << "cancelled";
            continue;
        } catch (const VelkarinError& e) {
            ++checked;
            const std::string message = e.what();
            const std::string first = FailureSentence(Failure::WrongLogin, subject);
            EXPECT_EQ(e.failure(), Failure::WrongLogin) << message;
            EXPECT_THAT(message, StartsWith(first + c.advice));
            EXPECT_THAT(message, HasSubstr(c.words));
            EXPECT_THAT(message, Not(HasSubstr(kWrongPassword)));
            // The same sentence whichever blog it names.
            std::string sentence = message.substr(0, first.size());
            if (const std::size_t at = sentence.find(subject); at != std::string::npos) {
                sentence.replace(at, subject.size(), "{host}");
            }
            EXPECT_EQ(sentence, "ブログ {host} にログインできませんでした。");
        }
        EXPECT_EQ(c.posted(), 0u);
    }
    EXPECT_GT(checked, 0);
}

TEST(WrongLoginTest, EveryProtocolRowSaysTheSameFirstSentenceThenItsOwnAdvice) { CheckEveryRow(false); }

// Every run, passing or failing, must leave no chromedriver or Chromium behind.
using WrongLoginInBrowser = test::NoBrowserLeftTest;

TEST_F(WrongLoginInBrowser, EveryBrowserRowSaysTheSameFirstSentenceThenItsOwnAdvice) { CheckEveryRow(true); }

}  // namespace
}  // namespace velkarin

// A wrong password reads the same first sentence on every blog kind that speaks a protocol, then
// the kind's own advice and the server's words; the kind of failure travels with the error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "driver/blog_kind.h"
#include "fakes/fake_atompub.h"
#include "fakes/fake_wordpress_rest.h"
#include "fakes/fake_xmlrpc_blog.h"
#include "net/http_request.h"
#include "net/url.h"
#include "platform/error.h"
#include "support/test_support.h"

namespace velkarin {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

TEST(WrongLoginTest, EveryProtocolSaysTheSameFirstSentenceThenItsOwnAdvice) {
    test::FakeXmlRpcBlog xmlrpc("alice", "s3cret");
    test::FakeWordPressRest rest("alice", "app pass");
    test::FakeAtomPub atompub("alice", "api-key");
    struct Case {
        const char* key;  // the row the address must choose
        std::string url;
        const char* advice;  // the kind's own
        const char* words;   // the server's
    } cases[] = {
        {"xmlrpc", xmlrpc.Endpoint(), "ID とパスワードを確かめてください。", "Incorrect username or password."},
        {"wordpress-rest", rest.Root(), "ユーザー名とアプリケーションパスワードを確かめてください。",
         "incorrect_password"},
        {"hatena", atompub.HatenaRoot(), "ログイン ID とAPI キーを確かめてください。", "HTTP 401"},
        {"livedoor", atompub.LivedoorRoot(), "ログイン ID とAPI キーを確かめてください。", "HTTP 401"},
    };
    std::vector<std::string> firstSentences;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        test::TempAppFolder app;
        const BlogService& kind = GetBlogKind(c.url, app.settings);
        ASSERT_EQ(std::string(kind.key), c.key);
        const PublisherArgs args{"alice", "wrong-password", "B", c.url, "日記", "題", "本文"};
        try {
            kind.publish(app.Context(), args);
            ADD_FAILURE() << "posted with a wrong password";
            continue;
        } catch (const VelkarinError& e) {
            const std::string message = e.what();
            const std::string host = HostOf(c.url);
            const std::string first = FailureSentence(Failure::WrongLogin, host);
            EXPECT_EQ(e.failure(), Failure::WrongLogin) << message;
            EXPECT_THAT(message, StartsWith(first + c.advice));
            EXPECT_THAT(message, HasSubstr(c.words));
            EXPECT_THAT(message, Not(HasSubstr("wrong-password")));
            // The same sentence whichever server it names.
            std::string sentence = message.substr(0, first.size());
            firstSentences.push_back(sentence.replace(sentence.find(host), host.size(), "{host}"));
        }
    }
    ASSERT_EQ(firstSentences.size(), std::size(cases));
    for (const std::string& s : firstSentences) EXPECT_EQ(s, "ブログ {host} にログインできませんでした。");
}

}  // namespace
}  // namespace velkarin

// The loop run over wploop.csv: one gathering, then each record to its own blog in list order,
// through PostArticle with the loop asked for and through velkarin-cli post --loop.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "driver/post_run.h"
#include "fakes/fake_dtiblog.h"
#include "fakes/fake_fc2.h"
#include "fakes/fake_jugem.h"
#include "fakes/fake_seesaa.h"
#include "fakes/fake_sources.h"
#include "fakes/fake_video_site.h"
#include "fakes/fake_xmlrpc_blog.h"
#include "platform/encoding.h"
#include "platform/error.h"
#include "platform/settings_records.h"
#include "support/test_support.h"

namespace velkarin {
namespace {

using test::FakeDtiBlog;
using test::FakeFc2;
using test::FakeJugem;
using test::FakeSeesaa;
using test::FakeVideoSite;
using test::FakeXmlRpcBlog;
using test::FakeXmlService;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

const char kLogin[] = "user@example.jp";
const char kPassword[] = "秘密pw";

SettingsRecord Record(const std::string& url, const std::string& blogTitle, const std::string& title,
                      const std::string& category, const std::string& body, const std::string& password = kPassword) {
    // Fields 8 and 9 hold values the loop must not use.
    return {kLogin, password, url, blogTitle, title, category, body, "使わない語", "99999"};
}

class PostLoopTest : public ::testing::Test {
protected:
    PostLoopTest() {
        wordpress.AddCategory("7", "日記");
        seesaa.Configure(app.settings);
        window.article.loop = true;
        // The window's own blog must never be posted to in a loop run.
        window.article.blogUrl = wordpress.Endpoint();
        window.article.loginId = kLogin;
        window.article.password = kPassword;
        window.article.title = "窓の記事";
        window.article.category = "日記";
        window.article.body = "窓の本文";
        // Real material: a feed that opens the gate, a blog-search digest and a video embed, so
        // that "the same material" compares something.
        app.settings.driver.feed_address = services.Base() + "/?mode=rss";
        app.settings.sources.extra_feed_address = services.Base() + "/index.rdf";
        app.settings.sources.yahoo_blog_search_host = services.Base();
        app.settings.sources.youtube_home = video.HomeUrl();
        services.SetAnswer("/index.rdf", {test::Rss10Feed("extra", "http://blog.example/", {})});
        services.SetAnswer(
            "/", {test::Rss10Feed("ブログ", "http://blog.example/", {{"記事", "http://blog.example/1", "説明"}})});
        services.SetAnswer("/rss", {test::BlogSearchFeed({{"検索結果", "http://found.example/1", "見つけた記事"}})});
        window.article.material.searchKeyword = "あ";
        window.article.material.itemCount = "1";
        // A single blank is a keyword like any other.
        window.article.material.videoKeyword = " ";
    }

    void WriteList(const std::vector<SettingsRecord>& records) {
        app.WriteBytes("wploop.csv", "");
        for (const auto& r : records) AppendSettingsRecord(app.Path() / "wploop.csv", r);
    }

    std::vector<SettingsRecord> MixedList() {
        return {Record(wordpress.Endpoint(), "WP ブログ", "WP の記事", "日記", "WP 本文\r\n二行目"),
                Record(fc2.LoginUrl(), "FC2 ブログ", "FC2 の記事", "日記", "FC2 本文"),
                Record(jugem.BlogUrl(), "JUGEM ブログ", "JUGEM の記事", "旅", "JUGEM 本文"),
                Record(seesaa.BlogUrl("myblog"), "ブログB", "Seesaa の記事", "旅", "Seesaa 本文"),
                Record(dti.BlogUrl(), "DTI ブログ", "DTI の記事", "日記", "DTI 本文")};
    }

    test::TempAppFolder app;
    PostInput window;
    FakeXmlService services;
    FakeVideoSite video;
    FakeXmlRpcBlog wordpress{kLogin, kPassword};
    FakeJugem jugem{kLogin, kPassword, {{"3", "日記"}, {"4", "旅"}}};
    FakeSeesaa seesaa{kLogin, kPassword, {{"101", "ブログA", {{"1", "日記"}}}, {"102", "ブログB", {{"21", "旅"}}}}};
    FakeDtiBlog dti{kLogin, kPassword, {{"11", "日記"}}};
    FakeFc2 fc2{kLogin, kPassword};
};

// The same fixture for the tests that start Chromium (a real browser blog or the video lookup).
using PostLoopInBrowser = PostLoopTest;

// A browser blog's record is tried again only when the service's login page did not load; a save
// the service refused is never sent again.
TEST_F(PostLoopInBrowser, AKeptGoingLoopTriesABrowserBlogAgainOnlyWhenItsLoginPageDidNotLoad) {
    app.settings.loop.retries = 2;
    app.settings.loop.backoff_s = 0.05;
    FakeFc2 refusing{kLogin, kPassword};
    refusing.refuseSave = true;
    fc2.loginPageDown = 1;
    WriteList({Record(fc2.LoginUrl(), "FC2 ブログ", "FC2 の記事", "日記", "FC2 本文"),
               Record(refusing.LoginUrl(), "FC2 ブログ", "断られる記事", "日記", "本文")});
    window.keepGoing = true;
    PostResult result;
    PostArticle(app.Context(), window, result);

    ASSERT_EQ(fc2.Saved().size(), 1u);
    EXPECT_EQ(fc2.loginPageVisits.load(), 2);
    EXPECT_EQ(result.published.size(), 1u);
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].record, 2);
    EXPECT_EQ(refusing.loginPageVisits.load(), 1) << "a refused save is not sent again";
    EXPECT_TRUE(refusing.Saved().empty());
}

TEST_F(PostLoopInBrowser, PostsEveryRecordToItsBlogInListOrder) {
    WriteList(MixedList());
    PostArticle(app.Context(), window);

    EXPECT_THAT(app.reporter.records,
                ElementsAre("1/5 " + wordpress.Endpoint(), "2/5 " + fc2.LoginUrl(), "3/5 " + jugem.BlogUrl(),
                            "4/5 " + seesaa.BlogUrl("myblog"), "5/5 " + dti.BlogUrl()));

    const auto wp = wordpress.Posts();
    ASSERT_EQ(wp.size(), 1u);
    EXPECT_EQ(wp[0].title, "WP の記事");
    EXPECT_EQ(wp[0].categoryId, "7");
    EXPECT_TRUE(wp[0].published);
    ASSERT_EQ(fc2.Saved().size(), 1u);
    EXPECT_EQ(fc2.Saved()[0].title, "FC2 の記事");
    EXPECT_EQ(fc2.Saved()[0].category, "3");
    EXPECT_EQ(fc2.Logouts().size(), 1u);
    ASSERT_EQ(jugem.Posts().size(), 1u);
    ASSERT_EQ(seesaa.Posts().size(), 1u);
    ASSERT_EQ(dti.Posts().size(), 1u);
    EXPECT_EQ(jugem.Posts()[0].title, "JUGEM の記事");
    EXPECT_EQ(jugem.Posts()[0].category, "旅");
    EXPECT_EQ(seesaa.Posts()[0].blog, "ブログB");
    EXPECT_EQ(seesaa.Posts()[0].title, "Seesaa の記事");
    EXPECT_EQ(seesaa.Posts()[0].category, "旅");
    EXPECT_EQ(dti.Posts()[0].title, "DTI の記事");
    EXPECT_EQ(dti.Posts()[0].category, "日記");
    EXPECT_EQ(jugem.Logouts() + seesaa.Logouts() + dti.Logouts(), 3);

    // Each record carries its own body ("&vbcrlf&" back as a line break, then "<br>"), then the
    // video embed, then the same gathered material; the editors get it without any CDATA wrapping.
    const std::string material =
        FakeVideoSite::EmbedCode("first01") +
        "<p>見つけた記事<br><font size=-1><a href=\"http://found.example/1\">検索結果</a></font></p>";
    EXPECT_EQ(wp[0].description, "WP 本文<br>二行目" + material);
    EXPECT_EQ(fc2.Saved()[0].body, "FC2 本文" + material);
    EXPECT_EQ(jugem.Posts()[0].body, "JUGEM 本文" + material);
    EXPECT_EQ(seesaa.Posts()[0].body, "Seesaa 本文" + material);
    EXPECT_EQ(dti.Posts()[0].body, "DTI 本文" + material);
    EXPECT_THAT(video.Searches(), ElementsAre(" "));
}

TEST_F(PostLoopInBrowser, ListWithLfEndsBlankLinesAndQuotedFieldsPostsEachRecordWithItsOwnFields) {
    // Written by hand on this system: LF line ends, blank lines, and fields holding commas quoted.
    FakeXmlRpcBlog commaBlog{kLogin, "pw,1"};
    commaBlog.AddCategory("7", "日記");
    app.WriteBytes("wploop.csv",
                   Utf8ToCp932("\n" + std::string(kLogin) + ",\"pw,1\"," + commaBlog.Endpoint() +
                               ",WP,\"題名, その一\",日記,\"本文, 一&vbcrlf&二\",x,1\n\n" + kLogin + ",\"" + kPassword +
                               "\"," + dti.BlogUrl() + ",DTI,\"題名 \"\"二\"\"\",日記,本文二,x,1\n\n"));
    window.article.material.videoKeyword.clear();
    PostArticle(app.Context(), window);
    ASSERT_EQ(commaBlog.Posts().size(), 1u);
    EXPECT_EQ(commaBlog.Posts()[0].title, "題名, その一");
    EXPECT_EQ(commaBlog.Posts()[0].description.rfind("本文, 一<br>二<p>", 0), 0u);
    ASSERT_EQ(dti.Posts().size(), 1u);
    EXPECT_EQ(dti.Posts()[0].title, "題名 \"二\"");
    EXPECT_EQ(dti.Posts()[0].category, "日記");
    EXPECT_THAT(app.reporter.records, ElementsAre("1/2 " + commaBlog.Endpoint(), "2/2 " + dti.BlogUrl()));
}

TEST_F(PostLoopTest, RecordWhoseUrlIsNoAddressIsRefusedNamingItsLineBeforeAnythingIsPosted) {
    // The second record's fields shifted: its URL field holds another value, here a password.
    app.WriteBytes("wploop.csv",
                   Utf8ToCp932(std::string(kLogin) + ",pw," + wordpress.Endpoint() + ",WP,題,日記,本文,x,1\r\n\r\n" +
                               kLogin + ",pw,秘密のパス,WP,題,日記,本文,x,1\r\n"));
    try {
        PostArticle(app.Context(), window);
        FAIL() << "no error";
    } catch (const VelkarinError& e) {
        EXPECT_THAT(e.what(), HasSubstr("wploop.csv の 3 行目"));
        EXPECT_THAT(e.what(), ::testing::Not(HasSubstr("秘密のパス")));
    }
    EXPECT_TRUE(wordpress.Posts().empty());
    EXPECT_TRUE(app.reporter.records.empty());
}

// A list that cannot be used is refused before any source is asked: the sources' requests (and
// their quotas) are not spent on a run that would stop anyway.
TEST_F(PostLoopTest, AListThatCannotBeUsedIsRefusedBeforeAnyMaterialIsGathered) {
    const std::string good = std::string(kLogin) + ",pw," + wordpress.Endpoint() + ",WP,題,日記,本文,x,1\r\n";
    struct Case {
        const char* name;
        std::string list;
        int from;
        const char* said;
    } cases[] = {
        {"no address", good + kLogin + ",pw,ftp://blog.example/,WP,題,日記,本文,x,1\r\n", 1, "wploop.csv の 2 行目"},
        {"cut short", good + "a,b," + wordpress.Endpoint() + ",t\r\n", 1, "wploop.csv の 2 行目"},
        {"from beyond the end", good, 3, "1 件の記事しかありません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.WriteBytes("wploop.csv", Utf8ToCp932(c.list));
        PostInput options = window;
        options.fromRecord = c.from;
        try {
            PostArticle(app.Context(), options);
            ADD_FAILURE() << "no error";
        } catch (const VelkarinError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.said));
        }
        EXPECT_TRUE(services.Requests().empty()) << services.Requests()[0].target;
        EXPECT_TRUE(video.Requests().empty());
        EXPECT_TRUE(app.reporter.summaries.empty());
        EXPECT_TRUE(wordpress.Posts().empty());
    }
}

// Linux editors write UTF-8: such a list is read as Shift_JIS all the same, but the user is told
// which line will come out garbled. A byte-order mark is not part of the first login ID.
TEST_F(PostLoopTest, AListWrittenAsUtf8IsWarnedAboutNamingTheLineAndItsByteOrderMarkIsSkipped) {
    window.article.material.videoKeyword.clear();  // no video lookup: no browser needed here
    FakeXmlRpcBlog ascii{"hanako", "pw"};
    ascii.AddCategory("3", "diary");
    const std::string record = "hanako,pw," + ascii.Endpoint() + ",B,";
    app.WriteBytes("wploop.csv",
                   "\xEF\xBB\xBF" + record + "title,diary,body,,\r\n" + record + "日本語の題,diary,body,,\r\n");
    PostArticle(app.Context(), window);
    ASSERT_EQ(ascii.Posts().size(), 2u);  // the first login ID was read without the mark
    EXPECT_EQ(ascii.Posts()[0].title, "title");
    std::vector<std::string> warnings;
    for (const auto& step : app.reporter.steps) {
        if (step.find("UTF-8") != std::string::npos) warnings.push_back(step);
    }
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_THAT(warnings[0], HasSubstr("wploop.csv の 2 行目"));

    // The same list in Shift_JIS is posted without a word.
    app.reporter.steps.clear();
    app.WriteBytes("wploop.csv", Utf8ToCp932(record + "日本語の題,diary,body,,\r\n"));
    PostArticle(app.Context(), window);
    EXPECT_EQ(ascii.Posts().back().title, "日本語の題");
    for (const auto& step : app.reporter.steps) EXPECT_EQ(step.find("UTF-8"), std::string::npos) << step;
}

TEST_F(PostLoopInBrowser, EmptyListPostsNothingAndCompletes) {
    app.WriteBytes("wploop.csv", "");
    EXPECT_NO_THROW(PostArticle(app.Context(), window));
    PostResult result;
    EXPECT_EQ(PostLoop(app.Context(), window, result), 0);
    EXPECT_TRUE(wordpress.Posts().empty());
    EXPECT_TRUE(app.reporter.records.empty());
}

TEST_F(PostLoopInBrowser, FailingMiddleRecordStopsTheRunNamingItAndWhatWasPosted) {
    WriteList({Record(dti.BlogUrl(), "DTI ブログ", "DTI の記事", "日記", "DTI 本文"),
               Record(wordpress.Endpoint(), "WP ブログ", "WP の記事", "日記", "WP 本文", "違うパスワード"),
               Record(jugem.BlogUrl(), "JUGEM ブログ", "JUGEM の記事", "旅", "JUGEM 本文")});
    try {
        PostArticle(app.Context(), window);
        FAIL() << "no error";
    } catch (const VelkarinError& e) {
        const std::string m = e.what();
        EXPECT_THAT(m, HasSubstr("wploop.csv の 2 件目（2 行目、" + wordpress.Endpoint() + "）で止まりました"));
        EXPECT_THAT(m, HasSubstr("投稿済み: 1 件目（" + dti.BlogUrl() + "）"));
        EXPECT_THAT(m, HasSubstr("これより後の記事は投稿していません"));
        EXPECT_THAT(m, ::testing::Not(HasSubstr("違うパスワード")));
        // The loop's error keeps the kind of the fault that stopped it.
        EXPECT_EQ(e.failure(), Failure::WrongLogin);
    }
    EXPECT_EQ(dti.Posts().size(), 1u);
    EXPECT_TRUE(wordpress.Posts().empty());
    EXPECT_TRUE(jugem.Posts().empty());
    EXPECT_EQ(app.reporter.records.size(), 2u);
}

TEST_F(PostLoopTest, MissingListNamesTheFile) {
    try {
        PostArticle(app.Context(), window);
        FAIL() << "no error";
    } catch (const VelkarinError& e) {
        EXPECT_THAT(e.what(), HasSubstr("wploop.csv"));
    }
    EXPECT_TRUE(wordpress.Posts().empty());
}

TEST_F(PostLoopTest, CancelStopsBeforeTheNextRecord) {
    WriteList({Record(wordpress.Endpoint(), "WP ブログ", "WP の記事", "日記", "WP 本文")});
    app.cancel.Cancel();
    EXPECT_THROW(PostArticle(app.Context(), window), Cancelled);
    EXPECT_TRUE(wordpress.Posts().empty());
}

TEST_F(PostLoopInBrowser, CommandLineLoop) {
    WriteList({Record(wordpress.Endpoint(), "WP ブログ", "WP の記事", "日記", "WP 本文"),
               Record(dti.BlogUrl(), "DTI ブログ", "DTI の記事", "日記", "DTI 本文")});
    test::WriteSettingsFile(app, app.settings);
    // The loop posts the records' own values: the single post's options are not needed.
    const std::vector<std::string> argv = {VELKARIN_CLI, "--app-dir", app.Path().string(), "post", "--loop"};
    auto r = test::RunCommand(argv, {"VELKARIN_PASSWORD="});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // After the message, one line per record: XML-RPC reads the address back, the browser knows nothing.
    EXPECT_EQ(r.out, std::string(kCompletionMessage) + "\n1 件目: " + wordpress.Base() +
                         "/?p=1\n2 件目: （アドレスは分かりません）\n");
    EXPECT_LT(r.err.find("[1/2] " + wordpress.Endpoint()), r.err.find("[2/2] " + dti.BlogUrl()));
    ASSERT_EQ(wordpress.Posts().size(), 1u);
    EXPECT_EQ(wordpress.Posts()[0].title, "WP の記事");
    ASSERT_EQ(dti.Posts().size(), 1u);
    EXPECT_EQ(dti.Posts()[0].title, "DTI の記事");

    // A record that fails ends the command with the message and a non-zero status.
    WriteList({Record(wordpress.Endpoint(), "WP ブログ", "WP の記事", "日記", "WP 本文", "違う")});
    r = test::RunCommand(argv, {"VELKARIN_PASSWORD="});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr("wploop.csv の 1 件目"));
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr(kCompletionMessage)));

    // Without --loop the single post's options are required.
    r = test::RunCommand({VELKARIN_CLI, "--app-dir", app.Path().string(), "post", "--body", "x"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_THAT(r.err, HasSubstr("--url"));
}

}  // namespace
}  // namespace velkarin

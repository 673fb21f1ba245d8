// The JUGEM, Seesaa and DTI blog publishers driving headless Chromium through loopback stand-ins
// of the services.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "browser/publishers.h"
#include "fakes/fake_dtiblog.h"
#include "fakes/fake_jugem.h"
#include "fakes/fake_seesaa.h"
#include "platform/error.h"
#include "support/browser_leaks.h"
#include "support/test_support.h"

namespace velkarin {
namespace {

using test::FakeBlogSite;
using test::FakeDtiBlog;
using test::FakeJugem;
using test::FakeSeesaa;
using test::SitePost;
using ::testing::HasSubstr;

// The driver hands a browser publisher the body without the CDATA wrapping of the XML-RPC request.
const char kBody[] = "一行目<br>二行目";

MATCHER_P4(IsPost, blog, category, title, body, "") {
    return arg.blog == blog && arg.category == category && arg.title == title && arg.body == body;
}

PublisherArgs Args(const std::string& blogUrl, const std::string& blogTitle, const std::string& category,
                   const std::string& password = "秘密pw") {
    return PublisherArgs{"user@example.jp", password, blogTitle, blogUrl, category, "今日の記事", kBody};
}

std::string AllLines(const test::TempAppFolder& app, const std::string& name) {
    std::string all;
    for (const auto& l : app.ReadLines(name)) all += l + "\n";
    return all;
}

std::string FirstLine(const test::TempAppFolder& app, const std::string& name) {
    auto lines = app.ReadLines(name);
    return lines.empty() ? std::string() : lines.front();
}

// Every run, passing or failing, must leave no chromedriver or Chromium behind.
using SiteTest = test::NoBrowserLeftTest;

// ---- JUGEM ----

class JugemPublisher : public SiteTest {
protected:
    test::TempAppFolder app;
    FakeJugem site{"user@example.jp", "秘密pw", {{"3", "日記"}, {"4", "旅"}, {"5", "旅日記"}, {"6", "Q&A"}}};
};

TEST_F(JugemPublisher, CategoryWhoseNameHoldsAnAmpersandIsSelected) {
    // The page shows the name as "Q&amp;A"; the key must be compared in that form.
    PublisherArgs args = Args(site.BlogUrl(), "", "Q&A");
    PostToJugem(app.Context(), args);
    EXPECT_THAT(site.Posts(), ::testing::ElementsAre(IsPost("", "Q&A", "今日の記事", kBody)));
}

TEST_F(JugemPublisher, PostsIntoTheCategoryAndLogsOut) {
    PublisherArgs args = Args(site.BlogUrl(), "", "旅");
    PostToJugem(app.Context(), args);
    EXPECT_THAT(site.Posts(), ::testing::ElementsAre(IsPost("", "旅", "今日の記事", kBody)));
    EXPECT_EQ(site.Logouts(), 1);
    // The entry page went through bbb.txt.
    EXPECT_THAT(AllLines(app, "bbb.txt"), HasSubstr("<OPTION label=旅 value=4>旅</OPTION>"));
    // The publisher keeps the pages it opens to itself: its arguments stay as given.
    EXPECT_EQ(args.blogUrl, site.BlogUrl());
}

TEST_F(JugemPublisher, CategoryThatIsOnlyTheTailOfAnotherIsNotTakenForIt) {
    // "日記" is the tail of "旅日記", listed after it; the whole option must be chosen.
    PublisherArgs args = Args(site.BlogUrl(), "", "日記");
    PostToJugem(app.Context(), args);
    EXPECT_THAT(site.Posts(), ::testing::ElementsAre(IsPost("", "日記", "今日の記事", kBody)));
}

TEST_F(JugemPublisher, UnknownCategoryPostsWithoutOne) {
    app.WriteLines("bbb.txt", {"<OPTION label=料理 value=4>料理</OPTION>"});  // a former run's page
    PublisherArgs args = Args(site.BlogUrl(), "", "料理");
    PostToJugem(app.Context(), args);
    EXPECT_THAT(site.Posts(), ::testing::ElementsAre(IsPost("", "", "今日の記事", kBody)));
    EXPECT_EQ(site.Logouts(), 1);
}

TEST_F(JugemPublisher, FailedLoginEndsAsAWrongLoginNamingThePage) {
    PublisherArgs args = Args(site.BlogUrl(), "", "旅", "違う");
    try {
        PostToJugem(app.Context(), args);
        FAIL() << "no error";
    } catch (const VelkarinError& e) {
        EXPECT_EQ(e.failure(), Failure::WrongLogin) << e.what();
        EXPECT_THAT(e.what(), HasSubstr(site.BlogUrl() + "login"));
        EXPECT_THAT(e.what(), ::testing::Not(HasSubstr("違う")));
    }
    EXPECT_TRUE(site.Posts().empty());
}

// A login form sent to a server that refuses the connection ends as that, not as a wrong login or
// a page without the entry form.
TEST_F(JugemPublisher, ALoginSentToAServerThatRefusesSaysSo) {
    site.SetLoginAction("http://127.0.0.1:1/login");
    try {
        PostToJugem(app.Context(), Args(site.BlogUrl(), "", "旅"));
        FAIL() << "no error";
    } catch (const VelkarinError& e) {
        EXPECT_EQ(e.failure(), Failure::ConnectionRefused) << e.what();
        EXPECT_THAT(e.what(), HasSubstr("接続できませんでした"));
    }
    EXPECT_TRUE(site.Posts().empty());
}

// ---- Seesaa ----

class SeesaaPublisher : public SiteTest {
protected:
    SeesaaPublisher() { site.Configure(app.settings); }
    test::TempAppFolder app;
    FakeSeesaa site{"user@example.jp",
                    "秘密pw",
                    {{"101", "ブログA", {{"1", "日記"}}},
                     {"102", "ブログB", {{"21", "日記"}, {"22", "旅"}}},
                     {"103", "ブログC", {{"31", "趣味"}, {"32", "Q&A"}, {"33", "旅日記"}}}}};
};

TEST_F(SeesaaPublisher, CategoryWhoseNameHoldsAnAmpersandIsSelectedNotCreated) {
    PublisherArgs args = Args(site.BlogUrl("myblog"), "ブログC", "Q&A");
    PostToSeesaa(app.Context(), args);
    EXPECT_THAT(site.Posts(), ::testing::ElementsAre(IsPost("ブログC", "Q&A", "今日の記事", kBody)));
    EXPECT_EQ(site.Blogs()[2].categories.size(), 3u);
}

TEST_F(SeesaaPublisher, CategoryThatIsOnlyTheTailOfAnotherIsCreated) {
    PublisherArgs args = Args(site.BlogUrl("myblog"), "ブログC", "日記");
    PostToSeesaa(app.Context(), args);
    EXPECT_THAT(site.Posts(), ::testing::ElementsAre(IsPost("ブログC", "日記", "今日の記事", kBody)));
    ASSERT_EQ(site.Blogs()[2].categories.size(), 4u);
    EXPECT_EQ(site.Blogs()[2].categories[3].name, "日記");
}

TEST_F(SeesaaPublisher, PostsIntoTheBlogWithThatTitleAndLogsOut) {
    PublisherArgs args = Args(site.BlogUrl("myblog"), "ブログB", "旅");
    PostToSeesaa(app.Context(), args);
    EXPECT_THAT(site.Posts(), ::testing::ElementsAre(IsPost("ブログB", "旅", "今日の記事", kBody)));
    EXPECT_EQ(site.Logouts(), 1);
    EXPECT_EQ(site.ReturnUrl(), site.BlogHost() + "/pages/my/home/?now_logined=1");
    EXPECT_THAT(site.AccountHostTargets(),
                ::testing::Contains("/www/pages/wizard/start?load=/pages/welcome/login/input&return_url=" +
                                    site.BlogHost() + "/pages/my/home/?now_logined=1"));
    EXPECT_EQ(site.LogoutNextPath(), site.BlogHost());
    EXPECT_THAT(FirstLine(app, "Site.txt"), ::testing::StartsWith("<OPTION title=ブログA value=101"));
}

TEST_F(SeesaaPublisher, PostsToTheFirstBlog) {
    PublisherArgs args = Args(site.BlogUrl("myblog"), "ブログA", "日記");
    PostToSeesaa(app.Context(), args);
    EXPECT_THAT(site.Posts(), ::testing::ElementsAre(IsPost("ブログA", "日記", "今日の記事", kBody)));
}

TEST_F(SeesaaPublisher, CreatesAMissingCategoryInThatBlogOnly) {
    PublisherArgs args = Args(site.BlogUrl("myblog"), "ブログC", "旅");
    PostToSeesaa(app.Context(), args);
    EXPECT_THAT(site.Posts(), ::testing::ElementsAre(IsPost("ブログC", "旅", "今日の記事", kBody)));
    const auto blogs = site.Blogs();
    ASSERT_EQ(blogs[2].categories.size(), 4u);
    EXPECT_EQ(blogs[2].categories[3].name, "旅");
    EXPECT_EQ(blogs[0].categories.size(), 1u);
    EXPECT_EQ(blogs[1].categories.size(), 2u);
    EXPECT_EQ(site.Logouts(), 1);
}

TEST_F(SeesaaPublisher, BlogTitleNoOptionCarriesEndsTheRunNamingIt) {
    PublisherArgs args = Args(site.BlogUrl("myblog"), "ブログZ", "旅");
    try {
        PostToSeesaa(app.Context(), args);
        FAIL() << "no error";
    } catch (const VelkarinError& e) {
        EXPECT_THAT(e.what(), HasSubstr("「ブログZ」"));
    }
    EXPECT_TRUE(site.Posts().empty());
}

// ---- DTI blog ----

class DtiBlogPublisher : public SiteTest {
protected:
    test::TempAppFolder app;
    FakeDtiBlog site{"user@example.jp", "秘密pw", {{"11", "旅日記"}, {"12", "旅"}, {"13", "Q&A"}}};
};

TEST_F(DtiBlogPublisher, CategoryWhoseNameHoldsAnAmpersandIsSelectedNotCreated) {
    PublisherArgs args = Args(site.BlogUrl(), "", "Q&A");
    PostToDtiBlog(app.Context(), args);
    EXPECT_THAT(site.Posts(), ::testing::ElementsAre(IsPost("", "Q&A", "今日の記事", kBody)));
    EXPECT_EQ(site.Categories().size(), 3u);
}

TEST_F(DtiBlogPublisher, CategoryThatIsOnlyTheTailOfAnotherIsCreated) {
    PublisherArgs args = Args(site.BlogUrl(), "", "日記");
    PostToDtiBlog(app.Context(), args);
    const auto categories = site.Categories();
    ASSERT_EQ(categories.size(), 4u);
    EXPECT_EQ(categories[3].name, "日記");
    EXPECT_THAT(site.Posts(), ::testing::ElementsAre(IsPost("", "日記", "今日の記事", kBody)));
}

TEST_F(DtiBlogPublisher, PostsIntoTheCategoryAndLogsOut) {
    PublisherArgs args = Args(site.BlogUrl(), "", "旅");
    PostToDtiBlog(app.Context(), args);
    EXPECT_THAT(site.Posts(), ::testing::ElementsAre(IsPost("", "旅", "今日の記事", kBody)));
    EXPECT_EQ(site.Logouts(), 1);
    EXPECT_EQ(site.Categories().size(), 3u);
    EXPECT_THAT(FirstLine(app, "Site.txt"), HasSubstr("<OPTION value=12>旅</OPTION>"));
}

TEST_F(DtiBlogPublisher, CreatesAMissingCategory) {
    // Letter case counts: "Diary" is not "日記" nor any other option.
    PublisherArgs args = Args(site.BlogUrl(), "", "Diary");
    PostToDtiBlog(app.Context(), args);
    const auto categories = site.Categories();
    ASSERT_EQ(categories.size(), 4u);
    EXPECT_EQ(categories[3].name, "Diary");
    EXPECT_THAT(site.Posts(), ::testing::ElementsAre(IsPost("", "Diary", "今日の記事", kBody)));
    EXPECT_EQ(site.Logouts(), 1);
}

// ---- Every site ----

// A service of the table: its publisher, the name its messages use, its entry form, and how to
// start its stand-in (pointing the settings at it) with the arguments of a post to it.
struct SiteCase {
    const char* name;
    const char* service;
    const char* entryForm;
    Published (*publish)(const RunContext&, const PublisherArgs&);
    std::function<std::unique_ptr<FakeBlogSite>(Settings&, PublisherArgs&)> start;
};

void PrintTo(const SiteCase& c, std::ostream* os) { *os << c.name; }

const SiteCase kSites[] = {
    {"Jugem", "JUGEM", "form1", PostToJugem,
     [](Settings&, PublisherArgs& args) {
         auto site =
             std::make_unique<FakeJugem>("user@example.jp", "秘密pw", std::vector<test::SiteCategory>{{"4", "旅"}});
         args = Args(site->BlogUrl(), "", "旅");
         return std::unique_ptr<FakeBlogSite>(std::move(site));
     }},
    {"Seesaa", "Seesaa", "myform", PostToSeesaa,
     [](Settings& settings, PublisherArgs& args) {
         auto site = std::make_unique<FakeSeesaa>("user@example.jp", "秘密pw",
                                                  std::vector<FakeSeesaa::Blog>{{"101", "ブログA", {{"1", "旅"}}}});
         site->Configure(settings);
         args = Args(site->BlogUrl("myblog"), "ブログA", "旅");
         return std::unique_ptr<FakeBlogSite>(std::move(site));
     }},
    {"DtiBlog", "DTI ブログ", "entry", PostToDtiBlog,
     [](Settings&, PublisherArgs& args) {
         auto site =
             std::make_unique<FakeDtiBlog>("user@example.jp", "秘密pw", std::vector<test::SiteCategory>{{"12", "旅"}});
         args = Args(site->BlogUrl(), "", "旅");
         return std::unique_ptr<FakeBlogSite>(std::move(site));
     }},
};

class EverySite : public test::NoBrowserLeftTest, public ::testing::WithParamInterface<SiteCase> {};

// The service brings the entry form back instead of saving: the run must not end as posted.
TEST_P(EverySite, SaveThatDoesNotLeaveTheFormEndsTheRunSayingSo) {
    const SiteCase& c = GetParam();
    test::TempAppFolder app;
    PublisherArgs args;
    const std::unique_ptr<FakeBlogSite> site = c.start(app.settings, args);
    site->refuseSave = true;
    try {
        c.publish(app.Context(), args);
        ADD_FAILURE() << "a refused save reported as done";
    } catch (const Cancelled& e) {
        ADD_FAILURE() << "taken for a cancel: " << e.what();
    } catch (const VelkarinError& e) {
        EXPECT_THAT(e.what(), HasSubstr(std::string(c.service) + " の記事は保存されなかったかもしれません"));
        EXPECT_THAT(e.what(), HasSubstr(std::string("\"") + c.entryForm + "\""));
    }
    EXPECT_TRUE(site->Posts().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, EverySite, ::testing::ValuesIn(kSites),
                         [](const ::testing::TestParamInfo<SiteCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velkarin

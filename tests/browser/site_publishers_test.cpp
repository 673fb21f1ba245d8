// The JUGEM, Seesaa and DTI blog publishers driving headless Chromium through loopback stand-ins
// of the services.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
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

const std::vector<test::SiteCategory> kJugemCategories{{"3", "日記"}, {"4", "旅"}, {"5", "旅日記"}, {"6", "Q&A"}};

class JugemPublisher : public SiteTest {
protected:
    test::TempAppFolder app;
    FakeJugem site{"user@example.jp", "秘密pw", kJugemCategories};
};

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
    test::RefusedPort refused;
    site.SetLoginAction(refused.Base() + "/login");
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

// Blog C is the one the table posts to; "日記" is in the others, not in it.
const std::vector<FakeSeesaa::Blog> kSeesaaBlogs{{"101", "ブログA", {{"1", "日記"}}},
                                                 {"102", "ブログB", {{"21", "日記"}, {"22", "旅"}}},
                                                 {"103", "ブログC", {{"31", "趣味"}, {"32", "Q&A"}, {"33", "旅日記"}}}};

class SeesaaPublisher : public SiteTest {
protected:
    SeesaaPublisher() { site.Configure(app.settings); }
    test::TempAppFolder app;
    FakeSeesaa site{"user@example.jp", "秘密pw", kSeesaaBlogs};
};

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

const std::vector<test::SiteCategory> kDtiCategories{{"11", "旅日記"}, {"12", "旅"}, {"13", "Q&A"}};

class DtiBlogPublisher : public SiteTest {
protected:
    test::TempAppFolder app;
    FakeDtiBlog site{"user@example.jp", "秘密pw", kDtiCategories};
};

TEST_F(DtiBlogPublisher, PostsIntoTheCategoryAndLogsOut) {
    PublisherArgs args = Args(site.BlogUrl(), "", "旅");
    PostToDtiBlog(app.Context(), args);
    EXPECT_THAT(site.Posts(), ::testing::ElementsAre(IsPost("", "旅", "今日の記事", kBody)));
    EXPECT_EQ(site.Logouts(), 1);
    EXPECT_EQ(site.Categories().size(), 3u);
    EXPECT_THAT(FirstLine(app, "Site.txt"), HasSubstr("<OPTION value=12>旅</OPTION>"));
}

// ---- Every site ----

// A service's stand-in started for one run: where to post, the blog title the post names and the
// stand-in records, and every blog's category names as "blog/name" (null where the service
// creates none).
struct Stand {
    std::unique_ptr<FakeBlogSite> site;
    std::string url;
    std::string blog;
    std::function<std::vector<std::string>()> categories;
};

std::vector<std::string> Names(const std::string& blog, const std::vector<test::SiteCategory>& categories) {
    std::vector<std::string> out;
    for (const auto& c : categories) out.push_back(blog + "/" + c.name);
    return out;
}

// A service of the table: its publisher, the name its messages use, its entry form, the work file
// a former run may have left, and how to start its stand-in (pointing the settings at it).
struct Service {
    const char* name;
    const char* service;
    const char* entryForm;
    const char* workFile;
    Published (*publish)(const RunContext&, const PublisherArgs&);
    Stand (*start)(Settings&);
};

const Service kJugem{"Jugem", "JUGEM", "form1", "bbb.txt", PostToJugem, [](Settings&) {
                         auto site = std::make_unique<FakeJugem>("user@example.jp", "秘密pw", kJugemCategories);
                         const std::string url = site->BlogUrl();
                         return Stand{std::move(site), url, "", nullptr};
                     }};
const Service kSeesaa{"Seesaa", "Seesaa", "myform", "Site.txt", PostToSeesaa, [](Settings& settings) {
                          auto site = std::make_unique<FakeSeesaa>("user@example.jp", "秘密pw", kSeesaaBlogs);
                          site->Configure(settings);
                          const std::string url = site->BlogUrl("myblog");
                          FakeSeesaa* seesaa = site.get();
                          return Stand{std::move(site), url, "ブログC", [seesaa] {
                                           std::vector<std::string> all;
                                           for (const auto& b : seesaa->Blogs()) {
                                               for (auto& n : Names(b.title, b.categories)) all.push_back(n);
                                           }
                                           return all;
                                       }};
                      }};
const Service kDtiBlog{"DtiBlog", "DTI ブログ", "entry", "Site.txt", PostToDtiBlog, [](Settings&) {
                           auto site = std::make_unique<FakeDtiBlog>("user@example.jp", "秘密pw", kDtiCategories);
                           const std::string url = site->BlogUrl();
                           FakeDtiBlog* dti = site.get();
                           return Stand{std::move(site), url, "", [dti] { return Names("", dti->Categories()); }};
                       }};

void PrintTo(const Service& s, std::ostream* os) { *os << s.name; }

class EverySite : public test::NoBrowserLeftTest, public ::testing::WithParamInterface<Service> {};

// The service brings the entry form back instead of saving: the run must not end as posted.
TEST_P(EverySite, SaveThatDoesNotLeaveTheFormEndsTheRunSayingSo) {
    const Service& s = GetParam();
    test::TempAppFolder app;
    const Stand stand = s.start(app.settings);
    stand.site->refuseSave = true;
    try {
        s.publish(app.Context(), Args(stand.url, stand.blog, "旅日記"));
        ADD_FAILURE() << "a refused save reported as done";
    } catch (const Cancelled& e) {
        ADD_FAILURE() << "taken for a cancel: " << e.what();
    } catch (const VelkarinError& e) {
        EXPECT_THAT(e.what(), HasSubstr(std::string(s.service) + " の記事は保存されなかったかもしれません"));
        EXPECT_THAT(e.what(), HasSubstr(std::string("\"") + s.entryForm + "\""));
    }
    EXPECT_TRUE(stand.site->Posts().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, EverySite, ::testing::Values(kJugem, kSeesaa, kDtiBlog),
                         [](const ::testing::TestParamInfo<Service>& info) { return std::string(info.param.name); });

// A category asked of a service: the category the article must get, and whether the service must
// have created it (at the end of that blog's list, no other blog touched).
struct CategoryCase {
    const char* name;
    const Service* service;
    const char* category;
    const char* posted;
    bool created;
};

void PrintTo(const CategoryCase& c, std::ostream* os) { *os << c.name; }

class CategoryOnEverySite : public test::NoBrowserLeftTest, public ::testing::WithParamInterface<CategoryCase> {};

TEST_P(CategoryOnEverySite, IsSelectedOrCreatedAsTheServiceDoes) {
    const CategoryCase& c = GetParam();
    test::TempAppFolder app;
    // A former run's work file naming the category with another option's value must not steer this run.
    app.WriteLines(c.service->workFile,
                   {std::string("<OPTION label=") + c.category + " value=4>" + c.category + "</OPTION>"});
    const Stand stand = c.service->start(app.settings);
    std::vector<std::string> expected = stand.categories ? stand.categories() : std::vector<std::string>{};
    if (c.created) {
        ASSERT_TRUE(stand.categories) << "the service creates no category";
        const std::string prefix = stand.blog + "/";
        auto last = std::find_if(expected.rbegin(), expected.rend(),
                                 [&](const std::string& n) { return n.rfind(prefix, 0) == 0; });
        expected.insert(last.base(), prefix + c.category);
    }

    c.service->publish(app.Context(), Args(stand.url, stand.blog, c.category));

    EXPECT_THAT(stand.site->Posts(), ::testing::ElementsAre(IsPost(stand.blog, c.posted, "今日の記事", kBody)));
    if (stand.categories) {
        EXPECT_EQ(stand.categories(), expected);
    }
    EXPECT_EQ(stand.site->Logouts(), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, CategoryOnEverySite,
                         ::testing::Values(
                             // The page shows "Q&amp;A"; the name must be compared in that form.
                             CategoryCase{"JugemAmpersandIsSelected", &kJugem, "Q&A", "Q&A", false},
                             CategoryCase{"SeesaaAmpersandIsSelectedNotCreated", &kSeesaa, "Q&A", "Q&A", false},
                             CategoryCase{"DtiBlogAmpersandIsSelectedNotCreated", &kDtiBlog, "Q&A", "Q&A", false},
                             // "日記" is the tail of "旅日記": only the whole option text is the category.
                             CategoryCase{"JugemTailOfAnotherIsNotTakenForIt", &kJugem, "日記", "日記", false},
                             CategoryCase{"SeesaaTailOfAnotherIsCreated", &kSeesaa, "日記", "日記", true},
                             CategoryCase{"DtiBlogTailOfAnotherIsCreated", &kDtiBlog, "日記", "日記", true},
                             // JUGEM creates none: the article goes out without one.
                             CategoryCase{"JugemMissingPostsWithoutOne", &kJugem, "料理", "", false},
                             CategoryCase{"SeesaaMissingIsCreatedInThatBlogOnly", &kSeesaa, "旅", "旅", true},
                             // Letter case counts: "Diary" is no option's text.
                             CategoryCase{"DtiBlogMissingIsCreated", &kDtiBlog, "Diary", "Diary", true}),
                         [](const ::testing::TestParamInfo<CategoryCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace velkarin

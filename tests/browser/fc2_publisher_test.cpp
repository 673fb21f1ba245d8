// The FC2 publisher driving real headless Chromium through the loopback stand-in of the service.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "browser/fc2_publisher.h"
#include "browser/publishers.h"
#include "fakes/fake_fc2.h"
#include "platform/error.h"
#include "support/browser_leaks.h"
#include "support/test_support.h"

namespace velkarin {
namespace {

using test::FakeFc2;
using test::TempAppFolder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

struct LookupCase {
    const char* name;
    const char* markup;
    // The name as a user would give it, not escaped: q&a has to find an option the page writes as
    // Q&amp;A.
    const char* category;
    // The option's value as text, or nullopt when no option carries the whole name.
    std::optional<std::string> expected;
};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

class Fc2CategoryLookupTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(Fc2CategoryLookupTest, FindsTheOptionValue) {
    const LookupCase& c = GetParam();
    EXPECT_EQ(FindFc2CategoryValue(c.markup, c.category), c.expected);
}

// A match needs the upper-cased category, an ideographic space and the closing tag, with the
// option's own tag right before it. So tech finds TECH, but Tech does not find Tech, and 日記 is not
// found inside 旅日記. The value ends at the first blank: value=12 class=cat selected gives 12.
INSTANTIATE_TEST_SUITE_P(
    Table, Fc2CategoryLookupTest,
    ::testing::Values(
        LookupCase{"Plain", "<SELECT> <OPTION value=1>ニュース　</OPTION> <OPTION value=3>日記　</OPTION> </SELECT>",
                   "日記", "3"},
        LookupCase{"FurtherAttributesCutAtTheBlank",
                   "<OPTION value=0 selected>選ぶ</OPTION> <OPTION value=12 class=cat selected>日記　</OPTION>", "日記",
                   "12"},
        LookupCase{"NeedsTheIdeographicSpace", "<OPTION value=3>日記</OPTION>", "日記", std::nullopt},
        LookupCase{"LowerCaseCategoryMatchesUpperCaseOption", "<OPTION value=5>TECH　</OPTION>", "tech", "5"},
        LookupCase{"LowerCaseOptionDoesNotMatch", "<OPTION value=5>Tech　</OPTION>", "Tech", std::nullopt},
        LookupCase{"NotThere", "<OPTION value=5>旅行　</OPTION>", "日記", std::nullopt},
        LookupCase{"NoOptionTagBefore", "<P>日記　</OPTION>", "日記", std::nullopt},
        LookupCase{"AtTheVeryStart", "日記　</OPTION>", "日記", std::nullopt},
        LookupCase{"TailOfALongerOptionText", "<OPTION value=1>旅日記　</OPTION>", "日記", std::nullopt},
        LookupCase{"WholeTextAfterALongerOne", "<OPTION value=1>旅日記　</OPTION> <OPTION value=2>日記　</OPTION>",
                   "日記", "2"},
        LookupCase{"NameHoldingMarkupCharactersAsThePageEscapesThem",
                   "<OPTION value=4>Q&amp;A　</OPTION> <OPTION value=5>A&lt;B&gt;　</OPTION>", "q&a", "4"},
        LookupCase{"EscapedLessAndGreater", "<OPTION value=5>A&lt;B&gt;　</OPTION>", "A<B>", "5"},
        LookupCase{"FirstOccurrenceWins", "<OPTION value=7>日記　</OPTION><OPTION value=8>日記　</OPTION>", "日記",
                   "7"}),
    [](const ::testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.name); });

// gtest builds a new fixture for each test, so entries, categories and logouts recorded by one
// fake service never count in another test.
class Fc2PublisherTest : public test::NoBrowserLeftTest {
protected:
    // Args passes the same user name, so the password alone decides whether a login succeeds.
    void SetUp() override { fc2_ = std::make_unique<FakeFc2>("taro", "secret-pass"); }

    // The values are positional and must follow the member order of PublisherArgs. The body mixes
    // a tag, an ampersand and quotes so that a test can see them arrive unchanged.
    PublisherArgs Args(const std::string& password, const std::string& category) {
        return PublisherArgs{
            "taro", password, "ブログ", fc2_->LoginUrl(), category, "今日のできごと", "一行目<br>二行目 & \"引用\""};
    }

    TempAppFolder app_;
    std::unique_ptr<FakeFc2> fc2_;
};

TEST_F(Fc2PublisherTest, ExistingCategoryIsSelectedAndTheEntrySaved) {
    PublisherArgs args = Args("secret-pass", "日記");
    PostToFc2(app_.Context(), args);

    auto saved = fc2_->Saved();
    // ASSERT, not EXPECT: with nothing saved the test must stop here, before saved[0] is read.
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].title, "今日のできごと");
    EXPECT_EQ(saved[0].body, "一行目<br>二行目 & \"引用\"");
    // The value the fake service already holds for 日記, as the empty list of added categories
    // confirms.
    EXPECT_EQ(saved[0].category, "3");
    EXPECT_THAT(fc2_->CategoriesAdded(), IsEmpty());
    // The logout address is the whole address after saving, query included, plus the logout query.
    const std::string afterSave = "/control.php?mode=editor&process=complete&eno=1";
    // The second question mark is expected, since the logout query is appended as it is to an
    // address that already has one. ElementsAre also fails on a second logout.
    EXPECT_THAT(fc2_->Logouts(), ElementsAre(afterSave + "?mode=logging&process=out"));
    // The publisher keeps the pages it opens to itself: its arguments stay as given.
    EXPECT_EQ(args.blogUrl, fc2_->LoginUrl());
}

TEST_F(Fc2PublisherTest, MissingCategoryIsCreatedThenSelected) {
    PublisherArgs args = Args("secret-pass", "旅行");
    PostToFc2(app_.Context(), args);

    EXPECT_THAT(fc2_->CategoriesAdded(), ElementsAre("旅行"));
    auto saved = fc2_->Saved();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].category, "13");  // the value the service gave the new category
    EXPECT_EQ(saved[0].title, "今日のできごと");
}

// 記 ends both 日記 and 旅日記, so a lookup by bare substring would take one of them for the wanted
// category and create nothing.
TEST_F(Fc2PublisherTest, CategoryHoldingAnAmpersandIsSelectedNotCreatedAndTheTailOfAnotherIsCreated) {
    fc2_->AddCategory("7", "旅日記");
    fc2_->AddCategory("8", "Q&A");
    PublisherArgs args = Args("secret-pass", "Q&A");
    PostToFc2(app_.Context(), args);
    // Empty despite the two AddCategory calls above: this list holds only what was created through
    // the publisher.
    EXPECT_THAT(fc2_->CategoriesAdded(), IsEmpty());

    // "日記" is there as well; take it away by looking for a name that only ends another.
    args = Args("secret-pass", "記");
    PostToFc2(app_.Context(), args);
    // The list covers both posts, so this also shows again that the first one created nothing.
    EXPECT_THAT(fc2_->CategoriesAdded(), ElementsAre("記"));
    auto saved = fc2_->Saved();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].category, "8");
    EXPECT_EQ(saved[1].category, "15");  // the new category, never the junk before "記"
}

TEST_F(Fc2PublisherTest, SaveThatDoesNotLeaveTheEditorEndsTheRunSayingSo) {
    // Has to be set before the post, as the fake service answers the save while PostToFc2 runs.
    fc2_->refuseSave = true;
    PublisherArgs args = Args("secret-pass", "日記");
    try {
        PostToFc2(app_.Context(), args);
        // Reached only when nothing was thrown. It records the failure and goes on, so the check
        // on saved entries below still runs.
        ADD_FAILURE() << "a refused save reported as done";
    } catch (const VelkarinError& e) {
        EXPECT_THAT(e.what(), HasSubstr("保存されなかったかもしれません"));
    }
    EXPECT_THAT(fc2_->Saved(), IsEmpty());
}

TEST_F(Fc2PublisherTest, WrongCredentialsFailClearlyWithoutPosting) {
    PublisherArgs args = Args("wrong", "日記");
    try {
        PostToFc2(app_.Context(), args);
        ADD_FAILURE() << "a post with a wrong password";
    } catch (const VelkarinError& e) {
        EXPECT_THAT(e.what(), HasSubstr("ログインできませんでした"));
        EXPECT_THAT(e.what(), HasSubstr("/login.php"));
        // The password given is the word itself, so this shows that the message does not repeat
        // the password.
        EXPECT_THAT(e.what(), ::testing::Not(HasSubstr("wrong")));
    }
    EXPECT_THAT(fc2_->Saved(), IsEmpty());
}

}  // namespace
}  // namespace velkarin

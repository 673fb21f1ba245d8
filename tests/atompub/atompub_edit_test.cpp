// An AtomPub entry after it is posted: drafts and scheduled entries, and the member address the
// blog gives, through which the entry is replaced (PUT) and removed (DELETE).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "atompub/atompub_edit.h"
#include "atompub/atompub_publisher.h"
#include "fakes/fake_atompub.h"
#include "platform/error.h"
#include "support/test_support.h"

namespace velkarin {
namespace {

using ::testing::HasSubstr;

// The login the fake blog is built with and which Args() sends, so a test has to change a field
// itself to be refused.
const char kUser[] = "velkarin-user";
// '+', '/' and ':' carry a meaning of their own in Base64 and in user:password pairs. Code that
// split or decoded the key at one of them would no longer match what the fake blog was given.
const char kKey[] = "k3y+/with:colon";

// gtest builds a new fixture for each test, so the app folder and the fake blog start empty. That
// is why tests can count on the first post being entry 1 and on Requests() holding just their own
// traffic.
class AtomPubEditTest : public ::testing::Test {
protected:
    test::TempAppFolder app;
    test::FakeAtomPub blog{kUser, kKey};

    // Filled by position: user, key, blog name, address, category, title, body. Mode and publishAt
    // keep their defaults, and tests that need a draft or a schedule set them on the returned
    // value.
    PublisherArgs Args(const std::string& url) {
        return PublisherArgs{kUser, kKey, "ブログ", url, "日記", "題名", "本文<br>二行目"};
    }
    // Calls PostByAtomPub directly with the service's row. The editAddress of the result is what
    // the update and delete tests hand on to the functions under test.
    Published Post(const char* key, const PublisherArgs& args) {
        auto ctx = app.Context();
        return PostByAtomPub(ctx, AtomPubBlogOf(key), args);
    }
    // One text per request in the order received, such as "DELETE
    // /atompub/example_blog/article/1", so that verb, path and order can be compared together.
    std::vector<std::string> Methods() {
        std::vector<std::string> methods;
        for (const auto& r : blog.Requests()) methods.push_back(r.method + " " + r.target);
        return methods;
    }
};

TEST_F(AtomPubEditTest, DraftsAndScheduledEntriesSayWhatTheyAre) {
    PublisherArgs draft = Args(blog.LivedoorRoot());
    draft.mode = PostMode::Draft;
    Post("livedoor", draft);

    // Hatena is used for the schedule because the livedoor row refuses one, as the next test
    // shows.
    PublisherArgs scheduled = Args(blog.HatenaRoot());
    scheduled.mode = PostMode::Scheduled;
    scheduled.publishAt = 1798095600;  // 2026-12-24T07:00:00Z
    Post("hatena", scheduled);

    const auto entries = blog.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].draft, "yes");
    EXPECT_EQ(entries[0].scheduled, "");
    EXPECT_EQ(entries[0].updated, "");
    // A scheduled entry is sent as a draft too. What tells it from the plain draft above is the
    // scheduled mark and the updated time, both of which are empty there.
    EXPECT_EQ(entries[1].draft, "yes");
    EXPECT_EQ(entries[1].scheduled, "yes");
    EXPECT_EQ(entries[1].updated, "2026-12-24T07:00:00Z");
}

TEST_F(AtomPubEditTest, LivedoorBlogRefusesASchedulePostingNothing) {
    PublisherArgs scheduled = Args(blog.LivedoorRoot());
    scheduled.mode = PostMode::Scheduled;
    scheduled.publishAt = 1798095600;
    // ADD_FAILURE records the failure and goes on, unlike FAIL, so the check of the requests after
    // the try block still runs.
    try {
        Post("livedoor", scheduled);
        ADD_FAILURE() << "posted";
    } catch (const VelkarinError& e) {
        EXPECT_THAT(e.what(), HasSubstr("予約投稿"));
    }
    // The refusal has to come before any request. If the entry went out first, an article meant
    // for later could already stand on the blog.
    EXPECT_TRUE(blog.Requests().empty());
}

TEST_F(AtomPubEditTest, TheMemberTakesAWholeEntryAndKeepsWhatTheUpdateDoesNotChange) {
    PublisherArgs args = Args(blog.HatenaRoot());
    args.mode = PostMode::Draft;
    const Published posted = Post("hatena", args);
    const std::string member = blog.Base() + "/velkarin-user/example.hatenablog.com/atom/entry/1";
    // An assertion that ends the test, because the update below has nothing to work on without
    // this address. It is the collection's path with the entry number added.
    ASSERT_EQ(posted.editAddress, member);

    PublisherArgs change = Args(blog.HatenaRoot());
    // '&', '<' and '>' come back unchanged in the title below if the update escapes them exactly
    // once on the way out.
    change.articleTitle = "新しい題 & <x>";
    change.body = "<p>新しい本文</p>";
    change.category.clear();  // the entry keeps its category
    auto ctx = app.Context();
    const Published updated = UpdateAtomPubEntry(ctx, "はてなブログ", posted.editAddress, change);

    ASSERT_EQ(blog.Entries().size(), 1u);  // replaced, not added
    const auto e = blog.Entries()[0];
    // Counts the replacements of this entry. Together with the single entry in the list it shows
    // that the update did not post a second article.
    EXPECT_EQ(e.puts, 1);
    EXPECT_EQ(e.title, "新しい題 & <x>");
    EXPECT_EQ(e.content, "<p>新しい本文</p>");
    EXPECT_EQ(e.categories, std::vector<std::string>{"日記"});
    // The change was built with the default mode, not Draft, so this "yes" has to come from the
    // entry as it was on the blog.
    EXPECT_EQ(e.draft, "yes");  // a draft stays a draft
    // The reader's address, /entry/1, is not the member address, which ends in /atom/entry/1 and
    // takes the GET and the PUT.
    EXPECT_EQ(updated.address, blog.Base() + "/entry/1");
    const std::string path = "/velkarin-user/example.hatenablog.com/atom/entry/1";
    // A PUT replaces the whole member, so whatever is not sent again would be lost. The GET before
    // it supplies what the change leaves out, here the category and the draft state.
    EXPECT_THAT(Methods(), ::testing::ElementsAre("POST /velkarin-user/example.hatenablog.com/atom/entry",
                                                  "GET " + path, "PUT " + path));

    // A category that is given takes the place of the old one instead of joining it: the list goes
    // from 日記 to 旅行 and still has one element.
    change.category = "旅行";
    UpdateAtomPubEntry(ctx, "はてなブログ", posted.editAddress, change);
    EXPECT_EQ(blog.Entries()[0].categories, std::vector<std::string>{"旅行"});
}

TEST_F(AtomPubEditTest, AScheduledEntryStaysScheduledAtItsTime) {
    PublisherArgs args = Args(blog.HatenaRoot());
    args.mode = PostMode::Scheduled;
    args.publishAt = 1798095600;
    const Published posted = Post("hatena", args);
    auto ctx = app.Context();
    // These arguments name no schedule, so the mark and the time checked below can only have been
    // carried over from the entry read before the replacement.
    UpdateAtomPubEntry(ctx, "はてなブログ", posted.editAddress, Args(blog.HatenaRoot()));
    const auto e = blog.Entries()[0];
    EXPECT_EQ(e.puts, 1);
    EXPECT_EQ(e.scheduled, "yes");
    EXPECT_EQ(e.updated, "2026-12-24T07:00:00Z");
}

TEST_F(AtomPubEditTest, DeleteRemovesTheMemberAndASecondDeleteSaysItIsGone) {
    const Published posted = Post("livedoor", Args(blog.LivedoorRoot()));
    ASSERT_EQ(posted.editAddress, blog.LivedoorRoot() + "/article/1");
    auto ctx = app.Context();
    DeleteAtomPubEntry(ctx, "ライブドアブログ", posted.editAddress, Args(blog.LivedoorRoot()));
    // The fake blog keeps a removed entry in its list and marks it, so index 0 is still valid
    // here.
    EXPECT_TRUE(blog.Entries()[0].deleted);
    EXPECT_EQ(Methods().back(), "DELETE /atompub/example_blog/article/1");
    try {
        // The first deletion passed without an error. This one meets a member that is no longer
        // there and must report the blog's status instead of passing as done.
        DeleteAtomPubEntry(ctx, "ライブドアブログ", posted.editAddress, Args(blog.LivedoorRoot()));
        ADD_FAILURE() << "deleted twice";
    } catch (const VelkarinError& e) {
        EXPECT_THAT(e.what(), HasSubstr("HTTP 404"));
    }
}

// An entry removed on the blog itself, answered 404 or 410, is gone for the update (its read or its
// replacement) and the delete alike, on both services.
TEST_F(AtomPubEditTest, AMemberThatIsNoMoreIsGoneForUpdateAndDelete) {
    // A row gives the service, the status the blog answers for a removed member, and the action
    // tried on it. The display name is passed on its own because the update and delete functions
    // take it as an argument.
    struct Case {
        const char* key;
        const char* serviceName;
        int status;
        const char* action;
    } cases[] = {
        {"hatena", "はてなブログ", 404, "update"},       {"hatena", "はてなブログ", 410, "update"},
        {"hatena", "はてなブログ", 410, "delete"},       {"livedoor", "ライブドアブログ", 404, "delete"},
        {"livedoor", "ライブドアブログ", 410, "update"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.status) + " " + c.action);
        // Set before the removal, so that the second call meets this row's status, 404 or 410.
        blog.goneStatus = c.status;
        const std::string root = std::string(c.key) == "hatena" ? blog.HatenaRoot() : blog.LivedoorRoot();
        const Published posted = Post(c.key, Args(root));
        auto ctx = app.Context();
        // This removal must succeed. It stands outside the try block so that an error here cannot
        // be taken for the one awaited below.
        DeleteAtomPubEntry(ctx, c.serviceName, posted.editAddress, Args(root));
        try {
            if (std::string(c.action) == "update") {
                UpdateAtomPubEntry(ctx, c.serviceName, posted.editAddress, Args(root));
            } else {
                DeleteAtomPubEntry(ctx, c.serviceName, posted.editAddress, Args(root));
            }
            ADD_FAILURE() << "no error";
        } catch (const VelkarinError& e) {
            // Both statuses lead to the same kind of failure, so a caller need not tell 404 from
            // 410. The number stays readable in the message.
            EXPECT_EQ(e.failure(), Failure::ArticleGone) << e.what();
            EXPECT_THAT(e.what(), HasSubstr("HTTP " + std::to_string(c.status)));
        }
    }
}

TEST_F(AtomPubEditTest, WrongKeyOnTheMemberIsRefusedWithoutShowingIt) {
    const Published posted = Post("livedoor", Args(blog.LivedoorRoot()));
    PublisherArgs wrong = Args(blog.LivedoorRoot());
    // Only the key is wrong. The user, the address and the entry are right, so the refusal can be
    // put down to the key alone.
    wrong.password = "wrong-key";
    auto ctx = app.Context();
    try {
        DeleteAtomPubEntry(ctx, "ライブドアブログ", posted.editAddress, wrong);
        ADD_FAILURE() << "deleted";
    } catch (const VelkarinError& e) {
        EXPECT_EQ(e.failure(), Failure::WrongLogin);
        EXPECT_THAT(e.what(), HasSubstr("ログインできませんでした"));
        EXPECT_THAT(e.what(), HasSubstr("API キー"));
        // The message names the API key as the thing to check but must not quote its value.
        EXPECT_THAT(e.what(), ::testing::Not(HasSubstr("wrong-key")));
    }
    EXPECT_FALSE(blog.Entries()[0].deleted);
}

TEST_F(AtomPubEditTest, TheEditAddressIsTakenOnlyOnTheCollectionsOwnServer) {
    const std::string collection = "https://blog.example.jp/atompub/b/article";
    const std::string entry =
        "<entry xmlns=\"http://www.w3.org/2005/Atom\"><link rel=\"edit\" "
        "href=\"https://blog.example.jp/atompub/b/article/7\"/></entry>";
    // The first row has both sources: Location ends in 9 and the link in 7, and Location wins. The
    // refused rows vary the server: another name, a name that merely begins with blog.example.jp,
    // which a plain prefix comparison would let through, and port 8443 instead of the default of
    // https.
    struct Case {
        const char* name;
        std::string location, entry, want;
    } cases[] = {
        {"Location", "https://blog.example.jp/atompub/b/article/9", entry,
         "https://blog.example.jp/atompub/b/article/9"},
        {"link rel=edit without a Location", "", entry, "https://blog.example.jp/atompub/b/article/7"},
        {"another server", "https://evil.example/atompub/b/article/9", "", ""},
        {"a server whose name begins alike", "https://blog.example.jp.evil.example/x", "", ""},
        {"another port", "https://blog.example.jp:8443/atompub/b/article/9", "", ""},
        {"no address at all", "", "<entry/>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EditAddressOf(c.location, c.entry, collection), c.want);
    }
}

TEST_F(AtomPubEditTest, WithoutAnEditAddressNothingIsSent) {
    auto ctx = app.Context();
    // An empty address must end the update with an error before anything is sent.
    EXPECT_THROW(UpdateAtomPubEntry(ctx, "はてなブログ", "", Args(blog.HatenaRoot())), VelkarinError);
    EXPECT_TRUE(blog.Requests().empty());
}

// The history is a file anyone may edit: an edit address changed there after the post never takes
// the API key to another server, whether the entry is replaced or removed.
TEST_F(AtomPubEditTest, AnEditAddressOfAnotherServerGetsNoKey) {
    // It has the same user and key as the real blog and would take the login. Its empty request
    // list at the end therefore means that nothing was sent, not that something was turned down.
    test::FakeAtomPub elsewhere{kUser, kKey};
    const Published posted = Post("livedoor", Args(blog.LivedoorRoot()));
    // The path is that of the real entry; just the server in front of it differs.
    const std::string moved = elsewhere.LivedoorRoot() + "/article/1";
    auto ctx = app.Context();
    // Counted after the post, so the comparison at the end covers the two attempts alone. The
    // entry's own blog must not be asked either.
    const std::size_t before = blog.Requests().size();
    for (const bool deleting : {false, true}) {
        SCOPED_TRACE(deleting ? "delete" : "update");
        try {
            if (deleting)
                DeleteAtomPubEntry(ctx, "ライブドアブログ", moved, Args(blog.LivedoorRoot()));
            else
                UpdateAtomPubEntry(ctx, "ライブドアブログ", moved, Args(blog.LivedoorRoot()));
            ADD_FAILURE() << "sent";
        } catch (const VelkarinError& e) {
            EXPECT_THAT(e.what(), HasSubstr(moved));
            EXPECT_THAT(e.what(), HasSubstr("API キーを送りませんでした"));
        }
    }
    EXPECT_TRUE(elsewhere.Requests().empty());
    EXPECT_EQ(blog.Requests().size(), before);
    EXPECT_EQ(posted.editAddress, blog.LivedoorRoot() + "/article/1");
}

}  // namespace
}  // namespace velkarin

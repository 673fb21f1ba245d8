// Local pictures of an article: sent to each blog's own media (livedoor's image collection, Hatena
// Fotolife with WSSE) with their place removed, the article pointing at the blog's copy; files that
// cannot be sent and blogs that take no uploads refused before anything is fetched or sent.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "driver/post_history.h"
#include "driver/post_run.h"
#include "fakes/fake_fc2.h"
#include "fakes/fake_picture_blogs.h"
#include "pictures/picture_file.h"
#include "platform/error.h"
#include "platform/settings_records.h"
#include "platform/text_file.h"
#include "support/test_support.h"

namespace velkarin {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

const char kUser[] = "hanako";
const char kKey[] = "api-key-123";
const fs::path kFixtures = fs::path(VELKARIN_SOURCE_DIR) / "tests/fixtures/pictures";

// Calls PostArticle in the test process, against fake blogs that record each request. The window
// carries one article whose body shows a photo by its bare name; tests change the blog address,
// the body or the key and then look at which pictures and articles arrived.
class PicturesTest : public ::testing::Test {
protected:
    PicturesTest() {
        test::SendServicesNowhere(app.settings);
        app.settings.images.hatena_fotolife_address = blogs.FotolifeAddress();
        articleDir = app.Path() / "記事";
        fs::create_directories(articleDir);
        // This fixture carries place data, which the first test needs: it checks both that the
        // sent copy has none and that this file still has it.
        fs::copy_file(kFixtures / "gps.jpg", articleDir / "写真.jpg");
        window.article.loginId = kUser;
        window.article.password = kKey;
        window.article.title = "旅の写真";
        window.article.category = "旅";
        window.article.body = "<p>夕焼け</p><img src=\"写真.jpg\" alt=\"\">";
        // The bare name in the body of the window's article is looked up in this folder.
        window.pictureFolder = articleDir;
    }

    // The refusal tests use this to show that the run stopped before its first fetch: a reported
    // step with RSS in its text counts as the feed having been asked for.
    bool FeedAsked() const {
        for (const std::string& step : app.reporter.steps) {
            if (step.find("RSS") != std::string::npos) return true;
        }
        return false;
    }

    test::TempAppFolder app;
    test::FakePictureBlogs blogs{kUser, kKey};
    fs::path articleDir;
    PostInput window;
};

// Posts the same article to livedoor and then to Hatena. The fakes keep what they receive, so the
// counts go up by one per row and back() is the picture of the current row.
TEST_F(PicturesTest, EachAtomPubBlogGetsItsOwnCopyWithoutThePlace) {
    struct Row {
        const char* name;
        std::string url;
        const char* service;
    };
    const Row rows[] = {{"livedoor", blogs.LivedoorRoot(), "livedoor"},
                        {"Hatena Blog", blogs.HatenaRoot(), "fotolife"}};
    std::size_t n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        window.article.blogUrl = row.url;
        ASSERT_NO_THROW(PostArticle(app.Context(), window));
        ++n;
        ASSERT_EQ(blogs.Pictures().size(), n);
        const auto picture = blogs.Pictures().back();
        EXPECT_EQ(picture.service, row.service);
        EXPECT_EQ(picture.contentType, "image/jpeg");
        EXPECT_EQ(PictureMediaType(picture.bytes), "image/jpeg");
        EXPECT_TRUE(LocationKeys(picture.bytes).empty());
        ASSERT_EQ(blogs.Articles().size(), n);
        // Only the src value changes; the text and the alt attribute stay as they were written.
        EXPECT_EQ(blogs.Articles().back().content, "<p>夕焼け</p><img src=\"" + picture.address + "\" alt=\"\">");
    }
    EXPECT_EQ(blogs.Pictures()[0].name, "写真.jpg");  // livedoor's Slug, percent-decoded
    EXPECT_EQ(blogs.Pictures()[1].name, "写真.jpg");  // Fotolife's title
    // The user's own photo keeps its place; only the copies lose it.
    EXPECT_FALSE(LocationKeys(ReadFileBytes(articleDir / "写真.jpg")).empty());
    // The history keeps each article's uploaded addresses.
    auto history = PostHistory::OpenForReading(app.Path() / work_files::kPostHistory);
    ASSERT_TRUE(history);
    const auto rows2 = history->Newest();
    ASSERT_EQ(rows2.size(), 2u);
    // Newest lists the latest post first, the reverse of the order of upload: row 0 is Hatena with
    // picture 1, row 1 is livedoor with picture 0.
    EXPECT_EQ(rows2[0].media, std::vector<std::string>{blogs.Pictures()[1].address});
    EXPECT_EQ(rows2[1].media, std::vector<std::string>{blogs.Pictures()[0].address});
}

// Two loop records, one per blog, share a body that shows one local file twice, once by its bare
// name and once by its file address, and a remote picture after them.
TEST_F(PicturesTest, ALoopUploadsOncePerBlogAndArticleAndKeepsRemotePicturesAsTheyAre) {
    fs::copy_file(kFixtures / "gps.jpg", app.Path() / "写真.jpg");
    const std::string body = "<img src=\"写真.jpg\"><img src='file://" + (app.Path() / "写真.jpg").string() +
                             "'><img src=\"https://example.com/a.png\">";
    app.WriteBytes("wploop.csv", "");
    for (const std::string& url : {blogs.LivedoorRoot(), blogs.HatenaRoot()}) {
        AppendSettingsRecord(app.Path() / "wploop.csv", {kUser, kKey, url, "ブログ", "記事", "旅", body, "", ""});
    }
    // With loop set, the articles come from the records in wploop.csv and not from the window's
    // own article.
    window.article.loop = true;
    ASSERT_NO_THROW(PostArticle(app.Context(), window));
    const auto pictures = blogs.Pictures();
    ASSERT_EQ(pictures.size(), 2u);  // the same file twice in a body is one upload per blog
    EXPECT_EQ(pictures[0].service, "livedoor");
    EXPECT_EQ(pictures[1].service, "fotolife");
    const auto articles = blogs.Articles();
    ASSERT_EQ(articles.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // Both local references get the blog's address. The second was in single quotes in the
        // body and comes back in double ones, while the remote address is untouched.
        EXPECT_EQ(articles[i].content, "<img src=\"" + pictures[i].address + "\"><img src=\"" + pictures[i].address +
                                           "\"><img src=\"https://example.com/a.png\">");
        EXPECT_TRUE(LocationKeys(pictures[i].bytes).empty());
    }
}

TEST_F(PicturesTest, AFileThatIsNoPictureIsRefusedBeforeAnythingIsFetchedOrSent) {
    // Plain text under a .jpg name, so a check by extension alone would let it through.
    std::ofstream(articleDir / "偽物.jpg") << "JPEG ではありません\n";
    window.article.body = "<img src=\"偽物.jpg\">";
    for (const std::string& url : {blogs.LivedoorRoot(), blogs.HatenaRoot()}) {
        SCOPED_TRACE(url);
        window.article.blogUrl = url;
        try {
            PostArticle(app.Context(), window);
            ADD_FAILURE() << "not refused";
        } catch (const VelkarinError& e) {
            EXPECT_THAT(e.what(), HasSubstr("「偽物.jpg」"));
            EXPECT_THAT(e.what(), HasSubstr("記事は投稿していません"));
        }
    }
    // Checked once for both rows: neither blog may have received even one request.
    EXPECT_TRUE(blogs.Requests().empty());
    EXPECT_FALSE(FeedAsked());
}

TEST_F(PicturesTest, ABrowserBlogRefusesLocalPicturesBeforeAnyBrowserStarts) {
    test::FakeFc2 fc2{kUser, kKey};
    window.article.blogUrl = fc2.LoginUrl();
    try {
        PostArticle(app.Context(), window);
        ADD_FAILURE() << "not refused";
    } catch (const VelkarinError& e) {
        EXPECT_THAT(e.what(), HasSubstr("画像"));
        EXPECT_THAT(e.what(), HasSubstr(fc2.LoginUrl()));
        EXPECT_THAT(e.what(), HasSubstr("写真.jpg"));
    }
    EXPECT_TRUE(fc2.Requests().empty());
    EXPECT_FALSE(FeedAsked());

    // In a loop: refused before the first record, which could have taken its picture.
    fs::copy_file(kFixtures / "gps.jpg", app.Path() / "写真.jpg");
    app.WriteBytes("wploop.csv", "");
    // This record could be posted, the next one cannot. If each record were checked only when its
    // turn came, livedoor would have its picture and article before the refusal, so all records
    // have to be checked before the first is sent.
    AppendSettingsRecord(app.Path() / "wploop.csv",
                         {kUser, kKey, blogs.LivedoorRoot(), "b", "記事", "旅", "<img src=\"写真.jpg\">", "", ""});
    AppendSettingsRecord(app.Path() / "wploop.csv",
                         {kUser, kKey, fc2.LoginUrl(), "b", "記事", "旅", "<img src=\"写真.jpg\">", "", ""});
    window.article.loop = true;
    try {
        PostArticle(app.Context(), window);
        ADD_FAILURE() << "not refused";
    } catch (const VelkarinError& e) {
        EXPECT_THAT(e.what(), HasSubstr("2 件目"));
        EXPECT_THAT(e.what(), HasSubstr("画像"));
    }
    EXPECT_TRUE(blogs.Requests().empty());
    EXPECT_TRUE(fc2.Requests().empty());
    EXPECT_FALSE(FeedAsked());
}

TEST_F(PicturesTest, FotolifeRefusesAWrongKeyAndTheArticleIsNotPosted) {
    window.article.blogUrl = blogs.HatenaRoot();
    // The fake was built with another key, so it refuses the digest made from this one.
    window.article.password = "wrong-key";
    try {
        PostArticle(app.Context(), window);
        ADD_FAILURE() << "not refused";
    } catch (const VelkarinError& e) {
        EXPECT_THAT(e.what(), HasSubstr("はてなフォトライフ"));
        EXPECT_THAT(e.what(), Not(HasSubstr("wrong-key")));
    }
    // Exactly one refusal: the upload is not tried again with the same key.
    EXPECT_EQ(blogs.Refused(), 1);
    EXPECT_TRUE(blogs.Articles().empty());
    // The key itself never travelled: only its digest.
    for (const auto& r : blogs.Requests()) EXPECT_EQ(r.body.find("wrong-key"), std::string::npos);
    // The digest travels in this header, so it is searched as well as the bodies.
    for (const auto& r : blogs.Requests()) EXPECT_EQ(r.Header("X-WSSE").find("wrong-key"), std::string::npos);
}

// livedoor refusing one picture of the article: the article does not go out showing a picture the
// blog does not have, and the user is told which picture it was.
TEST_F(PicturesTest, APictureLivedoorRefusesIsNamedAndTheArticleIsNotPosted) {
    fs::copy_file(kFixtures / "gps.jpg", articleDir / "second.jpg");
    window.article.blogUrl = blogs.LivedoorRoot();
    // The first picture is accepted and the second refused, so the test can tell whether the
    // message names the right one; the name of the first must not appear in it.
    window.article.body = "<img src=\"写真.jpg\"><p>二枚目</p><img src=\"second.jpg\">";
    blogs.refusedPicture = "second.jpg";
    // Too large, unsupported type and server error all have to end the same way: no article, and
    // the status in the message.
    for (const int status : {413, 415, 500}) {
        SCOPED_TRACE(status);
        blogs.refusedStatus = status;
        try {
            PostArticle(app.Context(), window);
            ADD_FAILURE() << "posted";
        } catch (const VelkarinError& e) {
            EXPECT_THAT(e.what(), HasSubstr("画像「second.jpg」"));
            EXPECT_THAT(e.what(), HasSubstr("HTTP " + std::to_string(status)));
            EXPECT_THAT(e.what(), Not(HasSubstr("写真.jpg")));
        }
        EXPECT_TRUE(blogs.Articles().empty());
    }
    // The history says the attempt failed, and on which picture.
    auto history = PostHistory::OpenForReading(app.Path() / work_files::kPostHistory);
    ASSERT_TRUE(history);
    const auto rows = history->Newest(1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].outcome, kOutcomeFailed);
    EXPECT_THAT(rows[0].error, HasSubstr("second.jpg"));
}

// A Fotolife address that sends the upload to another server is refused, and the message names the
// setting to mend, not the blog's address.
TEST_F(PicturesTest, AFotolifeAddressRedirectedElsewhereNamesItsSetting) {
    test::FakeServer elsewhere;
    elsewhere.Http().Post("/atom/post", [&](const httplib::Request&, httplib::Response& res) {
        // Status 307 asks the client to repeat the same POST, with its body, at the new address.
        // Following it would hand the picture to another server.
        res.status = 307;
        res.set_header("Location", elsewhere.BaseFor("other") + "/atom/post");
    });
    elsewhere.Start();
    app.settings.images.hatena_fotolife_address = elsewhere.Base() + "/atom/post";
    window.article.blogUrl = blogs.HatenaRoot();
    try {
        PostArticle(app.Context(), window);
        ADD_FAILURE() << "not refused";
    } catch (const VelkarinError& e) {
        EXPECT_THAT(e.what(), HasSubstr("[images] hatena_fotolife_address"));
        EXPECT_THAT(e.what(), Not(HasSubstr("正しいブログのアドレス")));
    }
    EXPECT_TRUE(blogs.Articles().empty());
}

// With PostAction::Show the article is prepared and put in result.preview. Each entry in its
// pictures is a line of text about one file: its name, its size and what would be removed before
// sending.
TEST_F(PicturesTest, ADryRunListsEachPictureAndSendsNothing) {
    window.article.blogUrl = blogs.LivedoorRoot();
    PostResult result;
    PostArticle(app.Context(), window, result, PostAction::Show);
    const std::vector<Article>& shown = result.preview;
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_EQ(shown[0].pictures.size(), 1u);
    EXPECT_THAT(shown[0].pictures[0], HasSubstr("写真.jpg"));
    EXPECT_THAT(shown[0].pictures[0], HasSubstr("3,282 バイト"));
    EXPECT_THAT(shown[0].pictures[0], HasSubstr("位置情報などを取り除いて送ります"));
    EXPECT_TRUE(blogs.Requests().empty());
}

TEST_F(PicturesTest, ADryRunSaysNoneFoundOnlyForAFileReadToItsEndAndSuchAFileIsNeverSent) {
    fs::copy_file(kFixtures / "motion.jpg", articleDir / "動画付き.jpg");
    fs::copy_file(kFixtures / "small.jpg", articleDir / "無地.jpg");
    const std::string small = ReadFileBytes(kFixtures / "small.jpg");
    // A stray byte after the first segment: nothing can say what follows it.
    const std::size_t firstEnd = 4 + (static_cast<std::size_t>(static_cast<unsigned char>(small[4])) << 8 |
                                      static_cast<unsigned char>(small[5]));
    // Bytes 4 and 5 of the file hold the length of the first JPEG segment, high byte first, and
    // that length counts its own two bytes, so the segment ends at 4 + length: for 00 10 that is 4
    // + 16 = 20. The zero byte goes exactly there, where the next marker should begin with FF.
    WriteFileAtomically(articleDir / "読めない.jpg",
                        small.substr(0, firstEnd) + std::string(1, '\0') + small.substr(firstEnd));
    window.article.blogUrl = blogs.LivedoorRoot();
    window.article.body = "<img src=\"動画付き.jpg\"><img src=\"無地.jpg\"><img src=\"読めない.jpg\">";
    PostResult result;
    PostArticle(app.Context(), window, result, PostAction::Show);
    ASSERT_EQ(result.preview.size(), 1u);
    const std::vector<std::string>& lines = result.preview[0].pictures;
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_THAT(lines[0], HasSubstr("位置情報などを取り除いて送ります（1 項目）"));
    EXPECT_THAT(lines[1], HasSubstr("見つかった位置情報はありません"));
    EXPECT_THAT(lines[2], HasSubstr("確認できませんでした"));
    // Not being able to look is a different statement from having looked and found nothing, and
    // the user must not take the first for the second.
    EXPECT_THAT(lines[2], Not(HasSubstr("見つかった位置情報はありません")));
    EXPECT_TRUE(blogs.Requests().empty());

    // In a real post the same file is refused, since nobody can tell whether a place is still in
    // it; neither the picture nor the article goes out.
    window.article.body = "<img src=\"読めない.jpg\">";
    try {
        PostArticle(app.Context(), window);
        ADD_FAILURE() << "sent as it is";
    } catch (const VelkarinError& e) {
        EXPECT_THAT(e.what(), HasSubstr("読めない.jpg"));
    }
    EXPECT_TRUE(blogs.Pictures().empty());
    EXPECT_TRUE(blogs.Articles().empty());
}

TEST_F(PicturesTest, TheCommandLineFindsAPictureBesideTheBodyFile) {
    // The command is another process and takes its settings from this file, not from app.settings
    // in memory.
    test::WriteSettingsFile(app, app.settings);
    WriteFileAtomically(articleDir / "body.txt", "<p>夕焼け</p>\n<img src=\"写真.jpg\" alt=\"\">\n");
    // No option names a picture folder. The bare name in the body is found because body.txt lies
    // in the same folder as the photo.
    const test::CommandResult r = test::RunCommand(
        {VELKARIN_CLI, "--app-dir", app.Path().string(), "post", "--url", blogs.LivedoorRoot(), "--login", kUser,
         "--blog-title", "b", "--title", "旅", "--category", "旅", "--body-file", (articleDir / "body.txt").string()},
        {std::string("VELKARIN_PASSWORD=") + kKey});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(blogs.Pictures().size(), 1u);
    ASSERT_EQ(blogs.Articles().size(), 1u);
    EXPECT_THAT(blogs.Articles()[0].content, HasSubstr("<img src=\"" + blogs.Pictures()[0].address + "\" alt=\"\">"));
    EXPECT_TRUE(LocationKeys(blogs.Pictures()[0].bytes).empty());
}

}  // namespace
}  // namespace velkarin

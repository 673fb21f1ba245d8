#include <gtest/gtest.h>

#include <fstream>

#include "fakes/fake_xmlrpc_blog.h"
#include "platform/text_file.h"
#include "support/test_support.h"

namespace velkarin {
namespace {

class CliTest : public ::testing::Test {
protected:
    test::TempAppFolder app;
    test::FakeXmlRpcBlog blog{"admin", "pw"};

    void SetUp() override {
        blog.AddCategory("1", "日記");
        // Every source points at a closed port so runs fail fast and stay on this machine.
        test::SendServicesNowhere(app.settings);
        test::WriteSettingsFile(app, app.settings);
    }

    // Puts the program and --app-dir ahead of the subcommand, so callers pass only what follows.
    // An env given by the caller replaces the default one, correct password included, instead of
    // adding to it.
    test::CommandResult Cli(std::vector<std::string> args, std::vector<std::string> env = {"VELKARIN_PASSWORD=pw"}) {
        args.insert(args.begin(), {VELKARIN_CLI, "--app-dir", app.Path().string()});
        return test::RunCommand(args, env);
    }
};

TEST_F(CliTest, PostsWithCrLfBodyAndPasswordFromTheEnvironment) {
    // Both line feeds count, the closing one too: the body is brought to CR LF line ends and each
    // of those becomes a br tag, which is why the expected description ends in one.
    std::ofstream(app.Path() / "body.txt") << "一行目\n二行目\n";
    auto r = Cli({"post", "--url", blog.Endpoint(), "--login", "admin", "--blog-title", "B", "--title", "題",
                  "--category", "日記", "--body-file", (app.Path() / "body.txt").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The article's address, read back from the blog after publishing.
    EXPECT_EQ(r.out, "投稿が完了しました！\n" + blog.Base() + "/?p=1\n");
    auto posts = blog.Posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_TRUE(posts[0].published);
    // The command was given the name 日記; the id "1" shows that it was looked up in the blog's own
    // list.
    EXPECT_EQ(posts[0].categoryId, "1");
    EXPECT_EQ(posts[0].description, "一行目<br>二行目<br>");
}

TEST_F(CliTest, XmlRpcEndpointsOnAnyHostGoThroughXmlRpc) {
    // FC2's and Seesaa's documented endpoints; the hosts still hold the services' domains.
    for (const std::string& url :
         {blog.BaseFor("blog.fc2.com") + "/xmlrpc.php", blog.BaseFor("blog.seesaa.jp") + "/rpc"}) {
        SCOPED_TRACE(url);
        const std::size_t before = blog.Posts().size();
        auto r = Cli({"post", "--url", url, "--login", "admin", "--blog-title", "B", "--title", "題", "--category",
                      "日記", "--body", "本文"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ASSERT_EQ(blog.Posts().size(), before + 1);
        EXPECT_TRUE(blog.Posts().back().published);
    }
}

TEST_F(CliTest, PasswordFileAndFailures) {
    // The blog accepts only "pw", so a successful login shows that just the first line of the file
    // is used, without its line end.
    std::ofstream(app.Path() / "pass.txt") << "pw\nsecond line\n";
    auto ok = Cli({"post", "--url", blog.Endpoint(), "--login", "admin", "--blog-title", "B", "--title", "t",
                   "--category", "日記", "--body", "x", "--password-file", (app.Path() / "pass.txt").string()},
                  {"VELKARIN_PASSWORD="});
    EXPECT_EQ(ok.exitCode, 0) << ok.err;

    auto wrong = Cli({"post", "--url", blog.Endpoint(), "--login", "admin", "--blog-title", "B", "--title", "t",
                      "--category", "日記", "--body", "x"},
                     {"VELKARIN_PASSWORD=nope"});
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_NE(wrong.err.find("Incorrect username or password."), std::string::npos) << wrong.err;
    EXPECT_EQ(wrong.out.find("投稿が完了しました"), std::string::npos);
    // The error text may name the problem but must not echo the rejected password.
    EXPECT_EQ(wrong.err.find("nope"), std::string::npos);

    auto noBody = Cli({"post", "--url", blog.Endpoint(), "--login", "admin", "--blog-title", "B", "--title", "t",
                       "--category", "日記"});
    // Refused before anything is sent: the usage code, not a crash (a signal reads as 128 + its number).
    EXPECT_EQ(noBody.exitCode, 2) << noBody.err;
    EXPECT_NE(noBody.err.find("--body か --body-file のどちらかを指定してください。"), std::string::npos) << noBody.err;
    auto missingCategory = Cli({"post", "--url", blog.Endpoint(), "--login", "admin", "--blog-title", "B", "--title",
                                "t", "--category", "無い", "--body", "x"});
    // A category the blog lacks can be found out only by asking the blog, so this counts as a
    // failed run with code 1, unlike the missing body above with code 2.
    EXPECT_EQ(missingCategory.exitCode, 1);
    EXPECT_NE(missingCategory.err.find("「無い」"), std::string::npos);
    EXPECT_EQ(blog.Posts().size(), 1u);  // the first post; the missing category left no draft
}

TEST_F(CliTest, CategoriesWritesTheListAndPrintsIt) {
    // An ampersand has to be escaped inside XML, so this name checks that it comes back as a plain
    // character both on the screen and in the file. The order is that in which the categories were
    // added, SetUp's first.
    blog.AddCategory("2", "A & B");
    auto r = Cli({"categories", "--url", blog.Endpoint(), "--login", "admin"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "日記\nA & B\n");
    EXPECT_EQ(app.ReadLines("catelist.txt"), (std::vector<std::string>{"日記", "A & B"}));
}

}  // namespace
}  // namespace velkarin

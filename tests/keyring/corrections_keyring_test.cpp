// Corrections against a real Secret Service (keyring_session.sh): update and delete take each blog's
// password from the keyring, as a post does, when wploop.csv leaves it empty or has no record.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "fakes/fake_xmlrpc_blog.h"
#include "platform/settings_records.h"
#include "support/test_support.h"

namespace velkarin::test {
namespace {

// Every command talks to this test's private Secret Service: it is given the session's bus.
CommandResult SessionCommand(const std::vector<std::string>& argv, std::vector<std::string> env = {}) {
    env.insert(env.begin(), Inherited("DBUS_SESSION_BUS_ADDRESS"));
    return RunCommand(argv, env);
}

CommandResult Cli(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    std::vector<std::string> argv = {VELKARIN_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    return SessionCommand(argv, env);
}

CommandResult StorePassword(const std::string& value, const std::string& url, const std::string& login) {
    return SessionCommand({"/bin/sh", "-c", "printf %s \"$SECRET_VALUE\" | \"$0\" \"$@\"", VELKARIN_CLI, "secret",
                           "set", "password", "--url", url, "--login", login},
                          {"SECRET_VALUE=" + value});
}

TEST(KeyringCorrectionsTest, UpdateAndDeleteTakeEachBlogsPasswordFromTheKeyring) {
    FakeXmlRpcBlog first{"alice", "first-blog-pass"};
    FakeXmlRpcBlog second{"bob", "second-blog-pass"};
    first.AddCategory("1", "日記");
    second.AddCategory("1", "日記");
    ASSERT_EQ(StorePassword("first-blog-pass", first.Endpoint(), "alice").exitCode, 0);
    ASSERT_EQ(StorePassword("second-blog-pass", second.Endpoint(), "bob").exitCode, 0);

    TempAppFolder app;
    SendServicesNowhere(app.settings);
    WriteSettingsFile(app, app.settings);
    AppendSettingsRecord(app.Path() / "wploop.csv",
                         {"alice", "", first.Endpoint(), "一", "日記", "日記", "本文", "", ""});
    AppendSettingsRecord(app.Path() / "wploop.csv",
                         {"bob", "", second.Endpoint(), "二", "日記", "日記", "本文", "", ""});
    const std::vector<std::string> noPassword = {"VELKARIN_PASSWORD="};
    ASSERT_EQ(Cli({"--app-dir", app.Path().string(), "post", "--loop"}, noPassword).exitCode, 0);

    CommandResult update =
        Cli({"--app-dir", app.Path().string(), "update", "--title", "日記", "--body", "新しい本文"}, noPassword);
    ASSERT_EQ(update.exitCode, 0) << update.out << update.err;
    ASSERT_EQ(first.Posts().size(), 1u);
    ASSERT_EQ(second.Posts().size(), 1u);
    EXPECT_EQ(first.Posts()[0].edits, 1);
    EXPECT_EQ(second.Posts()[0].edits, 1);

    // Without any record: the history's login and the blog's address find the password.
    std::filesystem::remove(app.Path() / "wploop.csv");
    CommandResult del = Cli({"--app-dir", app.Path().string(), "delete", "--title", "日記", "--yes"}, noPassword);
    ASSERT_EQ(del.exitCode, 0) << del.out << del.err;
    EXPECT_TRUE(first.Posts()[0].trashed);
    EXPECT_TRUE(second.Posts()[0].trashed);

    // The session's keyring as the other tests expect to find it when run in the same session.
    for (const auto& [url, login] : {std::pair{first.Endpoint(), "alice"}, std::pair{second.Endpoint(), "bob"}}) {
        EXPECT_EQ(Cli({"secret", "delete", "password", "--url", url, "--login", login}).exitCode, 0);
    }
}

}  // namespace
}  // namespace velkarin::test

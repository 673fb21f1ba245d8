// The keyring against a real Secret Service: each test runs in a private D-Bus session with a GNOME
// Keyring of its own (keyring_session.sh). velkarin-cli stores the secrets there, a run takes them
// from there, and no file of the application folder ever holds them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fakes/fake_material_apis.h"
#include "fakes/fake_sources.h"
#include "fakes/fake_xmlrpc_blog.h"
#include "keyring/keyring.h"
#include "platform/settings_records.h"
#include "platform/text_file.h"
#include "sources/today_sources.h"
#include "support/test_support.h"

namespace velkarin::test {
namespace {

// Every command talks to this test's private Secret Service: it is given the session's bus.
CommandResult SessionCommand(const std::vector<std::string>& argv, std::vector<std::string> env = {}) {
    // A caller's own entry for the bus comes after this one in the list; the tests without a
    // Secret Service rely on that later, empty entry taking effect.
    env.insert(env.begin(), Inherited("DBUS_SESSION_BUS_ADDRESS"));
    return RunCommand(argv, env);
}

namespace fs = std::filesystem;

// Looked for byte by byte in files and outputs below, so it must be a text that nothing else in a
// run would contain.
const char kAccessKey[] = "pk_keyring-access-key-0123456789";

// `printf VALUE | velkarin-cli ARGS...`, as a user types it.
CommandResult Piped(const std::string& value, const std::vector<std::string>& args, std::vector<std::string> env = {}) {
    // After the script, sh takes the next word as $0, here the CLI's path, and the rest as "$@",
    // so each argument arrives whole even with spaces in it. The value travels in a variable and
    // is printed with %s: neither the shell nor printf reads quotes, backslashes or percent signs
    // in it, and no line end is added.
    std::vector<std::string> argv = {"/bin/sh", "-c", "printf %s \"$SECRET_VALUE\" | \"$0\" \"$@\"", VELKARIN_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    env.push_back("SECRET_VALUE=" + value);
    return SessionCommand(argv, env);
}

// The same with bytes a variable cannot carry: printf's own escapes ("\\000", "\\r", "\\377").
CommandResult PipedBytes(const std::string& printfFormat, const std::vector<std::string>& args) {
    // Here the variable is the format itself, so printf turns "\000" into a NUL byte on its way
    // into the pipe. A percent sign in it would be read as a conversion, so such values belong in
    // Piped.
    std::vector<std::string> argv = {"/bin/sh", "-c", "printf \"$SECRET_FORMAT\" | \"$0\" \"$@\"", VELKARIN_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    return SessionCommand(argv, {"SECRET_FORMAT=" + printfFormat});
}

CommandResult Cli(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    std::vector<std::string> argv = {VELKARIN_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    return SessionCommand(argv, env);
}

// What another client of the Secret Service sees under the attributes.
std::string SecretTool(const std::vector<std::string>& attributes) {
    // The lookup goes past the CLI, so it checks the attributes an item is stored under as well as
    // its value. Only standard output is returned: a lookup that finds nothing shows as a mismatch
    // where the caller compares the text.
    std::vector<std::string> argv = {"/usr/bin/secret-tool", "lookup"};
    argv.insert(argv.end(), attributes.begin(), attributes.end());
    return SessionCommand(argv).out;
}

// Neither a bus address nor a runtime folder: a headless server.
const std::vector<std::string> kNoSecretService = {"DBUS_SESSION_BUS_ADDRESS=", "XDG_RUNTIME_DIR="};

// Walks the folder at every depth and compares raw bytes, whatever the format of a file. The
// secret must not be empty: an empty text is found at position 0 of each file, and the check would
// fail for all of them.
void ExpectNoFileHolds(const fs::path& folder, const std::string& secret) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        EXPECT_EQ(ReadFileBytes(entry.path()).find(secret), std::string::npos) << entry.path() << " holds it";
    }
}

// Follows one service key from the pipe into the keyring, from there into the request a run sends,
// and then shows that a value in the environment takes its place. The order matters: the second
// run proves something only while the keyring still holds the key.
TEST(KeyringCliTest, ServiceKeyStoredListedByNameAndSentByARun) {
    CommandResult set = Piped(kAccessKey, {"secret", "set", "rakuten_access_key"});
    ASSERT_EQ(set.exitCode, 0) << set.err;
    EXPECT_EQ(SecretTool({"application", "velkarin", "name", "rakuten_access_key"}), kAccessKey);

    CommandResult list = Cli({"secret", "list"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    // Compared whole, so a further item or the value beside the name would fail here.
    EXPECT_EQ(list.out, "rakuten_access_key\n");

    // A run with today's Rakuten service and no key in the file or the environment.
    TempAppFolder app;
    FakeXmlService feed;
    // The settings below repeat this id and origin but not the key. The run can therefore get the
    // key only from the keyring.
    FakeRakutenOpenApi rakuten{"1012345678901234567", kAccessKey, "https://myblog.example"};
    FakeXmlRpcBlog blog{"user", "secret"};
    rakuten.SetItems({{{"itemName", "品"},
                       {"itemPrice", 980},
                       {"affiliateUrl", "https://hb.example/r"},
                       {"itemUrl", "https://item.example/r"},
                       {"mediumImageUrls", {"https://img.example/r.jpg"}},
                       {"shopName", "店"},
                       {"shopUrl", "https://shop.example/"}}});
    feed.SetAnswer("/index.rdf", {Rss10Feed("extra", "http://blog.example/", {})});
    feed.SetAnswer("/", {Rss10Feed("ブログ", "http://blog.example/", {{"記事", "http://blog.example/1", "説明"}})});
    auto& s = app.settings;
    // Comes before the addresses of the fakes are set on the same settings, so that those are the
    // ones the run ends up with.
    SendServicesNowhere(s);
    s.driver.feed_address = feed.Base() + "/?mode=rss";
    s.sources.extra_feed_address = feed.Base() + "/index.rdf";
    blog.AddCategory("1", "日記");
    s.sources.rakuten_api = RakutenApi::OpenApi;
    s.sources.rakuten_openapi_address = rakuten.Address();
    s.sources.rakuten_application_id = "1012345678901234567";
    s.sources.rakuten_origin = "https://myblog.example";
    WriteSettingsFile(app, s);
    // The access key's variable is given but empty. That counts as no key, and the run goes on to
    // the keyring; a value here would hide whether the lookup works.
    CommandResult run = Cli(
        {"--app-dir", app.Path().string(), "post", "--url", blog.Endpoint(), "--login", "user", "--blog-title",
         "ブログ", "--title", "題名", "--category", "日記", "--body", "本文", "--search-keyword", "猫", "--rakuten"},
        {"VELKARIN_PASSWORD=secret", "VELKARIN_RAKUTEN_ACCESS_KEY="});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_FALSE(rakuten.Requests().empty());
    // The key goes out as a parameter of the request's target, so it can be read from what the
    // fake recorded.
    EXPECT_NE(rakuten.Requests().back().target.find(std::string("accessKey=") + kAccessKey), std::string::npos)
        << rakuten.Requests().back().target;
    // SetItems gave the fake one item, hence the count of 1 in the run's report.
    EXPECT_NE(run.err.find("楽天 1 件"), std::string::npos) << run.err;
    ASSERT_EQ(blog.Posts().size(), 1u);
    EXPECT_NE(blog.Posts()[0].description.find("品"), std::string::npos);
    ExpectNoFileHolds(app.Path(), kAccessKey);
    // Both streams of all three commands so far: storing, listing and posting must not echo the
    // key.
    for (const std::string& text : {set.out, set.err, list.out, list.err, run.out, run.err}) {
        EXPECT_EQ(text.find(kAccessKey), std::string::npos) << text;
    }

    // The environment still wins over the keyring.
    rakuten.ClearRequests();
    // The requests were cleared just before, so back() below can only come from this run and not
    // from the one that used the keyring's key.
    CommandResult env = Cli(
        {"--app-dir", app.Path().string(), "post", "--url", blog.Endpoint(), "--login", "user", "--blog-title",
         "ブログ", "--title", "題名2", "--category", "日記", "--body", "本文", "--search-keyword", "猫", "--rakuten"},
        {"VELKARIN_PASSWORD=secret", "VELKARIN_RAKUTEN_ACCESS_KEY=from-the-environment"});
    ASSERT_EQ(env.exitCode, 0) << env.err;
    ASSERT_FALSE(rakuten.Requests().empty());
    EXPECT_NE(rakuten.Requests().back().target.find("accessKey=from-the-environment"), std::string::npos);
}

// Passwords are kept per blog address and login. Two blogs with different logins and passwords
// show that each record gets its own: a lookup by name alone could not tell the two apart.
TEST(KeyringCliTest, BlogPasswordsFillRecordsAndASinglePostThatLeaveThePasswordEmpty) {
    FakeXmlRpcBlog first{"alice", "first-blog-pass"};
    FakeXmlRpcBlog second{"bob", "second-blog-pass"};
    first.AddCategory("1", "日記");
    second.AddCategory("1", "日記");
    // This value is piped with a line end, the second blog's without one. The lookup below expects
    // the bare password, so the line end must have been dropped on storing.
    ASSERT_EQ(Piped("first-blog-pass\n", {"secret", "set", "password", "--url", first.Endpoint(), "--login", "alice"})
                  .exitCode,
              0);
    ASSERT_EQ(
        Piped("second-blog-pass", {"secret", "set", "password", "--url", second.Endpoint(), "--login", "bob"}).exitCode,
        0);
    EXPECT_EQ(SecretTool({"application", "velkarin", "name", "password", "blog", first.Endpoint(), "login", "alice"}),
              "first-blog-pass");
    CommandResult list = Cli({"secret", "list"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    // A password's line is its name, the blog's address and the login, parted by tabs. The lines
    // are searched for one by one, so the test does not depend on their order.
    EXPECT_NE(list.out.find("password\t" + first.Endpoint() + "\talice\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("password\t" + second.Endpoint() + "\tbob\n"), std::string::npos) << list.out;
    EXPECT_EQ(list.out.find("blog-pass"), std::string::npos) << list.out;

    TempAppFolder app;
    SendServicesNowhere(app.settings);
    WriteSettingsFile(app, app.settings);
    // The second field is the record's password. Left empty, and with VELKARIN_PASSWORD empty too,
    // it sends the run to the keyring under this record's address and login.
    AppendSettingsRecord(app.Path() / "wploop.csv",
                         {"alice", "", first.Endpoint(), "一", "題1", "日記", "本文1", "", ""});
    AppendSettingsRecord(app.Path() / "wploop.csv",
                         {"bob", "", second.Endpoint(), "二", "題2", "日記", "本文2", "", ""});
    CommandResult loop = Cli({"--app-dir", app.Path().string(), "post", "--loop"}, {"VELKARIN_PASSWORD="});
    ASSERT_EQ(loop.exitCode, 0) << loop.err;
    ASSERT_EQ(first.Posts().size(), 1u);
    ASSERT_EQ(second.Posts().size(), 1u);
    EXPECT_EQ(first.Posts()[0].title, "題1");
    EXPECT_EQ(second.Posts()[0].title, "題2");

    // No record is used here: --url and --login alone make up the key of the lookup. The post is
    // the second one on the first blog, after the loop's.
    CommandResult single = Cli({"--app-dir", app.Path().string(), "post", "--url", first.Endpoint(), "--login", "alice",
                                "--blog-title", "一", "--title", "単独", "--category", "日記", "--body", "本文"},
                               {"VELKARIN_PASSWORD="});
    ASSERT_EQ(single.exitCode, 0) << single.err;
    ASSERT_EQ(first.Posts().size(), 2u);
    // Another login on the same blog has no password kept: the run stops before the blog is asked.
    CommandResult other =
        Cli({"--app-dir", app.Path().string(), "post", "--url", first.Endpoint(), "--login", "mallory", "--blog-title",
             "一", "--title", "別", "--category", "日記", "--body", "本文"},
            {"VELKARIN_PASSWORD="});
    // A missing password is a failed run and exits 1; the next test has 2 for wrong arguments. The
    // count of posts stays at the two made before.
    EXPECT_EQ(other.exitCode, 1);
    EXPECT_EQ(first.Posts().size(), 2u);
    ExpectNoFileHolds(app.Path(), "first-blog-pass");
    ExpectNoFileHolds(app.Path(), "second-blog-pass");

    // Deleted, the record has no password again.
    CommandResult del = Cli({"secret", "delete", "password", "--url", second.Endpoint(), "--login", "bob"});
    ASSERT_EQ(del.exitCode, 0) << del.err;
    // The first delete took the item away, so the same command now finds nothing and says so with
    // exit code 1 instead of passing as done.
    EXPECT_EQ(Cli({"secret", "delete", "password", "--url", second.Endpoint(), "--login", "bob"}).exitCode, 1);
    // Compared whole: the delete for bob must leave alice's password in place and nothing else.
    EXPECT_EQ(Cli({"secret", "list"}).out, "password\t" + first.Endpoint() + "\talice\n");
}

// Goes through refusals of three kinds: wrong arguments, values that cannot be kept byte for byte,
// and a value that is too long. The keyring is looked at once after all of them, then one good
// value is stored to show that the same command does work.
TEST(KeyringCliTest, WrongArgumentsExitTwoAndStoreNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* value;
    };
    // Apart from the empty value and the lone line end, each row pipes a usable "v", so only its
    // arguments can be the reason for the refusal. The lone line end is refused like the empty
    // value, since a closing line end is not part of a value.
    const Case cases[] = {
        {"unknown name", {"secret", "set", "api_key"}, "v"},
        {"password without its blog", {"secret", "set", "password", "--login", "a"}, "v"},
        {"password without its login", {"secret", "set", "password", "--url", "https://b.example/xmlrpc.php"}, "v"},
        {"password for no address", {"secret", "set", "password", "--url", "b.example", "--login", "a"}, "v"},
        {"a service key with a blog", {"secret", "set", "youtube_api_key", "--url", "https://b.example/"}, "v"},
        {"an empty value", {"secret", "set", "youtube_api_key"}, ""},
        {"only a line end", {"secret", "set", "youtube_api_key"}, "\n"},
        {"no name", {"secret", "set"}, "v"},
        {"no subcommand", {"secret"}, "v"},
        {"the value as an argument", {"secret", "set", "youtube_api_key", "the-value"}, "v"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandResult r = Piped(c.value, c.args);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_FALSE(r.err.empty());
    }
    // A value that would be kept other than it was given is refused, not cut or mended.
    const std::pair<const char*, const char*> bytes[] = {
        {"a NUL inside", "ab\\000cd"}, {"a CR inside", "ab\\rcd"}, {"not UTF-8", "ab\\377cd"}};
    // The doubled backslashes in the table leave a single one for printf: "ab\\000cd" reaches the
    // CLI as five bytes with a NUL in the middle. Octal 377 is the byte 0xFF, which does not occur
    // in any UTF-8 text.
    for (const auto& [name, format] : bytes) {
        SCOPED_TRACE(name);
        CommandResult r = PipedBytes(format, {"secret", "set", "youtube_api_key"});
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_FALSE(r.err.empty());
    }
    // 70 * 1024 is 71680 bytes. That still fits into one environment string on Linux, which may be
    // 128 KiB long, so it is the CLI and not the start of the shell that refuses it.
    CommandResult tooLong = Piped(std::string(70 * 1024, 'k'), {"secret", "set", "youtube_api_key"});
    EXPECT_EQ(tooLong.exitCode, 2) << tooLong.err;
    // One empty listing answers for every refusal above. It has to come before the next step,
    // which stores a value.
    EXPECT_EQ(Cli({"secret", "list"}).out, "");
    // A CR LF line end is no part of the value: it is kept.
    EXPECT_EQ(PipedBytes("crlf-key\\r\\n", {"secret", "set", "youtube_api_key"}).exitCode, 0);
    EXPECT_EQ(SecretTool({"application", "velkarin", "name", "youtube_api_key"}), "crlf-key");
}

TEST(KeyringCliTest, WithoutASecretServiceSetFailsAtOnceAndAPostWithTheEnvironmentWorks) {
    CommandResult set = Piped("v", {"secret", "set", "youtube_api_key"}, kNoSecretService);
    EXPECT_EQ(set.exitCode, 1);
    EXPECT_NE(set.err.find("Secret Service"), std::string::npos) << set.err;
    // A listing without a service fails as well; an empty list with exit code 0 would read as if
    // nothing were stored.
    EXPECT_EQ(Cli({"secret", "list"}, kNoSecretService).exitCode, 1);

    FakeXmlRpcBlog blog{"user", "env-pass"};
    blog.AddCategory("1", "日記");
    TempAppFolder app;
    SendServicesNowhere(app.settings);
    app.settings.sources.youtube_api = YouTubeApi::DataApi;  // a key the keyring would be asked for
    WriteSettingsFile(app, app.settings);
    // The environment is that of kNoSecretService plus the blog's password, so the keyring is
    // needed only for the video service's key, and missing that key must not stop the post.
    CommandResult post =
        Cli({"--app-dir", app.Path().string(), "post", "--url", blog.Endpoint(), "--login", "user", "--blog-title",
             "ブ", "--title", "題", "--category", "日記", "--body", "本文", "--video-keyword", "猫"},
            {"DBUS_SESSION_BUS_ADDRESS=", "XDG_RUNTIME_DIR=", "VELKARIN_PASSWORD=env-pass"});
    ASSERT_EQ(post.exitCode, 0) << post.err;
    EXPECT_EQ(blog.Posts().size(), 1u);
    // One warning says why the keyring was not asked.
    const std::string warning = "キーリング（Secret Service）を使えない";
    // The second search starts one byte after the first hit and must find nothing. Had the first
    // search failed, at + 1 would wrap round to 0 and search the text from its start again, which
    // does no harm.
    const auto at = post.err.find(warning);
    EXPECT_NE(at, std::string::npos) << post.err;
    EXPECT_EQ(post.err.find(warning, at + 1), std::string::npos) << post.err;
}

// Moving the secrets has two halves that must both hold: the values are readable in the keyring,
// and the file has lost them but nothing else. The file is therefore read in three ways: as bytes,
// as plain settings, and as the settings a run gets.
TEST(KeyringTest, FileSecretsMoveToTheKeyringAndTheFileIsBlanked) {
    TempAppFolder app;
    Settings s;
    s.sources.youtube_api = YouTubeApi::DataApi;
    // Both secrets end in the same words, so the one search of the file's text further down finds
    // either of them.
    s.sources.youtube_api_key = "AIza-from-the-file";
    s.sources.amazon_client_secret = "amzn-from-the-file";
    s.http.timeout_s = 7;
    const fs::path file = app.Path() / "velkarin.toml";
    SaveSettings(file, s);

    const std::vector<std::string> moved = MoveFileSecretsToKeyring(file);
    // The order is compared too: the Amazon name comes first although it was set second.
    EXPECT_EQ(moved, (std::vector<std::string>{"amazon_client_secret", "youtube_api_key"}));
    // A service key belongs to no blog, so address and login stay empty in its key. This lookup
    // runs inside the test process, the next one through another client.
    EXPECT_EQ(KeyringLookup({"youtube_api_key", {}, {}}), std::optional<std::string>("AIza-from-the-file"));
    EXPECT_EQ(SecretTool({"application", "velkarin", "name", "amazon_client_secret"}), "amzn-from-the-file");
    const std::string text = ReadFileBytes(file);
    EXPECT_EQ(text.find("from-the-file"), std::string::npos) << text;
    // ReadSettingsFile shows what the file itself still says. LoadSettings, used below, also fills
    // in the key from the keyring.
    const Settings after = ReadSettingsFile(file);
    EXPECT_EQ(after.http.timeout_s, 7);  // the rest of the file stays
    EXPECT_EQ(after.sources.youtube_api, YouTubeApi::DataApi);
    // A run takes the moved key from the keyring; nothing left to move.
    EXPECT_EQ(LoadSettings(file).sources.youtube_api_key, "AIza-from-the-file");
    // A second move finds no secret in the file and returns no names, so repeating it changes
    // nothing.
    EXPECT_TRUE(MoveFileSecretsToKeyring(file).empty());
}

}  // namespace
}  // namespace velkarin::test

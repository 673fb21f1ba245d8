// A keyring that does not answer, or cannot give a password, never holds a run and never lets an
// empty password out. The silent bus is a Unix socket that takes connections and never writes;
// the locked and stopped keyrings are this test's own GNOME Keyring (keyring_session.sh).
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fakes/fake_xmlrpc_blog.h"
#include "keyring/keyring.h"
#include "platform/cancel.h"
#include "platform/error.h"
#include "platform/settings_records.h"
#include "support/test_support.h"

namespace velkarin::test {
namespace {

// Every command talks to this test's private Secret Service: it is given the session's bus.
CommandResult SessionCommand(const std::vector<std::string>& argv, std::vector<std::string> env = {}) {
    // A test that wants another bus passes its own entry, which follows this one in the list and
    // has to take effect over it.
    env.insert(env.begin(), Inherited("DBUS_SESSION_BUS_ADDRESS"));
    return RunCommand(argv, env);
}

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The bound a run must end within when the keyring is silent: a few deadlines, never a minute.
constexpr auto kSilentRunLimit = std::chrono::seconds(15);

// A session bus that accepts every connection (the kernel's backlog does it) and never answers.
class SilentBus {
public:
    // The socket listens but accept is never called. The kernel completes up to 64 waiting
    // connections by itself, so a client connects at once, sends its greeting and then waits for a
    // reply that nobody writes. A missing socket would be refused immediately and would not test
    // the deadline.
    SilentBus() {
        path_ = folder_.Path() / "bus";
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd_, 64) != 0)
            throw std::runtime_error("no silent bus");
    }
    ~SilentBus() { ::close(fd_); }
    // The form in which D-Bus clients expect the address of a Unix socket.
    std::string Address() const { return "unix:path=" + path_.string(); }

private:
    // Holds the socket's file, so it must live as long as the bus. The destructor's body closes
    // fd_ before the folder is destroyed.
    TempAppFolder folder_;
    fs::path path_;
    int fd_ = -1;
};

CommandResult Cli(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    std::vector<std::string> argv = {VELKARIN_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    return SessionCommand(argv, env);
}

// The CLI's path becomes $0 of the script and args become "$@". The value goes through a variable
// and the pipe, so it never stands on a command line.
CommandResult StoreWithCli(const std::string& value, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/bin/sh", "-c", "printf %s \"$SECRET_VALUE\" | \"$0\" \"$@\"", VELKARIN_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    return SessionCommand(argv, {"SECRET_VALUE=" + value});
}

// Gives no password among the arguments: each test decides through the environment and the keyring
// where one can come from.
std::vector<std::string> PostArgs(const TempAppFolder& app, const std::string& url, const std::string& login) {
    return {"--app-dir", app.Path().string(), "post", "--url",      url,    "--login", login, "--blog-title",
            "ブ",        "--title",           "題",   "--category", "日記", "--body",  "本文"};
}

// Locks this session's keyring, as the desktop does after a while or at the screen lock.
void LockDefaultKeyring() {
    GError* error = nullptr;
    // The ASSERT macros return from this function only, which is why it must be void. The calling
    // test goes on after a failure here, though it is marked as failed.
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    ASSERT_TRUE(service) << error->message;
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    // libsecret gives null without an error when no collection has the alias, so the message must
    // not read error unchecked.
    ASSERT_TRUE(collection) << (error ? error->message : "no default collection");
    GList* objects = g_list_append(nullptr, collection);
    secret_service_lock_sync(service, objects, nullptr, nullptr, &error);
    // Frees the list's nodes only; the reference to the collection is still held and is given back
    // at the end.
    g_list_free(objects);
    ASSERT_FALSE(error) << error->message;
    EXPECT_TRUE(secret_collection_get_locked(collection));
    g_object_unref(collection);
    g_object_unref(service);
}

// The pid of the process that owns the Secret Service on this session's bus.
pid_t SecretServicePid() {
    // The question goes to the bus daemon, which knows the process behind each name, and not to
    // the keyring itself.
    const std::string out =
        SessionCommand({"/usr/bin/dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                        "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                        "string:org.freedesktop.secrets"})
            .out;
    // The reply holds the pid as "uint32 4242"; skipping the seven characters of "uint32 " leaves
    // the digits, and stol stops after them. Without an owner there is no such text, and the
    // result is -1.
    const auto at = out.find("uint32 ");
    return at == std::string::npos ? -1 : static_cast<pid_t>(std::stol(out.substr(at + 7)));
}

// Runs the CLI three ways against a bus that never answers: a post that needs the keyring for its
// password, a post that has its password, and the commands that work on the keyring itself. Only
// the second may succeed.
TEST(KeyringDeadlineTest, ASilentSessionBusEndsARunWithinTheLimitNamingTheKeyringAndPostingNothing) {
    SilentBus bus;
    FakeXmlRpcBlog blog{"user", "secret"};
    blog.AddCategory("1", "日記");
    TempAppFolder app;
    SendServicesNowhere(app.settings);
    app.settings.sources.youtube_api = YouTubeApi::DataApi;  // the settings ask the keyring first
    WriteSettingsFile(app, app.settings);
    // The empty VELKARIN_PASSWORD counts as none given, so the blog's password has to be asked of
    // the silent keyring.
    const std::vector<std::string> env = {"DBUS_SESSION_BUS_ADDRESS=" + bus.Address(), "VELKARIN_PASSWORD="};

    const auto start = Clock::now();
    CommandResult post = Cli(PostArgs(app, blog.Endpoint(), "user"), env);
    EXPECT_LT(Clock::now() - start, kSilentRunLimit);
    EXPECT_EQ(post.exitCode, 1) << post.err;
    EXPECT_NE(post.err.find("キーリングが応答しません"), std::string::npos) << post.err;
    // No request at all is a stronger check than no post: the run must stop before it logs in or
    // asks for categories.
    EXPECT_TRUE(blog.Requests().empty());
    EXPECT_TRUE(blog.Posts().empty());

    // A password given keeps the run off the keyring for the blog; the service key's lookup says
    // it went unanswered and the post goes out.
    CommandResult given = Cli(PostArgs(app, blog.Endpoint(), "user"),
                              {"DBUS_SESSION_BUS_ADDRESS=" + bus.Address(), "VELKARIN_PASSWORD=secret"});
    // The unanswered lookup of the video service's key is only reported. The blog's password was
    // given, so exit code 0 and the message on standard error go together here.
    EXPECT_EQ(given.exitCode, 0) << given.err;
    EXPECT_NE(given.err.find("キーリングが応答しません"), std::string::npos) << given.err;
    EXPECT_EQ(blog.Posts().size(), 1u);

    // These commands have no other source to fall back on, so silence is a failure for both,
    // within the same limit as a post.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"secret", "list"},
                                                 std::vector<std::string>{"secret", "delete", "youtube_api_key"}}) {
        SCOPED_TRACE(args[1]);
        const auto began = Clock::now();
        CommandResult r = Cli(args, env);
        EXPECT_LT(Clock::now() - began, kSilentRunLimit);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("キーリングが応答しません"), std::string::npos) << r.err;
    }
}

// Calls the keyring code directly, without the CLI, so that the kind of failure and the time of a
// single call can be checked. The first call is left to run into its deadline, the last one is
// cancelled early.
TEST(KeyringDeadlineTest, InProcessEachCallEndsAtItsDeadlineOrAtTheRunsCancel) {
    SilentBus bus;
    // The lookup runs in this process, so the bus must be set in its own environment; an entry for
    // a child process would not reach it.
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.Address());
    const KeyringKey key{kKeyringPasswordName, "https://b.example/xmlrpc.php", "alice"};

    auto start = Clock::now();
    try {
        KeyringLookup(key);
        ADD_FAILURE() << "a silent bus gave an answer";
    } catch (const Cancelled&) {
        // Caught on its own, so that a cancel nobody asked for is not mistaken for the timeout
        // expected below.
        ADD_FAILURE() << "nobody cancelled";
    } catch (const VelkarinError& e) {
        EXPECT_EQ(e.failure(), Failure::TimedOut);
        EXPECT_NE(std::string(e.what()).find("キーリングが応答しません"), std::string::npos) << e.what();
    }
    // The lower bound shows that the call really waited and did not fail on connecting; the upper
    // one leaves two further deadlines of room for a slow machine.
    EXPECT_GE(Clock::now() - start, kKeyringCallTimeout);
    EXPECT_LT(Clock::now() - start, 3 * kKeyringCallTimeout);
    // Silence is not absence: the reason says the keyring did not answer.
    const auto why = KeyringUnavailable();
    ASSERT_TRUE(why);
    EXPECT_NE(why->find("キーリングが応答しません"), std::string::npos) << *why;

    // The run's cancel ends the wait before the deadline.
    CancelToken cancel;
    // The pause of 200 ms lets the lookup begin first, so the cancel meets a wait already under
    // way.
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancel.Cancel();
    });
    start = Clock::now();
    EXPECT_THROW(KeyringLookup(key, {true, &cancel}), Cancelled);
    // The thread holds a reference to cancel and must have ended before that goes out of scope.
    canceller.join();
    // The time includes the 200 ms before the cancel. Staying below one deadline shows that the
    // token ended the wait, not the timeout.
    EXPECT_LT(Clock::now() - start, kKeyringCallTimeout);
}

// One blog's password is stored under the record's exact address, the other's under the same
// address with a "/" added. Addresses are compared as they are written, so only the first record
// finds its password.
TEST(KeyringDeadlineTest, APasswordTheKeyringCannotGiveStopsItsRecordBeforeAnythingIsSent) {
    FakeXmlRpcBlog first{"alice", "first-pass"};
    FakeXmlRpcBlog second{"bob", "second-pass"};
    first.AddCategory("1", "日記");
    second.AddCategory("1", "日記");
    ASSERT_EQ(StoreWithCli("first-pass", {"secret", "set", "password", "--url", first.Endpoint(), "--login", "alice"})
                  .exitCode,
              0);
    // Kept under an address one byte different from the record's.
    ASSERT_EQ(
        StoreWithCli("second-pass", {"secret", "set", "password", "--url", second.Endpoint() + "/", "--login", "bob"})
            .exitCode,
        0);
    TempAppFolder app;
    SendServicesNowhere(app.settings);
    WriteSettingsFile(app, app.settings);
    AppendSettingsRecord(app.Path() / "wploop.csv",
                         {"alice", "", first.Endpoint(), "一", "題1", "日記", "本文", "", ""});
    AppendSettingsRecord(app.Path() / "wploop.csv",
                         {"bob", "", second.Endpoint(), "二", "題2", "日記", "本文", "", ""});

    CommandResult loop = Cli({"--app-dir", app.Path().string(), "post", "--loop"}, {"VELKARIN_PASSWORD="});
    // The first record is posted and stays posted; the second one's missing password still makes
    // the whole run exit with 1.
    EXPECT_EQ(loop.exitCode, 1) << loop.err;
    EXPECT_EQ(first.Posts().size(), 1u);
    EXPECT_TRUE(second.Requests().empty());
    // Built from the record's own address, without the added "/": the message names what was
    // looked for, not the near match that is stored.
    const std::string missing =
        "キーリングに " + second.Endpoint() + "（bob）のパスワードがありません（鍵がかかっているかもしれません）";
    EXPECT_NE(loop.err.find(missing), std::string::npos) << loop.err;
    // Tells the user which record of the loop failed, by its place in the file: the second.
    EXPECT_NE(loop.err.find("2 件目"), std::string::npos) << loop.err;

    // A single post the same; the blog is never asked with an empty password.
    CommandResult single = Cli(PostArgs(app, second.Endpoint(), "bob"), {"VELKARIN_PASSWORD="});
    EXPECT_EQ(single.exitCode, 1) << single.err;
    EXPECT_NE(single.err.find(missing), std::string::npos) << single.err;
    EXPECT_TRUE(second.Requests().empty());
    // Listing categories changes nothing on the blog but needs a login too, so it has to stop at
    // the same point.
    CommandResult categories =
        Cli({"--app-dir", app.Path().string(), "categories", "--url", second.Endpoint(), "--login", "bob"},
            {"VELKARIN_PASSWORD="});
    EXPECT_NE(categories.exitCode, 0);
    EXPECT_NE(categories.err.find(missing), std::string::npos) << categories.err;
    EXPECT_TRUE(second.Requests().empty());
}

// Both cases end with exit code 1 and no post, for different reasons: with passwords kept in the
// keyring the run stops by itself, otherwise the blog is asked with the empty password. Only the
// blog's record of requests tells the two apart.
TEST(KeyringDeadlineTest, WithoutASecretServiceAnEmptyPasswordIsSentOnlyWhenPasswordsAreNotKeptInTheKeyring) {
    struct Case {
        const char* name;
        bool passwordsInKeyring;
        bool blogAsked;
    };
    for (const Case& c :
         {Case{"kept in the keyring: stopped", true, false}, Case{"not kept there: as given", false, true}}) {
        SCOPED_TRACE(c.name);
        FakeXmlRpcBlog blog{"alice", "pass"};
        blog.AddCategory("1", "日記");
        TempAppFolder app;
        SendServicesNowhere(app.settings);
        app.settings.security.passwords_in_keyring = c.passwordsInKeyring;
        WriteSettingsFile(app, app.settings);
        CommandResult post = Cli(PostArgs(app, blog.Endpoint(), "alice"),
                                 {"DBUS_SESSION_BUS_ADDRESS=", "XDG_RUNTIME_DIR=", "VELKARIN_PASSWORD="});
        EXPECT_EQ(post.exitCode, 1) << post.err;
        EXPECT_NE(post.err.find("キーリング（Secret Service）を使えません"), std::string::npos) << post.err;
        // The blog must have been asked in exactly the case that says so; a request in the first
        // case fails the test just as a missing one in the second does.
        EXPECT_EQ(!blog.Requests().empty(), c.blogAsked) << post.err;
        EXPECT_TRUE(blog.Posts().empty());
    }
}

TEST(KeyringDeadlineTest, ALockedKeyringIsReportedAndTheCommandLineNeverPrompts) {
    FakeXmlRpcBlog blog{"alice", "kept-pass"};
    blog.AddCategory("1", "日記");
    ASSERT_EQ(
        StoreWithCli("kept-pass", {"secret", "set", "password", "--url", blog.Endpoint(), "--login", "alice"}).exitCode,
        0);
    // Locked only after the password is stored, since storing into a locked keyring fails, as the
    // second command below shows.
    LockDefaultKeyring();
    TempAppFolder app;
    SendServicesNowhere(app.settings);
    WriteSettingsFile(app, app.settings);

    // One clock covers the post and the store that follow, so the limit holds for both together.
    const auto start = Clock::now();
    CommandResult post = Cli(PostArgs(app, blog.Endpoint(), "alice"), {"VELKARIN_PASSWORD="});
    EXPECT_EQ(post.exitCode, 1) << post.err;
    // The message is the one for an absent password, with the lock named as a possible cause: the
    // run does not claim to know which of the two it met.
    EXPECT_NE(post.err.find("キーリングに " + blog.Endpoint() +
                            "（alice）のパスワードがありません（鍵がかかっているかもしれません）"),
              std::string::npos)
        << post.err;
    EXPECT_TRUE(blog.Requests().empty());
    // Storing does name the lock outright, where the post above could only suspect it.
    CommandResult set = StoreWithCli("v", {"secret", "set", "youtube_api_key"});
    EXPECT_EQ(set.exitCode, 1);
    EXPECT_NE(set.err.find("鍵がかかっています"), std::string::npos) << set.err;
    // No prompt was waited for: a prompt nobody answers would hold either for far longer.
    EXPECT_LT(Clock::now() - start, kSilentRunLimit);
    // The listing reads no secret and works while locked.
    CommandResult list = Cli({"secret", "list"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    // The address is an attribute of the item. The Secret Service lets clients read attributes
    // while the secret itself stays locked.
    EXPECT_NE(list.out.find(blog.Endpoint()), std::string::npos) << list.out;
}

TEST(KeyringDeadlineTest, AStoppedKeyringDaemonEndsTheRunAtTheDeadlineNotWithAnEmptyPassword) {
    FakeXmlRpcBlog blog{"alice", "kept-pass"};
    blog.AddCategory("1", "日記");
    ASSERT_EQ(
        StoreWithCli("kept-pass", {"secret", "set", "password", "--url", blog.Endpoint(), "--login", "alice"}).exitCode,
        0);
    const pid_t daemon = SecretServicePid();
    // Must hold before any signal is sent: kill with -1 would reach every process this user may
    // signal, and with 0 the test's own process group.
    ASSERT_GT(daemon, 0);
    TempAppFolder app;
    SendServicesNowhere(app.settings);
    WriteSettingsFile(app, app.settings);

    // A stopped process keeps its connection and its name on the bus, so calls still reach it and
    // stay unanswered. Killing it would free the name and give a different failure.
    ASSERT_EQ(::kill(daemon, SIGSTOP), 0);
    const auto start = Clock::now();
    CommandResult post = Cli(PostArgs(app, blog.Endpoint(), "alice"), {"VELKARIN_PASSWORD="});
    // Taken before the daemon goes on, and no check that could leave the test stands between the
    // stop and SIGCONT; otherwise the daemon would stay stopped.
    const auto took = Clock::now() - start;
    ::kill(daemon, SIGCONT);
    EXPECT_LT(took, kSilentRunLimit);
    EXPECT_EQ(post.exitCode, 1) << post.err;
    EXPECT_NE(post.err.find("キーリングが応答しません"), std::string::npos) << post.err;
    EXPECT_TRUE(blog.Requests().empty());

    // Going again, the same run posts with the kept password.
    CommandResult again = Cli(PostArgs(app, blog.Endpoint(), "alice"), {"VELKARIN_PASSWORD="});
    // The stored password outlived the pause, and the timeout left nothing behind that blocks a
    // later run. One post in all confirms that the first run sent none.
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(blog.Posts().size(), 1u);
}

}  // namespace
}  // namespace velkarin::test

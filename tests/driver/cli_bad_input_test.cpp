// velkarin-cli under a careless hand: argument errors, files that are not files, odd settings and
// two runs on one folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <future>
#include <sstream>

#include "driver/post_history.h"
#include "fakes/fake_xmlrpc_blog.h"
#include "platform/text.h"
#include "platform/work_files.h"
#include "support/test_support.h"

namespace velkarin {
namespace {

namespace fs = std::filesystem;

// Runs the built velkarin-cli as a child process on a temporary folder, against a fake XML-RPC
// blog that lives in the test process. A test judges a run by what the child leaves behind: its
// exit code, its output, the requests the blog saw and the files in the folder. Exit 2 means the
// arguments were refused, exit 1 that a run with well-formed arguments failed. The child sees
// settings only through the file, so a test that changes app.settings has to write the file again
// before its next run. The window program's test at the end stands apart and uses no blog.
class CliBadInputTest : public ::testing::Test {
protected:
    test::TempAppFolder app;
    test::FakeXmlRpcBlog blog{"admin", "pw"};

    void SetUp() override {
        blog.AddCategory("1", "日記");
        // This changes the settings in memory only; the write after it is what carries them to the
        // child, so the two must stay in this order.
        test::SendServicesNowhere(app.settings);
        test::WriteSettingsFile(app, app.settings);
    }

    // Gives a complete post command except for the body, so that each test adds its own source for
    // it. Post({}) is therefore itself a case: the missing body must be refused.
    std::vector<std::string> Post(std::vector<std::string> extra) const {
        std::vector<std::string> args = {"post",         "--url", blog.Endpoint(), "--login", "admin", "--title", "題",
                                         "--blog-title", "B",     "--category",    "日記"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    // The program and its folder go in front of the subcommand. The default environment carries
    // the right password; a test that passes its own list replaces that default.
    test::CommandResult Cli(std::vector<std::string> args, std::vector<std::string> env = {"VELKARIN_PASSWORD=pw"}) {
        args.insert(args.begin(), {VELKARIN_CLI, "--app-dir", app.Path().string()});
        return test::RunCommand(args, env);
    }
};

TEST_F(CliBadInputTest, EveryArgumentErrorExitsTwoBeforeAnythingIsFetched) {
    struct Case {
        std::vector<std::string> args;
        std::string message;  // part of stderr
    } cases[] = {
        {{"post", "--no-such-option"}, "--no-such-option"},
        {{}, "subcommand"},
        {{"nonsense"}, "subcommand"},
        {{"categories", "--url"}, "--url"},
        {{"categories", "--login", "admin"}, "--url"},
        {Post({"--body", "x", "--body-file", "f"}), "excludes"},
        {Post({"--body", "x", "--count", "abc"}), "--count"},
        {Post({"--body", "x", "--count", "99999"}), "--count"},
        {Post({"--body", "x", "--count=-3"}), "--count"},
        {Post({"--body", "x", "--count", "40000"}), "--count"},
        {Post({"--body", "x", "--count", "3abc"}), "--count"},
        {Post({"--body", "x", "--count", "３"}), "--count"},
        {{"post", "--url", "http://127.0.0.1:9/xmlrpc.php", "--login", "a", "--title", "t", "--blog-title", "b",
          "--category", "", "--body", "x"},
         "カテゴリーが選ばれていません"},
        {{"post", "--url", "ftp://example.com/", "--login", "a", "--title", "t", "--blog-title", "b", "--category", "c",
          "--body", "x"},
         "--url"},
        {{"post", "--url", "example.com/xmlrpc.php", "--login", "a", "--title", "t", "--blog-title", "b", "--category",
          "c", "--body", "x"},
         "--url"},
        {{"categories", "--url", "http://", "--login", "a"}, "--url"},
        {Post({}), "--body"},
    };
    for (const auto& c : cases) {
        auto r = Cli(c.args);
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        EXPECT_EQ(r.exitCode, 2) << line << "\n" << r.err;
        // The message must name the offending option or reason, so a case cannot pass by being
        // refused for something else.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << line << "\n" << r.err;
    }
    // The cases built with Post carry the fake blog's real address, so one that slipped past the
    // argument check would show up here as a request.
    EXPECT_TRUE(blog.Requests().empty());

    for (const char* flag : {"--help", "--version"}) {
        auto r = Cli({flag});
        EXPECT_EQ(r.exitCode, 0) << flag << r.err;
        EXPECT_FALSE(r.out.empty()) << flag;
    }
    // These two runs do post, so they have to come after the check that the blog saw no request.
    // The second holds the accepted edge: 32767 passes, even with spaces round it, while 40000
    // above is refused.
    EXPECT_EQ(Cli(Post({"--body", "x", "--count", "3"})).exitCode, 0);
    EXPECT_EQ(Cli(Post({"--body", "x", "--count", " 32767 "})).exitCode, 0);
}

TEST_F(CliBadInputTest, InputFilesThatAreNotReadableFilesAreRefusedByName) {
    const fs::path dir = app.Path() / "a-folder";
    fs::create_directory(dir);
    const fs::path body = app.Path() / "body.txt";
    // The unnamed stream closes at the end of the statement, so the text is on disk before a child
    // reads it.
    std::ofstream(body) << "本文";
    struct Case {
        std::vector<std::string> extra;
        std::string named;
    } cases[] = {
        {{"--body-file", dir.string()}, dir.string()},
        {{"--body-file", "/dev/zero"}, "/dev/zero"},
        {{"--body-file", (app.Path() / "missing.txt").string()}, (app.Path() / "missing.txt").string()},
        {{"--body-file", body.string(), "--password-file", dir.string()}, dir.string()},
    };
    // The arguments are well formed here, so the exit code is 1 and not 2. /dev/zero never ends,
    // so a program that read it to the end would hang. The last case has a good body file, so the
    // name in the message must be the password file's.
    for (const auto& c : cases) {
        auto r = Cli(Post(c.extra));
        EXPECT_EQ(r.exitCode, 1) << c.named << "\n" << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("投稿が完了しました"), std::string::npos);
    }
    // A body larger than the largest answer accepted is refused, not read into memory.
    app.settings.http.max_response_bytes = 1000;
    // The child takes the limit from the file, so the changed value has to be written out first.
    test::WriteSettingsFile(app, app.settings);
    // One byte over the limit of 1000.
    std::ofstream(body, std::ios::trunc) << std::string(1001, 'x');
    auto big = Cli(Post({"--body-file", body.string()}));
    EXPECT_EQ(big.exitCode, 1);
    EXPECT_NE(big.err.find("ファイルが大きすぎます: " + body.string()), std::string::npos) << big.err;

    // A loop list that is a folder is an error, never an empty run reported as done.
    fs::create_directory(app.Path() / "wploop.csv");
    auto loop = Cli({"post", "--loop"});
    EXPECT_EQ(loop.exitCode, 1) << loop.err;
    EXPECT_NE(loop.err.find((app.Path() / "wploop.csv").string()), std::string::npos) << loop.err;
    EXPECT_TRUE(blog.Posts().empty());
}

TEST_F(CliBadInputTest, APasswordFilesByteOrderMarkAndLineEndAreNotPartOfThePassword) {
    for (const std::string& content : {std::string("\xEF\xBB\xBFpw\r\n"), std::string("pw\r"), std::string("pw")}) {
        // Binary mode keeps the mark and the line end byte for byte, and truncation removes the
        // round before.
        std::ofstream(app.Path() / "pass.txt", std::ios::binary | std::ios::trunc) << content;
        // The empty variable replaces the fixture's default password, so a login that works can
        // only have used the file.
        auto r = Cli({"categories", "--url", blog.Endpoint(), "--login", "admin", "--password-file",
                      (app.Path() / "pass.txt").string()},
                     {"VELKARIN_PASSWORD="});
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
}

TEST_F(CliBadInputTest, SettingsOutOfRangeStopTheRunAndUnknownKeysAreWarnedAbout) {
    // Appending keeps the valid settings from SetUp, so the unknown table is the only thing to
    // warn about and the run still succeeds.
    std::ofstream(app.Path() / "velkarin.toml", std::ios::app) << "\n[http2]\nx = 1\n";
    auto warned = Cli({"categories", "--url", blog.Endpoint(), "--login", "admin"});
    EXPECT_EQ(warned.exitCode, 0) << warned.err;
    EXPECT_NE(warned.err.find("警告: 設定ファイルに知らない項目があります（無視します）"), std::string::npos)
        << warned.err;
    EXPECT_NE(warned.err.find("[http2]"), std::string::npos) << warned.err;

    app.settings.http.timeout_s = 0;
    test::WriteSettingsFile(app, app.settings);
    auto bad = Cli({"categories", "--url", blog.Endpoint(), "--login", "admin"});
    EXPECT_EQ(bad.exitCode, 1);
    // The message gives the table, the key and the value found, so the user can find the line to
    // change.
    EXPECT_NE(bad.err.find("[http] timeout_s = 0"), std::string::npos) << bad.err;
}

TEST_F(CliBadInputTest, ConcurrentRunsOnOneFolderTakeTurnsOrSayTheFolderIsBusy) {
    // With two categories, a list that was cut short or written twice differs from the expected
    // two lines.
    blog.AddCategory("2", "旅");
    std::vector<std::future<test::CommandResult>> runs;
    for (int i = 0; i < 6; ++i) {
        // The async policy gives each run its own thread. A deferred one would start only at
        // get(), and the runs would never overlap.
        runs.push_back(std::async(std::launch::async, [this] {
            return Cli({"categories", "--url", blog.Endpoint(), "--login", "admin"});
        }));
    }
    int done = 0;
    for (auto& f : runs) {
        auto r = f.get();
        // Which runs get the folder depends on timing, so either answer is accepted for each, but
        // nothing in between: the full list, or exit 1 with the busy message.
        if (r.exitCode == 0) {
            ++done;
            EXPECT_EQ(r.out, "日記\n旅\n");
        } else {
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_NE(r.err.find("別の実行がアプリケーションフォルダを使っています"), std::string::npos) << r.err;
        }
    }
    // Without this, six runs that all gave up would pass.
    EXPECT_GE(done, 1);
    EXPECT_EQ(app.ReadLines("catelist.txt"), (std::vector<std::string>{"日記", "旅"}));
    // Only the settings, the list and the lock may remain; a leftover temporary file fails here by
    // name.
    for (const auto& e : fs::directory_iterator(app.Path())) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name == "velkarin.toml" || name == "catelist.txt" || name == "velkarin.lock") << name;
    }
}

// A blog's fault text is quoted on one line of the message, its control characters shown, and
// cut short: it cannot print a line that reads like the program's own, drive the terminal, or
// put megabytes into the message and the history.
TEST_F(CliBadInputTest, AFaultTextIsOneShortVisibleLineOfTheMessageAndTheHistory) {
    // The second case splits its literal after \x9B because the digits that follow would otherwise
    // be read as part of the same hex escape. The third expects a run of A's 30 short of the
    // quoting limit, which leaves room for how the cut is made.
    struct Case {
        const char* name;
        std::string fault;
        std::string shown;  // how the message quotes it
    } cases[] = {
        {"line feeds", "x\n投稿が完了しました！\n記事 ID: 77", "x\\x0A投稿が完了しました！\\x0A記事 ID: 77"},
        {"terminal controls",
         "\x1B[2J\xC2\x9B"
         "31m赤\xC2\x85次",
         "\\x1B[2J\\u009B31m赤\\u0085次"},
        {"four megabytes", std::string(4 << 20, 'A'), std::string(kQuotedServerTextChars - 30, 'A')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        blog.faultFor["metaWeblog.newPost"] = c.fault;
        auto r = Cli(Post({"--body", "本文"}));
        EXPECT_NE(r.exitCode, 0);
        std::string error;
        // Both streams are read together, so a forged line is caught whichever one it reaches. A
        // line counts as forged only when it starts with the program's own words; quoted further
        // along, they are harmless.
        std::istringstream lines(r.out + r.err);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_NE(line.rfind("投稿が完了しました", 0), 0u) << line;
            EXPECT_NE(line.rfind("記事 ID", 0), 0u) << line;
            if (line.rfind("エラー: ", 0) == 0) error = line;
        }
        EXPECT_NE(error.find(c.shown), std::string::npos) << error.substr(0, 600);
        // Twice the limit leaves room for the program's own words round the quotation, yet is far
        // below the four megabytes sent.
        EXPECT_LT(Utf8Length(error), 2 * kQuotedServerTextChars);
        EXPECT_EQ(r.err.find_first_of("\x1B"), std::string::npos);
        EXPECT_EQ(r.err.find("\xC2\x9B"), std::string::npos);

        auto history = PostHistory::OpenForReading(app.Path() / work_files::kPostHistory);
        ASSERT_TRUE(history.has_value());
        // Each round's run adds its own row, so the newest one belongs to this case.
        const std::string stored = history->Newest(1).at(0).error;
        EXPECT_NE(stored.find(c.shown), std::string::npos) << stored.substr(0, 600);
        EXPECT_LT(Utf8Length(stored), 2 * kQuotedServerTextChars);
    }
}

#ifdef VELKARIN_WINDOW
TEST(WindowProgramTest, WithoutADisplayItAnswersHelpAndVersionAndOtherwiseSaysSo) {
    // The platform variable is blanked too, so that a Qt platform set in the surrounding
    // environment does not stand in for the missing display.
    const std::vector<std::string> noDisplay = {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="};
    auto help = test::RunCommand({VELKARIN_WINDOW, "--help"}, noDisplay);
    EXPECT_EQ(help.exitCode, 0) << help.err;
    EXPECT_NE(help.out.find("--app-dir"), std::string::npos) << help.out;
    auto version = test::RunCommand({VELKARIN_WINDOW, "--version"}, noDisplay);
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_NE(version.out.find("Velkarin"), std::string::npos) << version.out;
    auto run = test::RunCommand({VELKARIN_WINDOW}, noDisplay);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("no display"), std::string::npos) << run.err;
    // A display that is named but not there is the same answer, not Qt's abort.
    auto absent = test::RunCommand({VELKARIN_WINDOW}, {"DISPLAY=:97", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="});
    EXPECT_EQ(absent.exitCode, 1) << absent.err;
    EXPECT_NE(absent.err.find("no display here"), std::string::npos) << absent.err;
    // So is a Wayland display that no compositor answers: an exit with the reason, not Qt's abort.
    test::TempAppFolder runtime;
    // A Wayland client looks for its socket by name in XDG_RUNTIME_DIR. A fresh empty folder there
    // makes sure that none exists, whatever the machine is running.
    auto noCompositor =
        test::RunCommand({VELKARIN_WINDOW}, {"DISPLAY=", "WAYLAND_DISPLAY=wayland-velkarin-none",
                                             "XDG_RUNTIME_DIR=" + runtime.Path().string(), "QT_QPA_PLATFORM="});
    EXPECT_EQ(noCompositor.exitCode, 1) << noCompositor.err;
    EXPECT_NE(noCompositor.err.find("no display here"), std::string::npos) << noCompositor.err;
}
#endif

}  // namespace
}  // namespace velkarin

// Inputs a careful user can still get wrong: files that are not files, settings out of range or
// misspelt, and two runs on one application folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/app_folder.h"
#include "platform/error.h"
#include "platform/settings.h"
#include "platform/text_file.h"
#include "support/test_support.h"

namespace velkarin {
namespace {

namespace fs = std::filesystem;

// Runs f and returns the message of the VelkarinError it throws, or an empty string if it throws
// nothing. Any other exception passes through and fails the test, so an empty result means that f
// ran to its end.
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const VelkarinError& e) {
        return e.what();
    }
    return {};
}

// The kind of file has to be checked before its content is read: /dev/zero never ends, and a
// folder has no bytes to give. The limit is inclusive: the file of 1000 bytes is read with a limit
// of 1000 and refused with 999.
TEST(InputLimitsTest, ReadingRefusesWhatIsNotARegularFileAndCapsTheSize) {
    test::TempAppFolder app;
    const fs::path dir = app.Path() / "a-folder";
    fs::create_directory(dir);
    const fs::path fifo = app.Path() / "a-pipe";
    // No one writes to this pipe, so an ordinary blocking open for reading would wait forever. The
    // refusal has to come without that wait, or the test hangs.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path big = app.Path() / "big.txt";
    // The unnamed stream closes at the end of the statement, so all 1000 bytes are in the file
    // before the cases run.
    std::ofstream(big) << std::string(1000, 'x');
    struct Case {
        fs::path path;
        std::size_t limit;
        std::string expected;  // part of the message; empty: read fine
    } cases[] = {
        {dir, kMaxFileBytes, "通常のファイルではありません: " + dir.string()},
        {"/dev/zero", kMaxFileBytes, "通常のファイルではありません: /dev/zero"},
        {fifo, kMaxFileBytes, "通常のファイルではありません: " + fifo.string()},
        {app.Path() / "missing.txt", kMaxFileBytes, "ファイルを開けません: " + (app.Path() / "missing.txt").string()},
        {big, 999, "ファイルが大きすぎます: " + big.string()},
        {big, 1000, ""},
    };
    for (const auto& c : cases) {
        std::string read;
        const std::string error = ErrorOf([&] { read = ReadFileBytes(c.path, c.limit); });
        if (c.expected.empty()) {
            EXPECT_EQ(error, "") << c.path;
            EXPECT_EQ(read.size(), 1000u);
        } else {
            EXPECT_NE(error.find(c.expected), std::string::npos) << c.path << ": " << error;
        }
    }
    // A list file that is a folder is an error, not an empty list.
    EXPECT_THROW(ReadTextLines(dir), VelkarinError);
}

// Six threads replace the same file 40 times each, 240 writes in all. If they shared one temporary
// name, one thread could rename or overwrite another's half-written file.
TEST(InputLimitsTest, ConcurrentReplacesOfOneFileNeverFailAndLeaveNoTemporaryFiles) {
    test::TempAppFolder app;
    const fs::path target = app.Path() / "xxx.txt";
    std::vector<std::thread> writers;
    // Several threads may add to this at once, so it is atomic.
    std::atomic<int> failures{0};
    for (int w = 0; w < 6; ++w) {
        // w is copied because the loop changes it while the threads run. The rest is captured by
        // reference, which holds because the threads are joined before those variables go away.
        writers.emplace_back([&, w] {
            // All 50 lines of one writer are the same, so a single line from another writer shows
            // up in the count below.
            const std::vector<std::string> lines(50, "writer " + std::to_string(w));
            for (int i = 0; i < 40; ++i) {
                // An exception that leaves a thread's function ends the whole program, so failures
                // are counted here and checked after the join.
                try {
                    WriteTextLines(target, lines);
                } catch (const VelkarinError&) {
                    ++failures;
                }
            }
        });
    }
    for (auto& t : writers) t.join();
    EXPECT_EQ(failures.load(), 0);
    // The file is one writer's whole content, never a mix.
    const auto lines = app.ReadLines("xxx.txt");
    // lines[0] is read next, so an empty or short file must stop the test here.
    ASSERT_EQ(lines.size(), 50u);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), lines[0]), 50);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(app.Path())) names.push_back(e.path().filename().string());
    // The comparison is with the whole folder listing, so a leftover temporary file of whatever
    // name fails it.
    EXPECT_EQ(names, std::vector<std::string>{"xxx.txt"});
}

// The lock holds between two objects in one process too, which lets the test play both runs
// itself.
TEST(InputLimitsTest, ASecondRunOnTheFolderWaitsThenSaysItIsBusy) {
    test::TempAppFolder app;
    // Held by pointer so that another thread can release the lock in the middle of the test.
    auto first = std::make_unique<AppFolderLock>(app.Folder());
    // The first lock is held throughout, so the 300 ms run out and the constructor throws.
    const std::string busy = ErrorOf([&] { AppFolderLock second(app.Folder(), std::chrono::milliseconds(300)); });
    EXPECT_NE(busy.find("別の実行がアプリケーションフォルダを使っています: " + app.Path().string()), std::string::npos)
        << busy;
    // Waiting longer than the first run takes gets the folder.
    std::thread release([&] {
        // The first lock goes after about 200 ms, well within the 5 seconds the second one is
        // ready to wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        first.reset();
    });
    EXPECT_EQ(ErrorOf([&] { AppFolderLock second(app.Folder(), std::chrono::seconds(5)); }), "");
    // The thread uses first by reference, so it must end before first goes out of scope;
    // destroying a thread that was not joined would also end the program.
    release.join();
}

// Each refused row breaks one rule: a number below or above its range, a line break in the user
// agent, or a value of the wrong type. The last row sets several keys to values that must still be
// taken, such as 1 and 86400 seconds, 1 byte and a pause of 0.
TEST(InputLimitsTest, SettingsNumbersAreRangeCheckedAndNamed) {
    struct Case {
        std::string toml;
        // FILE in the text stands for the path of the settings file, which is not known until the
        // case has its folder.
        std::string expected;  // part of the message; empty: accepted
    } cases[] = {
        {"[http]\ntimeout_s = 0\n", "[http] timeout_s = 0"},
        {"[http]\ntimeout_s = -1\n", "[http] timeout_s = -1"},
        {"[http]\nconnect_timeout_s = 0\n", "[http] connect_timeout_s = 0"},
        {"[http]\nmax_response_bytes = -5\n", "[http] max_response_bytes = -5"},
        {"[http]\nmax_response_bytes = 0\n", "[http] max_response_bytes = 0"},
        {"[http]\nmax_response_bytes = 8000000000\n", "[http] max_response_bytes = 8000000000"},
        {"[browser]\npage_timeout_s = 0\n", "[browser] page_timeout_s = 0"},
        {"[browser]\npage_timeout_s = 9223372036854775807\n", "[browser] page_timeout_s"},
        {"[timing]\npause_after_browser_run_ms = -1\n", "[timing] pause_after_browser_run_ms = -1"},
        {"[timing]\nseesaa_pause_before_logout_ms = 99999999999\n", "[timing] seesaa_pause_before_logout_ms"},
        {"[http]\nuser_agent = \"a\\r\\nX-Injected: 1\"\n", "[http] user_agent に改行"},
        {"[http]\nuser_agent = \"a\\nb\"\n", "[http] user_agent に改行"},
        // A boolean or a fraction is no number of seconds or bytes, and a number is no boolean.
        {"[http]\ntimeout_s = true\n", "値の型が違います: FILE の [http] timeout_s"},
        {"[http]\nmax_response_bytes = true\n", "値の型が違います: FILE の [http] max_response_bytes"},
        {"[http]\ntimeout_s = 2.5\n", "値の型が違います: FILE の [http] timeout_s"},
        {"[browser]\nvisible = 1\n", "値の型が違います: FILE の [browser] visible"},
        {"[http]\nuser_agent = 7\n", "値の型が違います: FILE の [http] user_agent"},
        {"[http]\ntimeout_s = 1\nconnect_timeout_s = 86400\nmax_response_bytes = 1\n"
         "[timing]\npause_after_browser_run_ms = 0\n[browser]\npage_timeout_s = 86400\n",
         ""},
    };
    for (const auto& c : cases) {
        test::TempAppFolder app;
        const fs::path file = app.Path() / "velkarin.toml";
        std::ofstream(file) << c.toml;
        const std::string error = ErrorOf([&] { LoadSettingsWithoutKeyring(file); });
        if (c.expected.empty()) {
            EXPECT_EQ(error, "") << c.toml;
        } else {
            std::string expected = c.expected;
            // Only the rows about a wrong type hold the word FILE; the others are compared as
            // written.
            if (auto at = expected.find("FILE"); at != std::string::npos) expected.replace(at, 4, file.string());
            EXPECT_NE(error.find(expected), std::string::npos) << c.toml << " → " << error;
            // Whatever the reason for the refusal, the message has to name the file it came from.
            EXPECT_NE(error.find(file.string()), std::string::npos) << error;
        }
    }
}

// A misspelt name gives a warning and does not stop the load: timeout_s = 30 still counts although
// timout_s stands beside it.
TEST(InputLimitsTest, UnknownKeysAndSectionsAreReportedAndKnownOnesNot) {
    test::TempAppFolder app;
    const fs::path file = app.Path() / "velkarin.toml";
    std::ofstream(file) << "[http]\ntimeout_s = 30\ntimout_s = 5\n\n[browsr]\nvisible = false\n\n[timing]\n"
                           "pause_after_browser_run_ms = 5\n";
    const Settings s = LoadSettingsWithoutKeyring(file);
    EXPECT_EQ(s.http.timeout_s, 30);
    // There are two warnings, not three: an unknown section is reported once, and the key inside
    // it gets no warning of its own.
    ASSERT_EQ(s.warnings.size(), 2u);
    const std::string all = s.warnings[0] + "\n" + s.warnings[1];
    EXPECT_NE(all.find("[http] timout_s (3行目)"), std::string::npos) << all;
    EXPECT_NE(all.find("[browsr] (5行目)"), std::string::npos) << all;

    // The file written with the defaults knows every key it holds.
    const fs::path fresh = app.Path() / "fresh.toml";
    // The file does not exist yet, so this first load writes it; the second one below reads it
    // back.
    LoadSettingsWithoutKeyring(fresh);
    EXPECT_TRUE(LoadSettingsWithoutKeyring(fresh).warnings.empty());
}

}  // namespace
}  // namespace velkarin

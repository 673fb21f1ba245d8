// Nothing the user saved is lost when a write fails, and the password shows up nowhere: in no file,
// message, or process's arguments or environment.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "fakes/fake_fc2.h"
#include "fakes/fault_server.h"
#include "platform/error.h"
#include "platform/settings_records.h"
#include "support/test_support.h"

namespace velkarin {
namespace {

// Imitates a full disk by limiting the size of the files this process may write. Two records are
// saved whole, a third fails, and the file must be byte for byte what it was before the third.
TEST(FullDiskTest, SaveOnAFullDiskKeepsEveryEarlierLineWhole) {
    test::TempAppFolder app;
    auto file = app.Path() / "wp.csv";
    SettingsRecord r{"id", "pw", "http://b/xmlrpc.php", "blog", "title", "cat", "body", "kw", "5"};
    AppendSettingsRecord(file, r);
    AppendSettingsRecord(file, r);
    const std::string before = app.ReadBytes("wp.csv");

    // The file may grow by 10 more bytes: the next record is written in part, then the write fails.
    struct sigaction ignore {
    }, old{};
    // Going over the limit raises SIGXFSZ, whose default action ends the process. When it is
    // ignored, the write returns an error instead, as it would on a full disk.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards without special rights.
    rlimit tight = saved;
    tight.rlim_cur = before.size() + 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    r.body = std::string(200, 'x');
    bool threw = false;
    // The error is caught and noted here so that the limit and the signal are restored after it.
    // The limit applies to every file the process writes, including those of later tests.
    try {
        AppendSettingsRecord(file, r);
    } catch (const VelkarinError& e) {
        threw = true;
        EXPECT_NE(std::string(e.what()).find("wp.csv"), std::string::npos) << e.what();
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);

    EXPECT_TRUE(threw);
    // Equality shows that no part of the third record remains, not even the bytes that still
    // fitted under the limit.
    EXPECT_EQ(app.ReadBytes("wp.csv"), before);
    EXPECT_EQ(ReadSettingsRecords(file).size(), 2u);
}

// Reads to the end of the stream, since files in /proc report a size of 0. A process that has
// ended, or a file that may not be read, gives an empty string.
std::string ProcText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The parent of a process, from /proc/<pid>/stat (its fourth field, after the name in parentheses).
pid_t ParentOf(pid_t pid) {
    const std::string stat = ProcText("/proc/" + std::to_string(pid) + "/stat");
    // The name may itself hold spaces and brackets, so parsing starts after the last closing one.
    // From "42 (a) b) S 7" the rest is " S 7", which gives state S and parent 7. A process already
    // gone has no text and gets parent 0.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    return parent;
}

// The processes below `root` (itself included), each with its arguments and environment.
struct SeenProcess {
    std::string cmdline;
    std::string environ;
};
// First notes the parent of each process, then climbs from each one towards root. With root 100
// and the chain 102, 101, 100, process 102 is kept; a climb that ends at 1 or at an unknown parent
// is dropped.
std::map<pid_t, SeenProcess> ProcessesUnder(pid_t root) {
    std::map<pid_t, pid_t> parents;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* e = readdir(proc)) {
            if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
            const pid_t pid = static_cast<pid_t>(std::stol(e->d_name));
            parents[pid] = ParentOf(pid);
        }
        closedir(proc);
    }
    std::map<pid_t, SeenProcess> found;
    for (const auto& [pid, parent] : parents) {
        pid_t p = pid;
        // The table is read while processes come and go, so its entries may not fit together. The
        // limit of 64 steps ends the climb even if they form a loop.
        for (int depth = 0; depth < 64 && p > 1 && p != root; ++depth) {
            const auto up = parents.find(p);
            p = up == parents.end() ? 0 : up->second;
        }
        if (p != root) continue;
        const std::string base = "/proc/" + std::to_string(pid);
        found[pid] = {ProcText(base + "/cmdline"), ProcText(base + "/environ")};
    }
    return found;
}

// True once the command has ended (it is left for FinishCommand to collect).
bool Ended(pid_t pid) {
    siginfo_t info{};
    // WNOWAIT leaves the exit status to be collected later. With WNOHANG, waitid also returns 0
    // when nothing has ended yet, and si_pid is then 0, so the pid must be compared as well.
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// The browser a post to a browser blog starts (chromedriver and the Chromium below it) gets the
// password only through the page, never in its arguments or environment; nor does the run itself.
TEST(PasswordLeakInBrowser, ThePasswordIsInNoArgumentsOrEnvironmentOfTheProcessesARunStarts) {
    const std::string password = "Pw-51c0e7-browser";
    test::FakeFc2 fc2("me", password);
    test::TempAppFolder app;
    test::SendServicesNowhere(app.settings);
    test::WriteSettingsFile(app, app.settings);
    std::ofstream(app.Path() / "pass.txt") << password << "\n";

    test::StartedCommand run =
        test::StartCommand({VELKARIN_CLI, "--app-dir", app.Path().string(), "post", "--url", fc2.LoginUrl(), "--login",
                            "me", "--blog-title", "b", "--title", "t", "--category", "日記", "--body", "x",
                            "--password-file", (app.Path() / "pass.txt").string()},
                           {"VELKARIN_PASSWORD="});
    ASSERT_GT(run.pid, 0);
    std::map<pid_t, std::string> seen;  // every process of the run, by its arguments
    std::vector<std::string> holding;
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!Ended(run.pid) && std::chrono::steady_clock::now() < until) {
        for (const auto& [pid, p] : ProcessesUnder(run.pid)) {
            // A later reading replaces the earlier one, so a child first seen between fork and
            // exec ends up under its own arguments and not its parent's.
            if (!p.cmdline.empty()) seen[pid] = p.cmdline;  // a process that has ended reads empty
            if (p.cmdline.find(password) != std::string::npos || p.environ.find(password) != std::string::npos) {
                holding.push_back(p.cmdline);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const test::CommandResult result = test::FinishCommand(run, std::chrono::seconds(10));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    ASSERT_EQ(fc2.Saved().size(), 1u) << result.err;
    // The text after the check is evaluated only when the check fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(holding.empty()) << holding.front();
    // The scan saw the browser: chromedriver and Chromium under the run, not the run alone.
    const auto named = [&](const char* what) {
        return std::count_if(seen.begin(), seen.end(), [&](const auto& p) {
            return p.first != run.pid && p.second.find(what) != std::string::npos;
        });
    };
    EXPECT_GE(named("chromedriver"), 1);
    EXPECT_GE(named("--user-data-dir="), 1);
    EXPECT_EQ(result.err.find(password), std::string::npos);
    // And the run ended them.
    const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::vector<pid_t> left;
    do {
        left.clear();
        for (const auto& [pid, cmdline] : seen) {
            // The arguments are compared along with the pid, because a freed pid may be given to
            // an unrelated process. An ended process reads empty, and seen holds no empty entries,
            // so it does not count as left.
            if (pid != run.pid && ProcText("/proc/" + std::to_string(pid) + "/cmdline") == cmdline) left.push_back(pid);
        }
        if (!left.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (!left.empty() && std::chrono::steady_clock::now() < gone);
    EXPECT_TRUE(left.empty()) << seen[left.front()];
}

TEST(PasswordLeakTest, PasswordAppearsInNoFileOrMessage) {
    const std::string password = "Pw-7f3a9c-secret";
    test::TempAppFolder app;
    std::atomic<int> calls{0};
    // A blog that answers the category list and newPost, then faults setting the category.
    test::FaultServer blog(
        test::Fault::Delay,
        [&](const std::string&, const std::string& body) {
            ++calls;
            // The handler chooses its answer by the method name in the request. The category list
            // offers "c" with id 3, the name that --category passes below; newPost returns the
            // post id 9; whatever else is called gets a fault.
            if (body.find("mt.getCategoryList") != std::string::npos) {
                return std::string(
                    "<?xml version=\"1.0\"?><methodResponse><params><param><value><array><data><value><struct>"
                    "<member><name>categoryId</name><value><string>3</string></value></member>"
                    "<member><name>categoryName</name><value><string>c</string></value></member>"
                    "</struct></value></data></array></value></param></params></methodResponse>");
            }
            if (body.find("metaWeblog.newPost") != std::string::npos) {
                return std::string(
                    "<?xml version=\"1.0\"?><methodResponse><params><param><value><string>9</string>"
                    "</value></param></params></methodResponse>");
            }
            return std::string(
                "<?xml version=\"1.0\"?><methodResponse><fault><value><struct><member><name>faultString"
                "</name><value><string>no</string></value></member></struct></value></fault></methodResponse>");
        },
        10);
    test::SendServicesNowhere(app.settings);
    test::WriteSettingsFile(app, app.settings);
    std::ofstream(app.Path() / "pass.txt") << password << "\n";

    auto run = test::RunCommand({VELKARIN_CLI,
                                 "--app-dir",
                                 app.Path().string(),
                                 "post",
                                 "--url",
                                 blog.Base() + "/xmlrpc.php",
                                 "--login",
                                 "me",
                                 "--blog-title",
                                 "b",
                                 "--title",
                                 "t",
                                 "--category",
                                 "c",
                                 "--body",
                                 "x",
                                 "--rakuten",
                                 "--amazon",
                                 "--search-keyword",
                                 "k",
                                 "--password-file",
                                 (app.Path() / "pass.txt").string()},
                                {"VELKARIN_PASSWORD="});
    EXPECT_EQ(run.exitCode, 1);
    // The category list, newPost and the call that gets the fault make three, which shows that the
    // run came as far as the failure whose message could quote the password.
    EXPECT_GE(calls.load(), 3);
    EXPECT_EQ(run.out.find(password), std::string::npos);
    EXPECT_EQ(run.err.find(password), std::string::npos) << run.err;
    // This file holds the password by design and would make the search below fail, so it is
    // removed first.
    std::filesystem::remove(app.Path() / "pass.txt");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(app.Path())) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        EXPECT_EQ(ss.str().find(password), std::string::npos) << entry.path();
    }
}

}  // namespace
}  // namespace velkarin

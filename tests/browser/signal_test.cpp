// Ctrl-C, kill and kill -9 of velkarin-cli in the middle of a browser run: the processes it started
// and the browser's temporary folder go with it. Processes are found by the ids this test started
// (the CLI's children and their descendants), never by name: other programs on the machine may
// run Chromium too.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "browser/process_group.h"
#include "browser/webdriver_browser.h"
#include "fakes/fake_server.h"
#include "support/test_support.h"

namespace velkarin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct ProcInfo {
    pid_t pid = 0;
    pid_t ppid = 0;
    pid_t pgrp = 0;
    std::string state;
    unsigned long long start = 0;  // start time: tells a process from a later one with its id
};

std::vector<ProcInfo> AllProcesses() {
    std::vector<ProcInfo> out;
    DIR* proc = opendir("/proc");
    if (!proc) return out;
    while (dirent* e = readdir(proc)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        std::ifstream in(std::string("/proc/") + e->d_name + "/stat");
        std::string line;
        if (!std::getline(in, line)) continue;
        auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        ProcInfo p;
        p.pid = std::atoi(e->d_name);
        rest >> p.state >> p.ppid >> p.pgrp;
        std::string skip;
        for (int i = 0; i < 15; ++i) rest >> skip;  // fields 6..20
        rest >> p.start;                            // field 22
        out.push_back(p);
    }
    closedir(proc);
    return out;
}

// The processes below `root`: its children, theirs, and every member of their process groups.
std::vector<ProcInfo> Descendants(pid_t root) {
    const auto all = AllProcesses();
    std::set<pid_t> ids = {root}, groups;
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& p : all) {
            if (ids.count(p.pid)) continue;
            if (ids.count(p.ppid) || (p.pgrp != root && groups.count(p.pgrp))) {
                ids.insert(p.pid);
                if (p.ppid == root) groups.insert(p.pid);  // the helper's own group
                grew = true;
            }
        }
    }
    std::vector<ProcInfo> out;
    for (const auto& p : all) {
        if (p.pid != root && ids.count(p.pid)) out.push_back(p);
    }
    return out;
}

bool StillAlive(const ProcInfo& p) {
    for (const auto& q : AllProcesses()) {
        if (q.pid == p.pid && q.start == p.start) return q.state != "Z" && q.state != "X";
    }
    return false;
}

std::vector<ProcInfo> Survivors(const std::vector<ProcInfo>& watched, std::chrono::milliseconds grace) {
    const auto end = std::chrono::steady_clock::now() + grace;
    std::vector<ProcInfo> alive;
    do {
        alive.clear();
        for (const auto& p : watched) {
            if (StillAlive(p)) alive.push_back(p);
        }
        if (alive.empty()) break;
        std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < end);
    return alive;
}

// Chromium's own temporary folders ("org.chromium.Chromium.*", some with a leading dot).
std::vector<std::string> ChromiumTempFolders(const fs::path& tmp) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(tmp)) {
        const std::string name = e.path().filename().string();
        if (name.find("org.chromium.") != std::string::npos) names.push_back(name);
    }
    return names;
}

// The processes among `watched` whose environment holds the variable.
std::vector<pid_t> Holding(const std::vector<ProcInfo>& watched, const std::string& variable) {
    std::vector<pid_t> out;
    for (const auto& p : watched) {
        std::ifstream in("/proc/" + std::to_string(p.pid) + "/environ", std::ios::binary);
        std::string entry;
        while (std::getline(in, entry, '\0')) {
            if (entry.rfind(variable + "=", 0) == 0) out.push_back(p.pid);
        }
    }
    return out;
}

std::vector<std::string> BrowserFolders(const fs::path& tmp) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(tmp)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("velkarin-chromium-", 0) == 0) names.push_back(name);
    }
    return names;
}

class SignalTest : public ::testing::Test {
protected:
    test::TempAppFolder app;
    // The CLI's TMPDIR, where the browser keeps its profile; short as a user's TMPDIR is, so that
    // Chromium's socket path fits with its folders inside the run's.
    struct ShortTmp {
        ShortTmp() {
            char name[] = "/tmp/vk-XXXXXX";
            path_ = mkdtemp(name) ? name : "";
        }
        ~ShortTmp() {
            std::error_code ec;
            fs::remove_all(path_, ec);
        }
        const fs::path& Path() const { return path_; }
        fs::path path_;
    } tmp;
    test::FakeServer site;
    std::atomic<bool> arrived{false};
    std::atomic<bool> release{false};

    void SetUp() override {
        // A login page that never finishes loading.
        site.Http().Get("/login.php", [this](const httplib::Request&, httplib::Response& res) {
            arrived = true;
            while (!release) std::this_thread::sleep_for(50ms);
            res.set_content("<html></html>", "text/html");
        });
        site.Start();
        test::SendServicesNowhere(app.settings);
        app.settings.browser.page_timeout_s = 300;
        test::WriteSettingsFile(app, app.settings);
    }
    void TearDown() override { release = true; }

    // Starts a post to the stand-in and returns once its browser is loading the page.
    test::StartedCommand StartBrowserRun() {
        auto cli = test::StartCommand(
            {VELKARIN_CLI, "--app-dir", app.Path().string(), "post", "--url", site.BaseFor("fc2.com") + "/login.php",
             "--login", "me", "--blog-title", "B", "--title", "t", "--category", "c", "--body", "x"},
            {"VELKARIN_PASSWORD=pw", "TMPDIR=" + tmp.Path().string(), "DISPLAY=", "WAYLAND_DISPLAY="});
        const auto end = std::chrono::steady_clock::now() + 90s;
        while (!arrived && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(50ms);
        if (!arrived) {
            const auto r = test::FinishCommand(cli, 1s);
            ADD_FAILURE() << "the browser never asked for the page (exit " << r.exitCode << "): " << r.err << r.out;
        }
        return cli;
    }

    // Ends whatever of the run is still alive (by the ids this test saw) so no test leaks.
    static void EndLeftovers(const std::vector<ProcInfo>& watched) {
        for (const auto& p : watched) {
            if (StillAlive(p)) kill(p.pid, SIGKILL);
        }
        Survivors(watched, 5s);
    }
};

TEST_F(SignalTest, InterruptAndTerminateUnwindTheBrowserAndLeaveNothing) {
    for (int sig : {SIGINT, SIGTERM}) {
        arrived = false;
        auto cli = StartBrowserRun();
        ASSERT_TRUE(arrived.load()) << "the browser never asked for the page";
        const auto started = Descendants(cli.pid);
        ASSERT_GE(started.size(), 2u) << "expected chromedriver and Chromium under the CLI";
        ASSERT_EQ(BrowserFolders(tmp.Path()).size(), 1u);
        // The CLI holds the password; the browser it starts does not.
        EXPECT_TRUE(Holding(started, "VELKARIN_PASSWORD").empty());

        kill(cli.pid, sig);
        auto r = test::FinishCommand(cli, 60s);
        EXPECT_EQ(r.exitCode, 128 + sig) << r.err;
        EXPECT_NE(r.err.find("中止しました"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("投稿が完了しました"), std::string::npos);
        const auto left = Survivors(started, 10s);
        EXPECT_TRUE(left.empty()) << left.size() << " processes of the run are still running, first " << left[0].pid;
        EXPECT_TRUE(BrowserFolders(tmp.Path()).empty());
        EXPECT_TRUE(ChromiumTempFolders(tmp.Path()).empty()) << ChromiumTempFolders(tmp.Path())[0];
        EndLeftovers(started);
    }
}

TEST_F(SignalTest, KillNineTakesTheWholeBrowserAlongAndTheNextStartSweepsTheProfile) {
    auto cli = StartBrowserRun();
    ASSERT_TRUE(arrived.load());
    const auto started = Descendants(cli.pid);
    std::vector<ProcInfo> drivers;
    for (const auto& p : started) {
        if (p.ppid == cli.pid) drivers.push_back(p);  // chromedriver, the CLI's only child
    }
    ASSERT_EQ(drivers.size(), 1u);
    ASSERT_GE(started.size(), 3u) << "expected chromedriver and Chromium's processes under the CLI";
    EXPECT_TRUE(Holding(started, "VELKARIN_PASSWORD").empty());

    kill(cli.pid, SIGKILL);
    auto r = test::FinishCommand(cli, 10s);
    EXPECT_EQ(r.exitCode, 128 + SIGKILL);
    EXPECT_TRUE(Survivors(drivers, 10s).empty()) << "chromedriver outlived its parent";
    const auto left = Survivors(started, 20s);
    EXPECT_TRUE(left.empty()) << left.size() << " browser processes outlived the killed run, first " << left[0].pid;
    EndLeftovers(started);
    // Chromium's temporary folders were inside the run's own folder, not loose in TMPDIR.
    EXPECT_TRUE(ChromiumTempFolders(tmp.Path()).empty()) << ChromiumTempFolders(tmp.Path())[0];

    // The dead run's profile is still there; the next start removes it (and nothing else).
    ASSERT_EQ(BrowserFolders(tmp.Path()).size(), 1u);
    const fs::path mine = tmp.Path() / ("velkarin-chromium-" + std::to_string(getpid()) + "-keep");
    const fs::path other = tmp.Path() / "velkarin-chromium-notapid-x";
    fs::create_directory(mine);
    fs::create_directory(other);
    EXPECT_EQ(SweepAbandonedProfiles(tmp.Path()), 1);
    EXPECT_EQ(BrowserFolders(tmp.Path()).size(), 2u);
    EXPECT_TRUE(fs::exists(mine));
    EXPECT_TRUE(fs::exists(other));
}

// Children of a sweep test. Their stdio goes to /dev/null: a child holding the test's output
// keeps ctest waiting on the pipe after the test has ended. Whatever is left of them is killed and
// reaped when the test leaves, however it leaves, and no wait lasts longer than its deadline.
class Children {
public:
    Children() = default;
    Children(const Children&) = delete;
    Children& operator=(const Children&) = delete;
    ~Children() {
        for (pid_t pid : std::vector<pid_t>(pids_)) {
            kill(pid, SIGKILL);
            Wait(pid, 5s);
        }
    }

    // Starts `argv[0]` with `argv` (and `envp` when given, else this environment); 0 on failure.
    pid_t Start(std::vector<std::string> argv, std::vector<std::string> envp = {}) {
        std::vector<char*> args, env;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        for (auto& e : envp) env.push_back(e.data());
        env.push_back(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_RDWR);
            for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
            if (envp.empty())
                execv(args[0], args.data());
            else
                execve(args[0], args.data(), env.data());
            _exit(127);
        }
        if (pid < 0) return 0;
        pids_.push_back(pid);
        return pid;
    }

    // Whether the child runs `program` (it has passed exec, so /proc shows its own command line and
    // environment) within `limit`.
    static bool Running(pid_t pid, const std::string& program, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        const std::string file = "/proc/" + std::to_string(pid) + "/cmdline";
        for (;;) {
            if (ProcFileContents(file).rfind(program + '\0', 0) == 0) return true;
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(10ms);
        }
    }

    // The child's wait status once it has ended, or nothing when it is still there after `limit`.
    std::optional<int> Wait(pid_t pid, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            int status = 0;
            const pid_t got = waitpid(pid, &status, WNOHANG);
            if (got == pid || got < 0) {
                pids_.erase(std::remove(pids_.begin(), pids_.end(), pid), pids_.end());
                if (got < 0) return std::nullopt;
                return status;
            }
            if (std::chrono::steady_clock::now() >= end) return std::nullopt;
            std::this_thread::sleep_for(20ms);
        }
    }

private:
    std::vector<pid_t> pids_;
};

// A browser that outlived its run (started before the launcher tied it to chromedriver, or by a
// run whose launcher could not be used) is ended by the next start before its folder goes.
TEST(SweepTest, TheSweepEndsTheProcessesOfAnAbandonedFolderBeforeRemovingIt) {
    test::TempAppFolder tmp;
    Children children;
    // An id no process has: a child that has exited and been reaped.
    const pid_t gone = children.Start({"/bin/true"});
    ASSERT_GT(gone, 0);
    ASSERT_TRUE(children.Wait(gone, 5s).has_value());
    const fs::path folder = tmp.Path() / ("velkarin-chromium-" + std::to_string(gone) + "-abandoned");
    fs::create_directories(folder / "tmp");
    // Two stand-ins for the browser: one names the folder on its command line (like Chromium's
    // --user-data-dir), one only in its environment (like its helpers, through TMPDIR).
    fs::create_directories(folder / "profile");
    const std::string followed = (folder / "profile" / "Local State").string();
    {
        std::ofstream state(followed);
        state << "{}";
    }
    const std::vector<pid_t> stray = {
        children.Start({"/usr/bin/tail", "-n", "0", "-f", followed}),
        children.Start({"/bin/sleep", "60"}, {"TMPDIR=" + (folder / "tmp").string()}),
    };
    // An unrelated process of this user is left alone.
    const pid_t bystander = children.Start({"/bin/sleep", "60"});
    ASSERT_GT(stray[0], 0);
    ASSERT_GT(stray[1], 0);
    ASSERT_GT(bystander, 0);
    ASSERT_TRUE(Children::Running(stray[0], "/usr/bin/tail", 10s));
    ASSERT_TRUE(Children::Running(stray[1], "/bin/sleep", 10s));
    ASSERT_TRUE(Children::Running(bystander, "/bin/sleep", 10s));

    EXPECT_EQ(SweepAbandonedProfiles(tmp.Path()), 1);
    EXPECT_FALSE(fs::exists(folder));
    for (pid_t pid : stray) {
        const std::optional<int> status = children.Wait(pid, 5s);
        ASSERT_TRUE(status.has_value()) << pid << " outlived the sweep";
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL) << pid;
    }
    EXPECT_FALSE(children.Wait(bystander, 0ms).has_value())
        << "a process that had nothing to do with the folder was ended";
}

// The sweep reads every process of the user, and any of them may go, or refuse to be read, while
// it does: a read that fails gives what was read so far and never throws.
TEST(SweepTest, AProcFileThatCannotBeReadGivesWhatWasRead) {
    test::TempAppFolder tmp;
    Children children;
    const pid_t gone = children.Start({"/bin/true"});
    ASSERT_GT(gone, 0);
    ASSERT_TRUE(children.Wait(gone, 5s).has_value());
    const std::string goneEnviron = "/proc/" + std::to_string(gone) + "/environ";
    // A folder opens but fails to read (EISDIR), as a process's file does once it has gone (ESRCH).
    EXPECT_EQ(ProcFileContents(tmp.Path().string()), "");
    EXPECT_EQ(ProcFileContents(goneEnviron), "");
    const std::string mine = ProcFileContents("/proc/self/cmdline");
    EXPECT_NE(mine.find('\0'), std::string::npos) << "the NUL-separated command line of this test";
}

}  // namespace
}  // namespace velkarin

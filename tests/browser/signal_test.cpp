// Ctrl-C, kill and kill -9 of velkarin-cli in the middle of a browser run: the processes it started
// and the browser's temporary folder go with it. Processes are found by the ids this test started
// (the CLI's children and their descendants), never by name: other programs on the machine may
// run Chromium too.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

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
    test::TempAppFolder tmp;  // the CLI's TMPDIR, where the browser keeps its profile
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

        kill(cli.pid, sig);
        auto r = test::FinishCommand(cli, 60s);
        EXPECT_EQ(r.exitCode, 128 + sig) << r.err;
        EXPECT_NE(r.err.find("中止しました"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("投稿が完了しました"), std::string::npos);
        const auto left = Survivors(started, 10s);
        EXPECT_TRUE(left.empty()) << left.size() << " processes of the run are still running, first " << left[0].pid;
        EXPECT_TRUE(BrowserFolders(tmp.Path()).empty());
        EndLeftovers(started);
    }
}

TEST_F(SignalTest, KillNineTakesChromedriverAlongAndTheNextStartSweepsTheProfile) {
    auto cli = StartBrowserRun();
    ASSERT_TRUE(arrived.load());
    const auto started = Descendants(cli.pid);
    std::vector<ProcInfo> drivers;
    for (const auto& p : started) {
        if (p.ppid == cli.pid) drivers.push_back(p);  // chromedriver, the CLI's only child
    }
    ASSERT_EQ(drivers.size(), 1u);

    kill(cli.pid, SIGKILL);
    auto r = test::FinishCommand(cli, 10s);
    EXPECT_EQ(r.exitCode, 128 + SIGKILL);
    EXPECT_TRUE(Survivors(drivers, 10s).empty()) << "chromedriver outlived its parent";
    EndLeftovers(started);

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

}  // namespace
}  // namespace velkarin

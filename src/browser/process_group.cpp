#include "browser/process_group.h"

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

extern char** environ;

namespace velkarin {

namespace {

// Between polls of a process's state.
constexpr std::chrono::milliseconds kPollInterval{20};
// Chromium flushes its profile on TERM; given this long it is done, otherwise it gets KILL.
constexpr std::chrono::milliseconds kTermGrace{3000};
// After KILL the kernel ends the processes at once; this only bounds a wait that should be short.
constexpr std::chrono::milliseconds kKillGrace{3000};
// The leader (chromedriver) exits soon after its group; a leader that lingers gets KILL.
constexpr std::chrono::milliseconds kLeaderExitGrace{2000};

std::mutex g_groupsMutex;
std::vector<pid_t> g_groups;

// Sleeps in small steps until `done` holds or `limit` has passed.
template <typename Pred>
bool WaitUntil(Pred done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(kPollInterval);
    }
    return true;
}

}  // namespace

ProcessGroup::~ProcessGroup() { End(); }

bool ProcessGroup::Spawn(const std::string& program, const std::vector<std::string>& args,
                         const std::string& logFile, std::string& error) {
    std::vector<std::string> all;
    all.push_back(program);
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // A group of its own (pgid = the child's id); default signal handling and no blocked signals,
    // whatever the calling thread had.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&defaults, s);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        error = std::strerror(rc);
        return false;
    }
    pid_ = pid;
    reaped_ = false;
    std::lock_guard<std::mutex> lock(g_groupsMutex);
    g_groups.push_back(pid);
    return true;
}

bool ProcessGroup::Running() {
    if (pid_ <= 0 || reaped_) return false;
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_ || (r < 0 && errno == ECHILD)) {
        reaped_ = true;
        return false;
    }
    return true;
}

void ProcessGroup::End() {
    if (pid_ <= 0) return;
    const pid_t group = pid_;
    // The leader stays unreaped (a zombie at worst) until the end, so the group id cannot be
    // reused by someone else while it is signalled.
    if (LiveProcessesInGroup(group) > 0 || Running()) {
        kill(-group, SIGTERM);
        if (!WaitUntil([&] { return LiveProcessesInGroup(group) == 0; }, kTermGrace)) {
            kill(-group, SIGKILL);
            WaitUntil([&] { return LiveProcessesInGroup(group) == 0; }, kKillGrace);
        }
    }
    if (!reaped_) {
        int status = 0;
        // The leader has been told to go; wait for it without hanging if it somehow lingers.
        WaitUntil([&] { return !Running(); }, kLeaderExitGrace);
        if (!reaped_) {
            kill(group, SIGKILL);
            waitpid(group, &status, 0);
            reaped_ = true;
        }
    }
    pid_ = -1;
}

int LiveProcessesInGroup(pid_t pgid) {
    int count = 0;
    DIR* proc = opendir("/proc");
    if (!proc) return 0;
    while (dirent* e = readdir(proc)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (comm) state ppid pgrp ... — comm may hold blanks and parentheses.
        auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        long ppid = 0, pgrp = 0;
        rest >> state >> ppid >> pgrp;
        if (pgrp == pgid && state != "Z" && state != "X") ++count;
    }
    closedir(proc);
    return count;
}

std::vector<pid_t> StartedProcessGroups() {
    std::lock_guard<std::mutex> lock(g_groupsMutex);
    return g_groups;
}

bool IsExecutable(const std::string& path) { return !path.empty() && access(path.c_str(), X_OK) == 0; }

std::string ResolveChromium(const std::string& setting) {
    if (setting == "/usr/bin/chromium" && IsExecutable("/usr/lib/chromium/chromium")) return "/usr/lib/chromium/chromium";
    return setting;
}

int FreeLoopbackPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        port = ntohs(addr.sin_port);
    }
    close(fd);
    return port;
}

std::string LastLines(const std::string& file, std::size_t maxLines) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) lines.push_back(line);
    }
    std::string out;
    for (std::size_t i = lines.size() > maxLines ? lines.size() - maxLines : 0; i < lines.size(); ++i) {
        out += (out.empty() ? "" : " / ") + lines[i];
    }
    return out;
}

bool DisplayExists() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* v = std::getenv(name);
        if (v && *v) return true;
    }
    return false;
}

}  // namespace velkarin

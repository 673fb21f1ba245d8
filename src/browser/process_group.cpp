#include "browser/process_group.h"

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

bool ProcessGroup::Spawn(const std::string& program, const std::vector<std::string>& args, const std::string& logFile,
                         std::string& error, const std::vector<std::string>& env) {
    std::vector<std::string> envStrings = HelperEnvironment(environ, env);
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> all;
    all.push_back(program);
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Everything the child needs is prepared here: between fork and exec only calls that are safe
    // in a child of a threaded process are made.
    const int logFd = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (logFd < 0 || nullFd < 0) {
        error = std::strerror(errno);
        if (logFd >= 0) ::close(logFd);
        if (nullFd >= 0) ::close(nullFd);
        return false;
    }
    int errPipe[2];
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        ::close(logFd);
        ::close(nullFd);
        return false;
    }
    const pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid == 0) {
        // A group of its own (pgid = the child's id), default signal handling and no blocked
        // signals whatever the calling thread had, and ended by the kernel when this program ends
        // in any way, SIGKILL included, so no helper outlives a run. (The kernel
        // watches the thread that forked: a browser is started and ended on its run's thread.)
        ::setpgid(0, 0);
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (int sig : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD}) ::sigaction(sig, &dfl, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);  // the parent was already gone
        ::dup2(nullFd, 0);
        ::dup2(logFd, 1);
        ::dup2(logFd, 2);
        ::execve(program.c_str(), argv.data(), envp.data());
        const int err = errno;
        (void)!::write(errPipe[1], &err, sizeof err);
        ::_exit(127);
    }
    const int forkErr = errno;
    ::close(errPipe[1]);
    ::close(logFd);
    ::close(nullFd);
    if (pid < 0) {
        ::close(errPipe[0]);
        error = std::strerror(forkErr);
        return false;
    }
    int execErr = 0;
    ssize_t got;
    do {
        got = ::read(errPipe[0], &execErr, sizeof execErr);
    } while (got < 0 && errno == EINTR);
    ::close(errPipe[0]);
    if (got == static_cast<ssize_t>(sizeof execErr)) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        error = std::strerror(execErr);
        return false;
    }
    // Also set from this side, so that a signal to the group right after fork finds it.
    ::setpgid(pid, pid);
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

std::vector<std::string> HelperEnvironment(char** base, const std::vector<std::string>& overrides) {
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> out;
    for (char** e = base; e && *e; ++e) {
        const std::string entry = *e;
        const std::string name = nameOf(entry);
        if (name.rfind("VELKARIN_", 0) == 0) continue;
        if (std::any_of(overrides.begin(), overrides.end(), [&](const std::string& o) { return nameOf(o) == name; }))
            continue;
        out.push_back(entry);
    }
    out.insert(out.end(), overrides.begin(), overrides.end());
    return out;
}

std::string ProcFileContents(const std::string& path) {
    std::string out;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    // Every process of the user is read, so any of them may go between open and read (ESRCH):
    // what was read so far is all there is.
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

namespace {

// The NUL-separated contents of /proc/<pid>/<what>.
std::string ProcFile(const std::string& pid, const char* what) { return ProcFileContents("/proc/" + pid + "/" + what); }

bool NamesFolder(const std::string& pid, const std::string& folder) {
    return ProcFile(pid, "cmdline").find(folder) != std::string::npos ||
           ProcFile(pid, "environ").find(folder) != std::string::npos;
}

std::vector<std::string> ProcessesUsing(const std::string& folder) {
    std::vector<std::string> found;
    DIR* proc = opendir("/proc");
    if (!proc) return found;
    const std::string self = std::to_string(::getpid());
    while (dirent* e = readdir(proc)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        const std::string pid = e->d_name;
        struct stat st {};
        if (pid == self || ::stat(("/proc/" + pid).c_str(), &st) != 0 || st.st_uid != ::geteuid()) continue;
        if (NamesFolder(pid, folder)) found.push_back(pid);
    }
    closedir(proc);
    return found;
}

}  // namespace

int EndProcessesUsing(const std::string& folder) {
    if (folder.empty()) return 0;
    int ended = 0;
    for (const std::string& pid : ProcessesUsing(folder)) {
        if (::kill(static_cast<pid_t>(std::stol(pid)), SIGKILL) == 0) ++ended;
    }
    // Gone once the kernel has ended them (an orphan is reaped by init at once).
    WaitUntil([&] { return ProcessesUsing(folder).empty(); }, kKillGrace);
    return ended;
}

bool IsExecutable(const std::string& path) { return !path.empty() && access(path.c_str(), X_OK) == 0; }

std::string ResolveChromium(const std::string& setting) {
    if (setting == "/usr/bin/chromium" && IsExecutable("/usr/lib/chromium/chromium"))
        return "/usr/lib/chromium/chromium";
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

/*
 * Gives tests surroundings of their own: temporary application folders, child commands with a
 * built environment, restorable variables and a port that refuses connections. Objects own these
 * resources, and their destructors undo what was set up. A command goes from StartCommand, which
 * spawns it with its output sent to temporary files, to FinishCommand, which waits or kills and
 * then reads those files; RunCommand joins the two. A global test environment points TMPDIR at a
 * private folder before the first test, so the temporary paths built here during tests fall inside
 * it.
 */
#include "support/test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/encoding.h"
#include "platform/text_file.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace velkarin::test {

namespace fs = std::filesystem;

TempAppFolder::TempAppFolder() {
    std::random_device rd;
    // The process id keeps test programs running side by side apart, and the random number
    // separates the folders within one program.
    path_ = fs::temp_directory_path() / ("velkarin-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    fs::create_directories(path_);
    folder_ = std::make_unique<AppFolder>(path_);
    settings.timing.pause_after_browser_run_ms = 0;
    settings.timing.seesaa_pause_before_logout_ms = 0;
    settings.http.connect_timeout_s = 5;
    settings.http.timeout_s = 20;
    settings.http.fc2_timeout_s = 20;
    settings.browser.page_timeout_s = 20;
    settings.browser.visible = false;
}

TempAppFolder::~TempAppFolder() {
    std::error_code ec;
    // The error_code overload does not throw on a failed removal; an exception leaving a
    // destructor would end the program.
    fs::remove_all(path_, ec);
}

void TempAppFolder::WriteBytes(const std::string& name, const std::string& bytes) const {
    std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
    out << bytes;
}

void TempAppFolder::WriteLines(const std::string& name, const std::vector<std::string>& utf8Lines) const {
    std::string data;
    // The last line gets its CR LF too: {"a", "b"} becomes the six bytes a, CR, LF, b, CR, LF. An
    // empty list writes an empty file.
    for (const auto& l : utf8Lines) data += Utf8ToCp932(l) + "\r\n";
    WriteBytes(name, data);
}

std::string TempAppFolder::ReadBytes(const std::string& name) const { return ReadFileBytes(folder_->File(name)); }

std::vector<std::string> TempAppFolder::ReadLines(const std::string& name) const {
    return ReadTextLines(folder_->File(name));
}

bool TempAppFolder::Exists(const std::string& name) const { return fs::exists(folder_->File(name)); }

// A service address that is not replaced here keeps its value from the settings, so a newly added
// one needs its own line.
void SendServicesNowhere(Settings& s) {
    const std::string nowhere = "http://127.0.0.1:1";
    s.driver.feed_address = nowhere + "/?mode=rss";
    s.sources.extra_feed_address = nowhere + "/index.rdf";
    s.sources.yahoo_blog_search_host = nowhere;
    s.sources.amazon_host = nowhere;
    s.sources.rakuten_host = nowhere;
    s.sources.youtube_home = nowhere + "/";
    s.seesaa.account_host = nowhere;
    s.seesaa.blog_host = nowhere;
}

void WriteSettingsFile(const TempAppFolder& folder, const Settings& s) {
    std::ofstream out(folder.Path() / "velkarin.toml", std::ios::binary | std::ios::trunc);
    out << SettingsToToml(s);
}

namespace {
// Gives an empty string when the file cannot be opened, so a command that left no output file
// reads as silent.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
}  // namespace

namespace {
// What a command inherits of this process; everything else it gets is given by the test.
bool PassedThrough(const std::string& name) {
    // LANG must match whole, while LC_ is a prefix: LC_ALL passes and LANGUAGE does not.
    return name == "PATH" || name == "HOME" || name == "TMPDIR" || name == "LANG" || name.rfind("LC_", 0) == 0;
}

// Call this only with a positive pid that has not been reaped. With -1 the second kill would
// signal every process this user may signal, and a reaped number may already belong to another
// process.
void EndGroup(pid_t pid) {
    // The command leads its own group: its children (chromedriver, a browser) go with it.
    kill(-pid, SIGKILL);
    // Reaches the leader by its own number should no such group exist.
    kill(pid, SIGKILL);
}
}  // namespace

std::string Inherited(const char* name) {
    const char* value = std::getenv(name);
    return std::string(name) + "=" + (value ? value : "");
}

StartedCommand::~StartedCommand() {
    if (pid > 0 && !reaped) {
        EndGroup(pid);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int status = 0;
        // Polls for at most ten seconds instead of blocking, so a process that is slow to go
        // cannot hang the destructor.
        while (waitpid(pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    std::error_code ec;
    if (!outFile.empty()) fs::remove(outFile, ec);
    if (!errFile.empty()) fs::remove(errFile, ec);
}

StartedCommand::StartedCommand(StartedCommand&& other) noexcept
    : pid(other.pid), outFile(std::move(other.outFile)), errFile(std::move(other.errFile)), reaped(other.reaped) {
    // The source must give up the pid and both paths, or its destructor would kill the command and
    // delete the files now owned here. A moved-from path has no guaranteed value, hence the
    // explicit clear.
    other.pid = -1;
    other.outFile.clear();
    other.errFile.clear();
}

StartedCommand& StartedCommand::operator=(StartedCommand&& other) noexcept {
    if (this != &other) {
        // Takes over the command held so far; when the block ends, its destructor kills that
        // command if it still runs and deletes its output files.
        StartedCommand gone(std::move(*this));
        pid = other.pid;
        outFile = std::move(other.outFile);
        errFile = std::move(other.errFile);
        reaped = other.reaped;
        other.pid = -1;
        other.outFile.clear();
        other.errFile.clear();
    }
    return *this;
}

StartedCommand StartCommand(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) {
    StartedCommand started;
    std::random_device rd;
    started.outFile = fs::temp_directory_path() / ("velkarin-cmd-out-" + std::to_string(rd()));
    started.errFile = fs::temp_directory_path() / ("velkarin-cmd-err-" + std::to_string(rd()));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A command that reads its input gets end of file at once instead of waiting on a terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Files rather than pipes: nobody reads while the command runs, and a full pipe would block
    // it.
    posix_spawn_file_actions_addopen(&actions, 1, started.outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, started.errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group numbered like the child's pid, which is what EndGroup's negative
    // pid relies on.
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string kv = *e;
        const std::string name = kv.substr(0, kv.find('='));
        if (!PassedThrough(name)) continue;
        bool overridden = false;
        for (const auto& x : extraEnv) {
            if (name == x.substr(0, x.find('='))) overridden = true;
        }
        if (!overridden) env.push_back(kv);
    }
    // A name given twice takes its last value.
    for (std::size_t i = 0; i < extraEnv.size(); ++i) {
        // The name keeps its "=", so A= does not match AB=2. From A=1, AB=2, A=3 the first is
        // dropped and the other two are passed on.
        const std::string name = extraEnv[i].substr(0, extraEnv[i].find('=') + 1);
        bool later = false;
        for (std::size_t j = i + 1; j < extraEnv.size(); ++j) later = later || extraEnv[j].rfind(name, 0) == 0;
        if (!later) env.push_back(extraEnv[i]);
    }
    std::vector<char*> envp;
    // These pointers lead into the strings of env, so env must not change from here until the
    // spawn.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);
    // posix_spawn does not search PATH, so argv[0] has to be a path. On failure the pid is set to
    // -1, which the later steps take as nothing to wait for or kill.
    if (posix_spawn(&started.pid, argp[0], &actions, &attributes, argp.data(), envp.data()) != 0) started.pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return started;
}

CommandResult FinishCommand(StartedCommand& command, std::chrono::milliseconds limit) {
    CommandResult result;
    if (command.pid > 0 && !command.reaped) {
        const auto end = std::chrono::steady_clock::now() + limit;
        int status = 0;
        pid_t r = 0;
        // The process is checked before the clock, so even a limit of 0 notices a command that has
        // already ended.
        while ((r = waitpid(command.pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (r == command.pid) {
            // A death by signal is reported the shell's way: SIGTERM, 15, gives 143.
            result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        } else {
            EndGroup(command.pid);
            waitpid(command.pid, &status, 0);  // SIGKILL cannot be caught: this returns at once
        }
        // Keeps the destructor from signalling a number the system may have reused. A second call
        // skips the wait and returns exitCode -1 with the same files read again.
        command.reaped = true;
    }
    result.out = Slurp(command.outFile);
    result.err = Slurp(command.errFile);
    return result;
}

CommandResult RunCommand(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) {
    StartedCommand command = StartCommand(argv, extraEnv);
    const auto begun = std::chrono::steady_clock::now();
    CommandResult result = FinishCommand(command, kCommandDeadline);
    // A command that could not be spawned also gives -1, but at once; the elapsed time tells the
    // two apart, and only the timeout fails the test here.
    if (result.exitCode == -1 && std::chrono::steady_clock::now() - begun >= kCommandDeadline) {
        ADD_FAILURE() << "`" << (argv.empty() ? "" : argv[0]) << "` was still running after "
                      << kCommandDeadline.count() << " s and was killed";
    }
    return result;
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    // Copied into a string because setenv may invalidate what getenv returned. An empty old_ means
    // the variable was unset, which differs from set to "".
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    if (value)
        ::setenv(name_.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
    if (old_)
        ::setenv(name_.c_str(), old_->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

RefusedPort::RefusedPort() {
    // Close-on-exec keeps spawned commands from inheriting the socket and holding the port after
    // this object is gone.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free one; getsockname then reads back which it was.
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error("cannot hold a loopback port");
    }
    port_ = ntohs(address.sin_port);
}

RefusedPort::~RefusedPort() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {
// Each test program keeps its temporary files (Chromium's profiles among them) in a folder of its
// own, removed at exit: what one test that timed out leaves behind cannot reach a later one. The
// secrets the program reads from the environment are cleared, so a developer's own keys do not
// change what a test sees.
class OwnTemporaryFolder : public ::testing::Environment {
public:
    void SetUp() override {
        for (const char* name : {"VELKARIN_PASSWORD", "VELKARIN_HOME", "VELKARIN_RAKUTEN_ACCESS_KEY",
                                 "VELKARIN_AMAZON_CLIENT_SECRET", "VELKARIN_YOUTUBE_API_KEY"}) {
            ::unsetenv(name);
        }
        // Taken before TMPDIR changes: leftovers of earlier programs lie in the shared folder, not
        // in the one about to be made.
        const fs::path temp = fs::temp_directory_path();
        RemoveFoldersOfEndedPrograms(temp);
        std::string pattern = (temp / ("velkarin-tests-" + std::to_string(::getpid()) + "-XXXXXX")).string();
        // mkdtemp writes the final name over the X's in pattern. If it fails, TMPDIR stays as it
        // was and the empty folder_ tells TearDown to remove nothing.
        if (!::mkdtemp(pattern.data())) return;
        folder_ = pattern;
        ::setenv("TMPDIR", folder_.c_str(), 1);
    }
    void TearDown() override {
        if (folder_.empty()) return;
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

private:
    // A test program that crashed or was killed never tore its folder down; the folder names its
    // process, so the next program removes the folders of processes that are gone.
    static void RemoveFoldersOfEndedPrograms(const fs::path& temp) {
        std::error_code ec;
        // If the folder cannot be opened, the error_code form yields an end iterator and the loop
        // does not run.
        for (const auto& entry : fs::directory_iterator(temp, ec)) {
            const std::string name = entry.path().filename().string();
            static const std::string prefix = "velkarin-tests-";
            if (name.rfind(prefix, 0) != 0) continue;
            // strtol stops at the dash after the number: velkarin-tests-1234-Ab12Cd gives 1234. A
            // name without digits there gives 0 and is skipped below.
            const pid_t pid = static_cast<pid_t>(std::strtol(name.c_str() + prefix.size(), nullptr, 10));
            // Signal 0 delivers nothing and only asks whether the process exists. An error other
            // than ESRCH, such as EPERM for another user's process, leaves the folder alone.
            if (pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
            std::error_code ignored;
            fs::remove_all(entry.path(), ignored);
        }
    }

    fs::path folder_;
};
// The constant exists for its initializer, which registers the environment before main runs any
// test. GoogleTest takes ownership of the object, so it must not be deleted here.
const ::testing::Environment* const kOwnTemporaryFolder = ::testing::AddGlobalTestEnvironment(new OwnTemporaryFolder);
}  // namespace

}  // namespace velkarin::test

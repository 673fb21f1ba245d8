#include "support/test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/encoding.h"
#include "platform/text_file.h"

extern char** environ;

namespace velkarin::test {

namespace fs = std::filesystem;

TempAppFolder::TempAppFolder() {
    std::random_device rd;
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
    fs::remove_all(path_, ec);
}

void TempAppFolder::WriteBytes(const std::string& name, const std::string& bytes) const {
    std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
    out << bytes;
}

void TempAppFolder::WriteLines(const std::string& name, const std::vector<std::string>& utf8Lines) const {
    std::string data;
    for (const auto& l : utf8Lines) data += Utf8ToCp932(l) + "\r\n";
    WriteBytes(name, data);
}

std::string TempAppFolder::ReadBytes(const std::string& name) const { return ReadFileBytes(folder_->File(name)); }

std::vector<std::string> TempAppFolder::ReadLines(const std::string& name) const {
    return ReadTextLines(folder_->File(name));
}

bool TempAppFolder::Exists(const std::string& name) const { return fs::exists(folder_->File(name)); }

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
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
}  // namespace

StartedCommand StartCommand(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) {
    StartedCommand started;
    std::random_device rd;
    started.outFile = fs::temp_directory_path() / ("velkarin-cmd-out-" + std::to_string(rd()));
    started.errFile = fs::temp_directory_path() / ("velkarin-cmd-err-" + std::to_string(rd()));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, started.outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, started.errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        bool overridden = false;
        for (const auto& x : extraEnv) {
            if (kv.substr(0, kv.find('=') + 1) == x.substr(0, x.find('=') + 1)) overridden = true;
        }
        if (!overridden) env.push_back(kv);
    }
    for (const auto& x : extraEnv) env.push_back(x);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);
    if (posix_spawn(&started.pid, argp[0], &actions, nullptr, argp.data(), envp.data()) != 0) started.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return started;
}

CommandResult FinishCommand(const StartedCommand& command, std::chrono::milliseconds limit) {
    CommandResult result;
    if (command.pid > 0) {
        const auto end = std::chrono::steady_clock::now() + limit;
        int status = 0;
        pid_t r = 0;
        while ((r = waitpid(command.pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (r == command.pid) {
            result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        } else {
            kill(command.pid, SIGKILL);
            waitpid(command.pid, &status, 0);
        }
    }
    result.out = Slurp(command.outFile);
    result.err = Slurp(command.errFile);
    std::error_code ec;
    fs::remove(command.outFile, ec);
    fs::remove(command.errFile, ec);
    return result;
}

CommandResult RunCommand(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) {
    return FinishCommand(StartCommand(argv, extraEnv), std::chrono::hours(1));
}

RefusedPort::RefusedPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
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

}  // namespace velkarin::test

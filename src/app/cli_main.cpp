// velkarin-cli: the main window's work without the window, for scripts and headless use. Each
// subcommand is a unit of its own (app/cli_*.cpp); this file lists them and runs the one given.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <optional>
#include <thread>

#include "app/cli_command.h"
#include "driver/post_run.h"
#include "platform/app_folder.h"
#include "platform/failure.h"
#include "platform/secrets.h"
#include "platform/text.h"
#include "platform/version.h"

using namespace velkarin;
using namespace velkarin::cli;

namespace {

// The steps on stderr, unless -q. A loop on a terminal also keeps one progress line at the bottom
// of stdout, redrawn after each record and after each step.
class StderrReporter : public Reporter {
public:
    explicit StderrReporter(bool quiet) : quiet_(quiet), progressLine_(!quiet && isatty(STDOUT_FILENO)) {}
    void Step(const std::string& text) override {
        if (!quiet_) Say(PrintableText(text, true));
    }
    void Record(int index, int count, const std::string& blogUrl) override {
        if (!quiet_) Say("[" + std::to_string(index) + "/" + std::to_string(count) + "] " + PrintableText(blogUrl));
    }
    void Summary(const std::string& text) override {
        if (!quiet_) Say(PrintableText(text));
    }
    // Shown even with -q: the user must know, though the run succeeded.
    void Warning(const std::string& text) override { Say("警告: " + PrintableText(text, true)); }
    void Progress(const LoopProgress& p) override {
        if (!progressLine_) return;
        progress_ = LoopProgressText(p);
        std::cout << "\r\033[K" << progress_;
        // The last record's line stays, and what the run prints next starts below it.
        if (p.done >= p.total) {
            std::cout << "\n";
            progress_.clear();
        }
        std::cout << std::flush;
    }
    // Asked on the terminal; no answer (end of input) is no.
    bool Confirm(const std::string& question) override {
        std::cerr << PrintableText(question, true) << " [y/N] " << std::flush;
        std::string answer;
        if (!std::getline(std::cin, answer)) return false;
        return answer == "y" || answer == "Y" || answer == "yes" || answer == "YES";
    }

private:
    // A line on stderr, with the progress line taken away first and drawn again below it.
    void Say(const std::string& line) {
        if (!progress_.empty()) std::cout << "\r\033[K" << std::flush;
        std::cerr << line << "\n";
        if (progress_.empty()) return;
        std::cerr << std::flush;
        std::cout << progress_ << std::flush;
    }

    bool quiet_;
    bool progressLine_;
    std::string progress_;
};

// SIGINT, SIGTERM and SIGHUP become the run's Cancel, so the run unwinds through the browser's
// shutdown and leaves no helper process or temporary folder behind; a second signal ends the
// program at once. The signals are blocked in every thread and taken by one waiting thread, which
// a signal of its own (SIGUSR2, sent to that thread alone) ends when the program is done.
class SignalCancel {
public:
    SignalCancel() {
        sigemptyset(&set_);
        for (int s : {SIGINT, SIGTERM, SIGHUP, kStop}) sigaddset(&set_, s);
        pthread_sigmask(SIG_BLOCK, &set_, nullptr);
        waiter_ = std::thread([this] {
            for (;;) {
                int sig = 0;
                if (sigwait(&set_, &sig) != 0) continue;
                if (sig == kStop) {
                    if (stopping_.load()) return;
                    continue;
                }
                if (signal_.exchange(sig) != 0) _exit(128 + sig);
                CancelToken* token = token_.load();
                if (token) token->Cancel();
            }
        });
    }
    ~SignalCancel() {
        stopping_ = true;
        pthread_kill(waiter_.native_handle(), kStop);
        waiter_.join();
    }
    SignalCancel(const SignalCancel&) = delete;
    SignalCancel& operator=(const SignalCancel&) = delete;

    void Watch(CancelToken& token) {
        token_ = &token;
        if (signal_.load() != 0) token.Cancel();
    }
    // The signal that ended the run, 0 when none came.
    int Received() const { return signal_.load(); }

private:
    static constexpr int kStop = SIGUSR2;
    sigset_t set_;
    std::thread waiter_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> signal_{0};
    std::atomic<CancelToken*> token_{nullptr};
};

}  // namespace

namespace velkarin::cli {

std::vector<std::unique_ptr<CliCommand>> CliCommands() {
    std::vector<std::unique_ptr<CliCommand>> commands;
    commands.push_back(PostCommand());
    commands.push_back(UpdateCommand());
    commands.push_back(DeleteCommand());
    commands.push_back(HistoryCommand());
    commands.push_back(CategoriesCommand());
    commands.push_back(SecretCommand());
    return commands;
}

}  // namespace velkarin::cli

int main(int argc, char** argv) {
    KeepSecretsOutOfCoreDumps();
    CLI::App app{"Velkarin: gathers material and posts an article to a blog.", "velkarin-cli"};
    std::string appDir;
    bool quiet = false;
    app.set_version_flag("--version", std::string("velkarin-cli ") + kVersionText);
    app.add_option("--app-dir", appDir, "Application folder (default: $VELKARIN_HOME, else $XDG_DATA_HOME/velkarin)");
    app.add_flag("-q,--quiet", quiet, "Do not print the steps of the run and its material summary on stderr");
    app.require_subcommand(1);

    const std::vector<std::unique_ptr<CliCommand>> commands = CliCommands();
    std::vector<CLI::App*> subcommands;
    for (const auto& command : commands) subcommands.push_back(command->Add(app));
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);  // --help, --version
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return 2;  // every argument error, whatever CLI11's own code for it
    }
    CliCommand* chosen = nullptr;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (subcommands[i]->parsed()) chosen = commands[i].get();
    }
    if (!chosen) return 2;

    // The keyring is the user's, not the application folder's.
    StderrReporter reporter(quiet);
    CancelToken cancel;
    if (!chosen->UsesAppFolder()) {
        CliRun run{{}, cancel, reporter};
        return chosen->Run(run);
    }
    if (const std::optional<int> wrong = chosen->Check()) return *wrong;

    SignalCancel signals;
    signals.Watch(cancel);
    CliRun run{{}, cancel, reporter};
    try {
        run.appDir = AppFolder::DefaultPath(appDir.empty() ? std::nullopt : std::optional<std::string>(appDir));
    } catch (const std::exception& e) {
        std::cerr << "エラー: " << PrintableText(velkarin::InPlainJapanese(e.what()), true) << std::endl;
        return 1;
    }
    const int status = chosen->Run(run);
    // A run ended by a signal says so in its status, whatever the subcommand made of it.
    if (const int sig = signals.Received(); sig != 0 && status != 0) return 128 + sig;
    return status;
}

// velkarin-cli secret: the keyring items of the service secrets and blog passwords, set, deleted
// and listed from the command line. A value is read from stdin, never taken as an argument that
// every user of the machine could see.
#include "app/cli_command.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <iostream>
#include <iterator>

#include "keyring/keyring.h"
#include "net/url.h"
#include "platform/error.h"
#include "platform/text.h"

namespace velkarin::cli {

namespace {

// Longer than any key or password; keeps a stray pipe from filling memory.
constexpr std::size_t kMaxSecretBytes = 64 * 1024;

// A value that cannot be kept as it was given: refused as a wrong argument, nothing is stored.
class RefusedValue : public VelkarinError {
public:
    explicit RefusedValue(std::string message) : VelkarinError(std::move(message), "secret") {}
};

// The terminal's settings while the prompt hides what is typed: a signal that ends the program at
// the prompt gives the terminal its echo back first.
termios gSavedTerminal{};

void RestoreTerminalAndDie(int sig) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSavedTerminal);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// Hides what is typed while it lives.
class HiddenInput {
public:
    HiddenInput() {
        terminal_ = ::tcgetattr(STDIN_FILENO, &gSavedTerminal) == 0;
        if (!terminal_) return;
        struct sigaction restore {};
        restore.sa_handler = RestoreTerminalAndDie;
        sigemptyset(&restore.sa_mask);
        for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &restore, &before_[i]);
        termios quiet = gSavedTerminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    ~HiddenInput() {
        if (!terminal_) return;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSavedTerminal);
        for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &before_[i], nullptr);
    }
    HiddenInput(const HiddenInput&) = delete;
    HiddenInput& operator=(const HiddenInput&) = delete;

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    bool terminal_ = false;
    struct sigaction before_[std::size(kSignals)]{};
};

// The value up to its first line end (an editor's or printf's final newline, with the CR of a CR
// LF, is no part of it). A NUL or a CR inside it, bytes that are not UTF-8 and a value longer than
// kMaxSecretBytes are refused rather than cut or mended: the keyring would keep another value
// than the one meant.
std::string CheckedValue(std::string value) {
    if (value.size() > kMaxSecretBytes) throw RefusedValue("値が長すぎます（64 KiB まで）。何も保存していません。");
    if (value.compare(0, 3, "\xEF\xBB\xBF") == 0) value.erase(0, 3);
    value = value.substr(0, value.find('\n'));
    if (!value.empty() && value.back() == '\r') value.pop_back();
    if (value.find('\0') != std::string::npos || value.find('\r') != std::string::npos)
        throw RefusedValue("値に NUL や CR（改行）を含めることはできません。何も保存していません。");
    if (SanitizeUtf8(value) != value)
        throw RefusedValue("値が UTF-8 ではありません。UTF-8 で渡してください。何も保存していません。");
    return value;
}

// A terminal asks without echo; a pipe gives its text.
std::string ReadSecretValue(const std::string& what) {
    std::string value;
    if (::isatty(STDIN_FILENO)) {
        std::cerr << what << " の値を入力してください（表示されません）: " << std::flush;
        {
            HiddenInput hidden;
            std::getline(std::cin, value);
        }
        std::cerr << "\n";
    } else {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0 && value.size() <= kMaxSecretBytes) {
            value.append(buffer, n);
        }
    }
    return CheckedValue(std::move(value));
}

std::string Describe(const KeyringKey& k) {
    return k.name == kKeyringPasswordName ? k.name + "（" + k.blog + "、" + k.login + "）" : k.name;
}

struct SecretArguments {
    CLI::App* set = nullptr;
    CLI::App* remove = nullptr;
    CLI::App* list = nullptr;
    std::string name;
    std::string url;
    std::string login;
};

CLI::App* AddSecretCommand(CLI::App& app, SecretArguments& c) {
    auto* secret = app.add_subcommand("secret", "Keep service keys and blog passwords in the desktop's keyring");
    secret->require_subcommand(1);
    const std::string names = "rakuten_access_key, amazon_client_secret, youtube_api_key or password";
    c.set = secret->add_subcommand("set", "Store a secret read from stdin (a terminal asks without echo)");
    c.remove = secret->add_subcommand("delete", "Remove a secret from the keyring");
    for (CLI::App* sub : {c.set, c.remove}) {
        sub->add_option("NAME", c.name, names)->required();
        sub->add_option("--url", c.url, "With password: the blog URL as written in the window or wploop.csv");
        sub->add_option("--login", c.login, "With password: the login ID");
    }
    c.list = secret->add_subcommand("list", "List the names, blogs and logins kept (never a value)");
    return secret;
}

// 0 done, 1 no Secret Service (or it refused), 2 wrong arguments or an empty value.
int RunSecretCommand(const SecretArguments& c) {
    try {
        if (*c.list) {
            for (const KeyringKey& k : KeyringList()) {
                std::cout << PrintableText(k.name);
                if (k.name == kKeyringPasswordName)
                    std::cout << "\t" << PrintableText(k.blog) << "\t" << PrintableText(k.login);
                std::cout << "\n";
            }
            std::cout << std::flush;
            return 0;
        }
        KeyringKey key{c.name, c.url, c.login};
        if (c.name == kKeyringPasswordName) {
            if (c.url.empty() || c.login.empty())
                return ArgumentError("password には --url と --login を指定してください。");
            if (!IsWebAddress(c.url))
                return ArgumentError("--url は http:// か https:// で始まるアドレスにしてください: " + c.url);
        } else if (IsServiceSecretName(c.name)) {
            if (!c.url.empty() || !c.login.empty())
                return ArgumentError("--url と --login は password のときだけ指定できます。");
        } else {
            return ArgumentError("知らない名前です: " + c.name +
                                 "（rakuten_access_key、amazon_client_secret、youtube_api_key、password のどれか）");
        }
        if (*c.set) {
            // Asked before reading stdin, so a terminal is not kept waiting for a value that cannot be kept.
            if (auto why = KeyringUnavailable())
                throw VelkarinError("キーリング（Secret Service）を使えません: " + *why);
            const std::string value = ReadSecretValue(Describe(key));
            if (value.empty()) return ArgumentError("値が空です。標準入力から値を渡してください。");
            KeyringStore(key, value);
            std::cerr << Describe(key) << " をキーリングに保存しました。\n";
            return 0;
        }
        if (!KeyringDelete(key)) {
            std::cerr << Describe(key) << " はキーリングにありません。\n";
            return 1;
        }
        std::cerr << Describe(key) << " をキーリングから削除しました。\n";
        return 0;
    } catch (const RefusedValue& e) {
        return ArgumentError(e.what());
    } catch (const std::exception& e) {
        std::cerr << "エラー: " << PrintableText(e.what(), true) << std::endl;
        return 1;
    }
}

class Secret : public CliCommand {
public:
    CLI::App* Add(CLI::App& app) override { return AddSecretCommand(app, arguments_); }
    // The keyring is the user's, not the application folder's.
    bool UsesAppFolder() const override { return false; }
    int Run(CliRun&) override { return RunSecretCommand(arguments_); }

private:
    SecretArguments arguments_;
};

}  // namespace

std::unique_ptr<CliCommand> SecretCommand() { return std::make_unique<Secret>(); }

}  // namespace velkarin::cli

// velkarin-cli secret: the keyring items of the service secrets and blog passwords, set, deleted
// and listed from the command line. A value is read from stdin, never taken as an argument that
// every user of the machine could see.
#include "app/cli_command.h"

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

// A terminal asks without echo; a pipe gives its text up to the first line end (an editor's or
// printf's final newline is no part of the value).
std::string ReadSecretValue(const std::string& what) {
    std::string value;
    if (::isatty(STDIN_FILENO)) {
        std::cerr << what << " の値を入力してください（表示されません）: " << std::flush;
        termios saved{};
        const bool terminal = ::tcgetattr(STDIN_FILENO, &saved) == 0;
        if (terminal) {
            termios quiet = saved;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        }
        std::getline(std::cin, value);
        if (terminal) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::cerr << "\n";
    } else {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0 && value.size() <= kMaxSecretBytes) {
            value.append(buffer, n);
        }
        if (value.size() > kMaxSecretBytes) throw VelkarinError("値が長すぎます。", "secret");
    }
    if (value.compare(0, 3, "\xEF\xBB\xBF") == 0) value.erase(0, 3);
    value = value.substr(0, value.find_first_of("\r\n"));
    return SanitizeUtf8(value);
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

#pragma once
// The desktop's keyring (the Secret Service of GNOME Keyring or KWallet) through libsecret: where
// the service keys and blog passwords live instead of plain files. Items carry the attributes
// application = "velkarin" and name = the secret's name; a blog password also blog = the blog URL
// as written and login = the login ID. Without a Secret Service every call fails at once with a
// plain reason: nothing waits on a bus that is not there. Every connection to the session bus and
// every call on it has its own deadline (kKeyringCallTimeout): a bus or keyring that takes the
// request and never answers fails with 「キーリングが応答しません」 instead of holding the run.
// Nothing here prompts to unlock a locked keyring unless the caller says the user can answer
// (KeyringAsk::mayUnlock), and then only a lookup does.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/context.h"
#include "platform/error.h"
#include "platform/settings.h"

namespace velkarin {

// How long connecting to the session bus, or one call on it, may take. Long enough for a keyring
// daemon the bus starts on demand; past it the keyring counts as not answering.
inline constexpr std::chrono::milliseconds kKeyringCallTimeout{2000};

// The name of a blog password item; the service secrets are named like their velkarin.toml keys.
inline constexpr char kKeyringPasswordName[] = "password";

// rakuten_access_key, amazon_client_secret, youtube_api_key.
const std::vector<std::string>& ServiceSecretNames();
bool IsServiceSecretName(std::string_view name);

struct KeyringKey {
    std::string name;
    std::string blog;   // blog passwords only
    std::string login;  // blog passwords only
};

// Thrown when there is no keyring to ask: no session bus, or no Secret Service on it. A keyring
// that is there but does not answer throws a plain VelkarinError (Failure::TimedOut) instead.
class NoSecretService : public VelkarinError {
public:
    using VelkarinError::VelkarinError;
};

// Why the keyring cannot be used now (no session bus, no Secret Service on it, or no answer within
// the deadline), or nothing when it can. Asks the bus only when one is known.
std::optional<std::string> KeyringUnavailable();

// How a lookup may wait.
struct KeyringAsk {
    // Whether a locked item may be unlocked through the desktop's prompt, which waits for the user
    // without a deadline: only for a front end whose user sees the prompt (the window's runs, which
    // wait on their own thread). Without it a locked item reads as not kept.
    bool mayUnlock = false;
    // Ends any wait (the prompt too) with Cancelled when the user cancels the run.
    const CancelToken* cancel = nullptr;
};

// Each throws NoSecretService without a keyring, VelkarinError with a plain message when it does not
// answer in time or refuses, and Cancelled when `ask.cancel` is cancelled. None prompts to unlock
// except a lookup that may; a store into a locked keyring fails saying it is locked.
std::optional<std::string> KeyringLookup(const KeyringKey& key, const KeyringAsk& ask = {});
void KeyringStore(const KeyringKey& key, const std::string& value);
// Whether there was an item to delete.
bool KeyringDelete(const KeyringKey& key);
// Every item of this program: names, blogs and logins, never a value.
std::vector<KeyringKey> KeyringList();

// The service secrets the settings need (those of the services chosen) that the environment does
// not set, taken from the keyring where it holds them: they win over the file's values. Without a
// Secret Service the file's values stay and one warning goes to `s.warnings`.
void ApplyKeyringSecrets(Settings& s);

// The settings a run works with: LoadSettingsWithoutKeyring (platform/settings.h), then the
// keyring's secrets as above. The environment's secrets win over the keyring's, which win over the
// file's; the keyring is asked only for the services chosen.
Settings LoadSettings(const std::filesystem::path& file);

// The passwords of a run's blogs whose record or field leaves them empty: the keyring's for the blog
// URL and login ID, asked for with the run's cancel token, unlocking only where the run's front end
// lets the user answer the prompt (Reporter::MayUnlockKeyring).
class BlogPasswords {
public:
    explicit BlogPasswords(const RunContext& ctx) : ctx_(ctx) {}
    // `given` when it is not empty; else the keyring's. When the keyring cannot give one (none kept
    // for that URL and login, a locked keyring, no answer in time) it throws VelkarinError for that
    // record — 「キーリングに URL（login）のパスワードがありません（鍵がかかっているかもしれません）」
    // — so that nothing is ever sent with an empty password meant to come from the keyring. Only
    // without any Secret Service, and with `[security] passwords_in_keyring` off, does an empty
    // password stay empty: said once in the context's warning, and the keyring not asked again.
    std::string For(const std::string& given, const std::string& blogUrl, const std::string& login);

private:
    const RunContext& ctx_;
    bool noSecretService_ = false;
};

// The secrets velkarin.toml itself holds, moved into the keyring and blanked in the file (which is
// rewritten only when something moved). Returns the names moved; throws VelkarinError when the
// keyring cannot take them (the file then keeps them all).
std::vector<std::string> MoveFileSecretsToKeyring(const std::filesystem::path& tomlFile);

}  // namespace velkarin

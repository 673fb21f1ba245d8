#pragma once
// The desktop's keyring (the Secret Service of GNOME Keyring or KWallet) through libsecret: where
// the service keys and blog passwords live instead of plain files. Items carry the attributes
// application = "velkarin" and name = the secret's name; a blog password also blog = the blog URL
// as written and login = the login ID. Without a Secret Service every call fails at once with a
// plain reason: nothing waits on a bus that is not there.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/context.h"
#include "platform/settings.h"

namespace velkarin {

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

// Why the keyring cannot be used now (no session bus, no Secret Service on it), or nothing when it
// can. Asks the bus only when one is known, with a short timeout.
std::optional<std::string> KeyringUnavailable();

// Each throws VelkarinError with a plain message when the keyring cannot be used or refuses.
std::optional<std::string> KeyringLookup(const KeyringKey& key);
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
// URL and login ID. A keyring that cannot be asked is reported through the context's warning once,
// and not asked again in the run.
class BlogPasswords {
public:
    explicit BlogPasswords(const RunContext& ctx) : ctx_(ctx) {}
    // `given` when it is not empty; else the keyring's, or empty when it has none.
    std::string For(const std::string& given, const std::string& blogUrl, const std::string& login);

private:
    const RunContext& ctx_;
    bool unavailable_ = false;
};

// The secrets velkarin.toml itself holds, moved into the keyring and blanked in the file (which is
// rewritten only when something moved). Returns the names moved; throws VelkarinError when the
// keyring cannot take them (the file then keeps them all).
std::vector<std::string> MoveFileSecretsToKeyring(const std::filesystem::path& tomlFile);

}  // namespace velkarin

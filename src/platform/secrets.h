#pragma once
// The service secrets of velkarin.toml (the Rakuten access key, the Amazon client secret, the
// YouTube API key): taken from the environment when set there, kept out of every file, message and
// log, and a warning when a file that holds a secret can be read by other users.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app_folder.h"
#include "platform/settings.h"

namespace velkarin {

// VELKARIN_RAKUTEN_ACCESS_KEY, VELKARIN_AMAZON_CLIENT_SECRET, VELKARIN_YOUTUBE_API_KEY: each one
// that is set and not empty replaces the file's value.
void ApplySecretEnvironment(Settings& s);

// The secrets the settings hold (empty ones left out).
std::vector<std::string> SecretValues(const Settings& s);

// Secrets in every spelling a server may give them back in: a server that echoes the request
// quotes the value as sent (percent-encoded in a form or query, inside HTTP Basic's base64),
// and one that answers in JSON or markup escapes it (`\/` for "/", `\u00e9`, `&amp;`).
class SecretMask {
public:
    // The secret as it is, percent-encoded, JSON-escaped and markup-escaped.
    void Add(const std::string& secret);
    // The password as above, and the base64 of "user:password" that HTTP Basic sends, in the same
    // spellings.
    void AddBasic(const std::string& user, const std::string& password);
    // The text with every spelling of every secret replaced by "********".
    std::string Apply(std::string text) const;

private:
    void AddSpelling(std::string spelling);
    std::vector<std::string> spellings_;
};

// The text with every secret of the settings, and every extra value given, replaced by "********"
// in each of the spellings above.
std::string RedactSecrets(std::string text, const Settings& s, const std::vector<std::string>& extra = {});

// "user:password" as base64, the way HTTP Basic sends it.
std::string Base64(std::string_view bytes);

// One warning per file of the folder that holds a secret (velkarin.toml with a secret key set,
// wp.csv and wploop.csv with passwords) and can be read by the group or by others.
std::vector<std::string> ExposedSecretFileWarnings(const AppFolder& folder);

// The program's memory holds the keyring's passwords and the services' keys while it runs: a crash
// leaves no core file of it, and no other process of the user may read it. Called first in main();
// the helpers it starts are not affected (their exec makes them dumpable again).
void KeepSecretsOutOfCoreDumps();

}  // namespace velkarin

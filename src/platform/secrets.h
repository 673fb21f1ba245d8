#pragma once
// The service secrets of velkarin.toml (the Rakuten access key, the Amazon client secret, the
// YouTube API key): taken from the environment when set there, kept out of every file, message and
// log, and a warning when a file that holds a secret can be read by other users.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/app_folder.h"
#include "platform/settings.h"

namespace velkarin {

// VELKARIN_RAKUTEN_ACCESS_KEY, VELKARIN_AMAZON_CLIENT_SECRET, VELKARIN_YOUTUBE_API_KEY: each one
// that is set and not empty replaces the file's value.
void ApplySecretEnvironment(Settings& s);

// The secrets the settings hold (empty ones left out).
std::vector<std::string> SecretValues(const Settings& s);

// The text with every secret of the settings, and every extra value given, replaced by "********".
std::string RedactSecrets(std::string text, const Settings& s, const std::vector<std::string>& extra = {});

// One warning per file of the folder that holds a secret (velkarin.toml with a secret key set,
// wp.csv and wploop.csv with passwords) and can be read by the group or by others.
std::vector<std::string> ExposedSecretFileWarnings(const AppFolder& folder);

}  // namespace velkarin

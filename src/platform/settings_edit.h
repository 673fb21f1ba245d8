#pragma once
// One key of velkarin.toml read and set as text, through the one settings table: what a settings
// editor shows in a field, and the field's text checked against the key's type and range.
#include <string>
#include <string_view>

#include "platform/settings.h"

namespace velkarin {

// The row of the table for [section] key; throws std::out_of_range for a key it does not have.
const SettingKey& FindSettingKey(std::string_view section, std::string_view key);

// The value as a field shows it: the text, "true"/"false", the number in decimal.
std::string SettingText(const Settings& s, const SettingKey& key);

// Sets the value from a field's text. A number that is not one, or lies outside the key's range,
// a truth value other than "true"/"false" and a word that is not one of the key's choices throw
// VelkarinError naming the key.
void SetSettingText(Settings& s, const SettingKey& key, const std::string& text);

}  // namespace velkarin

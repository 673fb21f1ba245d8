#include "platform/settings_edit.h"

#include <charconv>
#include <stdexcept>
#include <type_traits>

#include "platform/error.h"

namespace velkarin {

const SettingKey& FindSettingKey(std::string_view section, std::string_view key) {
    for (const SettingKey& k : SettingKeys()) {
        if (k.section == section && k.key == key) return k;
    }
    throw std::out_of_range("no setting [" + std::string(section) + "] " + std::string(key));
}

std::string SettingText(const Settings& settings, const SettingKey& key) {
    Settings s = settings;  // the table reaches members of a settings object it may change
    return std::visit(
        [](auto* member) -> std::string {
            using T = std::remove_pointer_t<decltype(member)>;
            if constexpr (std::is_same_v<T, std::string>) {
                return *member;
            } else if constexpr (std::is_same_v<T, bool>) {
                return *member ? "true" : "false";
            } else {
                return std::to_string(*member);
            }
        },
        key.member(s));
}

void SetSettingText(Settings& s, const SettingKey& key, const std::string& text) {
    const std::string name = "[" + std::string(key.section) + "] " + std::string(key.key);
    std::visit(
        [&](auto* member) {
            using T = std::remove_pointer_t<decltype(member)>;
            if constexpr (std::is_same_v<T, std::string>) {
                *member = text;
            } else if constexpr (std::is_same_v<T, bool>) {
                if (text != "true" && text != "false")
                    throw VelkarinError(name + " は true か false にしてください: " + text, "settings");
                *member = text == "true";
            } else {
                int64_t value = 0;
                const char* end = text.data() + text.size();
                auto [at, ec] = std::from_chars(text.data(), end, value);
                const std::string range = std::to_string(key.lo) + "〜" + std::to_string(key.hi);
                if (text.empty() || ec != std::errc() || at != end)
                    throw VelkarinError(name + " は " + range + " の数にしてください: " + text, "settings");
                if (value < key.lo || value > key.hi)
                    throw VelkarinError(name + " が範囲外です: " + text + "（" + range + "）", "settings");
                *member = value;
            }
        },
        key.member(s));
}

}  // namespace velkarin

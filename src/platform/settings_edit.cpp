/*
 * Turns single settings into text and back by way of the rows of SettingKeys(). FindSettingKey
 * picks the row; SettingText and SetSettingText call its member function on a settings object and
 * branch on the pointer type that comes back. Setting checks the text first and assigns last, so a
 * refused value leaves the settings as they were.
 */
#include "platform/settings_edit.h"

#include <algorithm>
#include <charconv>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <type_traits>

#include "platform/error.h"

namespace velkarin {

// The reference is to the table's own row, not to a copy. Both names must match exactly, case
// included.
const SettingKey& FindSettingKey(std::string_view section, std::string_view key) {
    for (const SettingKey& k : SettingKeys()) {
        if (k.section == section && k.key == key) return k;
    }
    throw std::out_of_range("no setting [" + std::string(section) + "] " + std::string(key));
}

// The pointers from key.member lead into the local copy, so each branch has to return its text by
// value.
std::string SettingText(const Settings& settings, const SettingKey& key) {
    Settings s = settings;  // the table reaches members of a settings object it may change
    return std::visit(
        [&](auto member) -> std::string {
            using M = decltype(member);
            if constexpr (std::is_same_v<M, ChoiceMember>) {
                // The member gives a position in the choices: RakutenApi::OpenApi is 1, which
                // reads as "openapi".
                return std::string(key.choices[member.get(member.field)]);
            } else if constexpr (std::is_same_v<M, std::string*>) {
                return *member;
            } else if constexpr (std::is_same_v<M, bool*>) {
                return *member ? "true" : "false";
            } else if constexpr (std::is_same_v<M, double*>) {
                return DecimalText(*member);
            } else {
                return std::to_string(*member);
            }
        },
        key.member(s));
}

void SetSettingText(Settings& s, const SettingKey& key, const std::string& text) {
    const std::string name = "[" + std::string(key.section) + "] " + std::string(key.key);
    std::visit(
        [&](auto member) {
            using M = decltype(member);
            // Looked up for each kind of member, since a plain text key may have choices too. The
            // choice branch below relies on this check: with "classic", "creators" the text
            // "creators" gives position 1.
            const auto word = std::find(key.choices.begin(), key.choices.end(), text);
            if (!key.choices.empty() && word == key.choices.end())
                throw VelkarinError(name + " は選べる値ではありません: " + text, "settings");
            if constexpr (std::is_same_v<M, ChoiceMember>) {
                member.set(member.field, static_cast<std::size_t>(word - key.choices.begin()));
            } else if constexpr (std::is_same_v<M, std::string*>) {
                *member = text;
            } else if constexpr (std::is_same_v<M, bool*>) {
                if (text != "true" && text != "false")
                    throw VelkarinError(name + " は true か false にしてください: " + text, "settings");
                *member = text == "true";
            } else if constexpr (std::is_same_v<M, double*>) {
                const std::string range = std::to_string(key.lo) + "〜" + std::to_string(key.hi);
                std::istringstream in(text);
                // The classic locale keeps the point as decimal sign; under a global locale with a
                // decimal comma, "0.5" would stop after the 0.
                in.imbue(std::locale::classic());
                double value = 0;
                in >> value;
                // The number has to use up the whole text: "2x" reads as 2 but stops before the
                // end and is refused.
                if (text.empty() || in.fail() || !in.eof())
                    throw VelkarinError(name + " は " + range + " の数（小数も可）にしてください: " + text, "settings");
                // Written as a negation so that a NaN, which fails both comparisons, counts as out
                // of range.
                if (!(value >= static_cast<double>(key.lo) && value <= static_cast<double>(key.hi)))
                    throw VelkarinError(name + " が範囲外です: " + text + "（" + range + "）", "settings");
                *member = value;
            } else {
                int64_t value = 0;
                const char* end = text.data() + text.size();
                // from_chars skips no spaces, takes no plus sign and reports overflow in ec. "1.5"
                // stops at the point, so at differs from end and the text is refused.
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

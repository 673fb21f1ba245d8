/*
 * Converts text for an article in two independent ways: a typed count becomes a 16-bit integer,
 * and the line ends of a body become CR LF. The functions share no state.
 */
#include "driver/article_input.h"

#include <cmath>
#include <cstdlib>

#include "platform/error.h"

namespace velkarin {

// Reading stops at the first character that does not fit: "12.5abc" gives 12, "13.5" gives 14.
int16_t ReadItemCount(const std::string& text) {
    // Like the classic Val(): leading blanks skipped, an optional sign, digits, one decimal point.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::string number;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) number.push_back(text[i++]);
    bool digits = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            number.push_back(c);
            digits = true;
        } else if (c == '.' && !point) {
            number.push_back(c);
            point = true;
        } else {
            break;
        }
    }
    // Empty text, a lone sign or a lone point counts as 0, not as an error.
    if (!digits) return 0;
    double value = std::strtod(number.c_str(), nullptr);
    double rounded = std::nearbyint(value);  // default rounding mode: half to even
    // Checked after rounding and before the cast, which is undefined out of range: 32767.4 passes,
    // 32767.5 throws.
    if (rounded < -32768.0 || rounded > 32767.0) {
        throw VelkarinError("取込数 \"" + text + "\" は -32768 から 32767 の範囲で指定してください。", "item-count");
    }
    return static_cast<int16_t>(rounded);
}

std::string BodyWithCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Existing CR LF pairs stay single: "a\nb\r\n" becomes "a\r\nb\r\n".
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out.push_back('\r');
        out.push_back(text[i]);
    }
    return out;
}

}  // namespace velkarin

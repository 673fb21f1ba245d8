/*
 * Turns a keyword into percent-encoded EUC-JP or UTF-8 for a query string. Both encoders go
 * through the text once, sharing the test for characters that stay as they are and the escape
 * writer; they differ in how other characters become bytes.
 */
#include "sources/url_encode.h"

#include "platform/encoding.h"
#include "platform/text.h"

namespace velkarin {

namespace {

bool IsSafe(unsigned c) {
    return (c >= 'a' && c <= 'z') || (c >= 0x40 && c <= 0x5A) || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
           c == '.' || c == '_';
}

void Hex(std::string& out, unsigned b) { AppendPercentEscape(out, static_cast<unsigned char>(b)); }

}  // namespace

std::string UrlEncodeEuc(std::string_view text) {
    if (text.empty()) return {};
    // A character Shift_JIS cannot hold becomes "?", which is written below as %3F.
    const std::string sjis = Utf8ToCp932(text, '?');
    std::string out;
    out.reserve(sjis.size() * 3);
    std::size_t i = 0;
    while (i < sjis.size()) {
        unsigned b = static_cast<unsigned char>(sjis[i]);
        if (b == 0x20) {
            out.push_back('+');
            ++i;
        } else if (IsSafe(b)) {
            out.push_back(static_cast<char>(b));
            ++i;
        } else if (b >= 0xA1 && b <= 0xDF) {
            // Half-width katakana take one byte in Shift_JIS but need the prefix 0x8E in EUC-JP:
            // 0xB1 gives %8E%B1.
            Hex(out, 0x8E);
            Hex(out, b);
            ++i;
        } else if (((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) && i + 1 < sjis.size() && [&] {
                       unsigned s = static_cast<unsigned char>(sjis[i + 1]);
                       return (s >= 0x40 && s <= 0x7E) || (s >= 0x80 && s <= 0xFC);
                   }()) {
            unsigned s = static_cast<unsigned char>(sjis[i + 1]);
            unsigned e1;
            unsigned e2;
            // One lead byte covers two EUC-JP rows, and a trail from 0x9F on means the second. The
            // base closes the gap between leads 0x9F and 0xE0. For "あ", 82 A0 gives A4 A2; for
            // "ア", 83 41 gives A5 A2.
            const unsigned base = b < 0xE0 ? 0x60 : 0xE0;
            if (s >= 0x9F) {
                e1 = 2 * b - base;
                e2 = s + 0x02;
            } else {
                e1 = 2 * b - base - 1;
                // Shift_JIS trails skip 0x7F, so the offset drops by one after it: 7E gives DF and
                // 80 gives E0.
                e2 = s < 0x7F ? s + 0x61 : s + 0x60;
            }
            // Lead bytes from 0xF0 (user-defined and vendor rows) give an e1 past 0xFF; like the
            // classic arithmetic, only its first two hex digits are written.
            if (e1 > 0xFF) e1 >>= 4;
            Hex(out, e1);
            Hex(out, e2);
            i += 2;
        } else {
            // Takes the remaining ASCII, such as "&", and a lead byte without a valid trail, which
            // is escaped alone.
            Hex(out, b);
            ++i;
        }
    }
    return out;
}

std::string UrlEncodeUtf8(std::string_view text) {
    if (text.empty()) return {};
    std::string out;
    out.reserve(text.size() * 3);
    for (char32_t c : Utf8ToUtf32(text)) {
        if (c == 0x20) {
            out.push_back('+');
        } else if (c < 0x80 && IsSafe(c)) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x80) {
            Hex(out, c);
        } else if (c < 0x800) {
            Hex(out, 0xC0 + (c >> 6));
            Hex(out, 0x80 + (c & 0x3F));
        } else if (c < 0x10000) {
            // Six bits go into each following byte: "あ", U+3042, gives %E3%81%82.
            Hex(out, 0xE0 + (c >> 12));
            Hex(out, 0x80 + ((c >> 6) & 0x3F));
            Hex(out, 0x80 + (c & 0x3F));
        } else {
            Hex(out, 0xF0 + (c >> 18));
            Hex(out, 0x80 + ((c >> 12) & 0x3F));
            Hex(out, 0x80 + ((c >> 6) & 0x3F));
            Hex(out, 0x80 + (c & 0x3F));
        }
    }
    return out;
}

}  // namespace velkarin

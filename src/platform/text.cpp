/*
 * Measures, decodes, escapes and cleans UTF-8 text. Utf8ToUtf32 and Utf32ToUtf8 carry much of it:
 * both put U+FFFD in place of what is no character, and SanitizeUtf8, PrintableText and
 * QuotedServerText get valid output by passing through them. The escaping and case functions work
 * on bytes instead, which is enough because they change ASCII alone and no byte of a multi-byte
 * sequence is below 0x80. BlankControlCharacters edits its argument in place; the other text
 * functions return new strings.
 */
#include "platform/text.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "platform/encoding.h"

namespace velkarin {

// Judges by the lead byte alone and does not look at what follows. A continuation byte or a lead
// from 0xF8 up gives 1, so a caller stepping by the result moves on even through broken text.
std::size_t Utf8SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

// One pass from left to right, and decoded output is not read again: "&#38;#60;" becomes "&#60;",
// not "<".
std::string DecodeNumericReferences(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '&' && i + 2 < text.size() && text[i + 1] == '#') {
            const bool hex = text[i + 2] == 'x' || text[i + 2] == 'X';
            std::size_t k = i + (hex ? 3 : 2);
            const std::size_t digitsStart = k;
            char32_t cp = 0;
            bool ok = true;
            for (; k < text.size() && text[k] != ';'; ++k) {
                const char c = text[k];
                const int v = hex ? HexDigitValue(c) : c >= '0' && c <= '9' ? c - '0' : -1;
                // Eight digits at most, leading zeros included, so that cp cannot overflow: even
                // FFFFFFFF fits in 32 bits.
                if (v < 0 || k - digitsStart >= 8) {
                    ok = false;
                    break;
                }
                cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(v);
            }
            // Here k is in range only if the loop stopped at a semicolon. A reference without
            // digits, to zero, to a surrogate or beyond U+10FFFF is left as written.
            ok = ok && k < text.size() && k > digitsStart && cp != 0 && cp <= 0x10FFFF &&
                 !(cp >= 0xD800 && cp <= 0xDFFF);
            if (ok) {
                out += Utf32ToUtf8(std::u32string(1, cp));
                i = k + 1;
                continue;
            }
        }
        // After a failed reference just its ampersand is copied and the scan resumes behind it, so
        // a good one further in is still found: "&#1&#65;" gives "&#1A".
        out.push_back(text[i++]);
    }
    return out;
}

namespace {

// The markup escapes; quotes only where the text may stand in an attribute.
std::string Escaped(std::string_view text, bool quotes) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (quotes && c == '"')
            out += "&quot;";
        else if (quotes && c == '\'')
            out += "&#39;";
        else
            out.push_back(c);
    }
    return out;
}

}  // namespace

std::string EscapeMarkup(std::string_view text) { return Escaped(text, true); }

std::string EscapeElementText(std::string_view text) { return Escaped(text, false); }

// Counts code points as the bytes that are not continuation bytes, without validating: "aあ" has
// four bytes and length 2.
std::size_t Utf8Length(std::string_view utf8) {
    std::size_t n = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) != 0x80) ++n;
    }
    return n;
}

// The offset may be at most the text's size. Stepping back from 4 in "aあ" passes the two
// continuation bytes and returns 1, where あ begins.
std::size_t Utf8PrevChar(std::string_view utf8, std::size_t byteOffset) {
    if (byteOffset == 0) return 0;
    std::size_t i = byteOffset - 1;
    while (i > 0 && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) --i;
    return i;
}

std::u32string Utf8ToUtf32(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        unsigned char b = static_cast<unsigned char>(utf8[i]);
        std::size_t n = Utf8SequenceLength(b);
        char32_t cp;
        // A sequence cut off by the end of the text fails here, and the loop below then reads none
        // of its bytes.
        bool ok = i + n <= utf8.size();
        if (n == 1) {
            cp = b < 0x80 ? b : 0xFFFD;
        } else {
            // The shift leaves the payload bits of the lead: for three bytes 0x7F >> 3 is 0x0F. E3
            // 81 82 thus builds 0x3, 0xC1 and finally 0x3042, あ.
            cp = b & (0x7F >> n);
            for (std::size_t k = 1; ok && k < n; ++k) {
                unsigned char c = static_cast<unsigned char>(utf8[i + k]);
                if ((c & 0xC0) != 0x80)
                    ok = false;
                else
                    cp = (cp << 6) | (c & 0x3F);
            }
            // An overlong form would smuggle ASCII past checks ("C0 AF" for "/"); surrogates and
            // values above U+10FFFF are no characters at all.
            static constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
            if (ok && (cp < kSmallest[n] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)) ok = false;
            if (!ok) {
                cp = 0xFFFD;
                // Only the lead is given up, so a good character right after a broken sequence
                // survives: E3 81 41 gives U+FFFD twice, then "A".
                n = 1;
            }
        }
        out.push_back(cp);
        i += n;
    }
    return out;
}

std::string Utf32ToUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        // Done before the length is chosen, so the replacement is written as an ordinary
        // three-byte character and the result is valid UTF-8 for any input.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// One byte becomes one space, so the length and all offsets stay valid. Returns how many were
// replaced; DEL (0x7F) is left alone.
std::size_t BlankControlCharacters(std::string& text) {
    std::size_t n = 0;
    for (char& c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass for control
        // characters without the cast.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') {
            c = ' ';
            ++n;
        }
    }
    return n;
}

// Knows the five names below and numeric references; others, such as "&nbsp;", stay as written.
// Each is decoded once: "&amp;lt;" gives "&lt;".
std::string DecodeHtmlEntities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '&') {
            const std::size_t semi = text.find(';', i);
            // The limit keeps a stray ampersand from pairing with a distant semicolon. The longest
            // six-digit hex form, "&#x10FFFF;", has its semicolon at distance 9.
            if (semi != std::string_view::npos && semi - i <= 10) {
                const std::string_view entity = text.substr(i + 1, semi - i - 1);
                std::string decoded;
                if (entity == "amp")
                    decoded = "&";
                else if (entity == "lt")
                    decoded = "<";
                else if (entity == "gt")
                    decoded = ">";
                else if (entity == "quot")
                    decoded = "\"";
                else if (entity == "apos")
                    decoded = "'";
                else if (entity.size() > 1 && entity[0] == '#') {
                    // A numeric reference decodes exactly as DecodeNumericReferences reads it.
                    decoded = DecodeNumericReferences(text.substr(i, semi - i + 1));
                    // A refused reference comes back unchanged, with its full length and its
                    // ampersand. Clearing it marks it as not decoded, so it is copied literally
                    // below.
                    if (decoded.size() == semi - i + 1 && decoded[0] == '&') decoded.clear();
                }
                if (!decoded.empty()) {
                    out += decoded;
                    i = semi + 1;
                    continue;
                }
            }
        }
        out.push_back(text[i++]);
    }
    return out;
}

// Makes control characters visible as escapes. keepLineBreaks spares line feeds and tabs, but a
// carriage return is still written as \x0D.
std::string PrintableText(std::string_view text, bool keepLineBreaks) {
    std::string out;
    out.reserve(text.size());
    char buf[8];
    for (char32_t c : Utf8ToUtf32(text)) {
        if (keepLineBreaks && (c == U'\n' || c == U'\t')) {
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(c));
            out += buf;
        } else if (c >= 0x80 && c <= 0x9F) {
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
            out += buf;
        } else {
            out += Utf32ToUtf8(std::u32string_view(&c, 1));
        }
    }
    return out;
}

std::string QuotedServerText(std::string_view text) {
    std::u32string chars = Utf8ToUtf32(text);
    const bool cut = chars.size() > kQuotedServerTextChars;
    // Cutting whole code points cannot split a UTF-8 sequence. It comes before the escaping, so
    // the limit counts the server's characters and the printed text may be longer.
    if (cut) chars.resize(kQuotedServerTextChars);
    return PrintableText(Utf32ToUtf8(chars)) + (cut ? "…" : "");
}

// Independent of the locale: letters outside a to z keep their case.
std::string AsciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = AsciiLower(c);
    return out;
}

// An empty prefix matches any text.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (AsciiLower(text[i]) != AsciiLower(prefix[i])) return false;
    }
    return true;
}

// Valid UTF-8 comes back byte for byte, so comparing the result with the input tells whether the
// input was valid; FirstUtf8Line does so.
std::string SanitizeUtf8(std::string_view text) { return Utf32ToUtf8(Utf8ToUtf32(text)); }

std::string ReplaceAll(std::string_view text, std::string_view search, std::string_view replacement) {
    // An empty search text would match without moving pos, and the loop would not end.
    if (search.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    const std::boyer_moore_horspool_searcher finder(search.begin(), search.end());
    auto pos = text.begin();
    while (true) {
        auto hit = std::search(pos, text.end(), finder);
        out.append(pos, hit);
        if (hit == text.end()) break;
        out.append(replacement);
        // Goes on behind the match and never rescans the replacement, so doubling a quote ends.
        // Matches do not overlap: "aa" to "b" turns "aaa" into "ba".
        pos = hit + static_cast<std::ptrdiff_t>(search.size());
    }
    return out;
}

}  // namespace velkarin

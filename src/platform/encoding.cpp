/*
 * Converts text between encodings through iconv, and writes and reads percent escapes.
 * ConvertEncoding does the whole-string work: it borrows a descriptor cached for the thread, pumps
 * the input through a fixed buffer and steps over what iconv refuses. The CP932 conversions wrap
 * it, while EscapeNonCp932AsHtml tests one character at a time on the same cached descriptors.
 * Those carry conversion state, so CachedIconv resets one each time it hands it out. The percent
 * functions work byte by byte and need no iconv.
 */
#include "platform/encoding.h"

#include <iconv.h>

#include <cerrno>
#include <map>
#include <utility>

#include "platform/error.h"
#include "platform/text.h"

namespace velkarin {
namespace {

// iconv descriptors are costly to open (the conversion modules are looked up each time) and not
// safe to share between threads: each thread keeps one per pair of encodings.
struct IconvCache {
    std::map<std::pair<std::string, std::string>, iconv_t> open;
    // Runs when the owning thread ends, so callers must not close a descriptor they were given.
    ~IconvCache() {
        for (auto& [key, cd] : open) iconv_close(cd);
    }
};

iconv_t CachedIconv(const char* to, const char* from) {
    thread_local IconvCache holder;
    auto& cache = holder.open;
    auto key = std::make_pair(std::string(to), std::string(from));
    auto it = cache.find(key);
    if (it == cache.end()) {
        iconv_t cd = iconv_open(to, from);
        // iconv_open reports failure as -1, not null. Throwing before the emplace keeps the bad
        // value out of the cache, so a later call tries to open it again.
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            throw VelkarinError(std::string("文字コード変換を用意できません: ") + from + " → " + to, "encoding");
        }
        it = cache.emplace(key, cd).first;
    }
    // An earlier conversion may have stopped halfway, by a throw or on a refused character, and
    // its state must not leak into this one.
    iconv(it->second, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    return it->second;
}

bool IsUtf8Encoding(const char* name) {
    std::string n = AsciiUpper(name);
    return n == "UTF-8" || n == "UTF8";
}

}  // namespace

std::string ConvertEncoding(std::string_view input, const char* from, const char* to, char replacement, bool* lossy) {
    if (lossy) *lossy = false;
    if (input.empty()) return {};
    iconv_t cd = CachedIconv(to, from);
    std::string out;
    out.reserve(input.size() * 3 / 2 + 16);
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char buf[4096];
    // Decides how far to skip after a refusal: by whole characters in UTF-8, by bytes in other
    // encodings.
    const bool fromUtf8 = IsUtf8Encoding(from);
    while (inLeft > 0) {
        char* o = buf;
        std::size_t oLeft = sizeof buf;
        std::size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buf, o - buf);
        if (r != static_cast<std::size_t>(-1)) continue;
        // The buffer is full, which is no fault: iconv has moved `in` and `inLeft` past what it
        // converted, so the next round goes on from there with the buffer emptied.
        if (errno == E2BIG) continue;
        // EILSEQ: a character the target lacks or an invalid input byte; EINVAL: cut-off input.
        if (replacement == 0) {
            throw VelkarinError(std::string("文字コード ") + to + " に変換できない文字があります。", "encoding");
        }
        if (lossy) *lossy = true;
        out.push_back(replacement);
        std::size_t skip = 1;
        // iconv leaves `in` at the start of the refused sequence. Skipping the whole character
        // gives one replacement for it: an emoji of four bytes becomes one "?", not four. The cap
        // matters for a character cut off at the end, since `inLeft` is unsigned and would wrap
        // around.
        if (fromUtf8) {
            skip = Utf8SequenceLength(static_cast<unsigned char>(*in));
            if (skip > inLeft) skip = inLeft;
        } else if (errno == EINVAL) {
            // The input ends inside a character, so the remaining bytes can never be completed and
            // one replacement stands for them all.
            skip = inLeft;
        }
        in += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Flush any shift state.
    char* o = buf;
    std::size_t oLeft = sizeof buf;
    iconv(cd, nullptr, nullptr, &o, &oLeft);
    out.append(buf, o - buf);
    return out;
}

std::string Utf8ToCp932(std::string_view utf8, char replacement, bool* lossy) {
    return ConvertEncoding(utf8, "UTF-8", "CP932", replacement, lossy);
}

std::string Cp932ToUtf8(std::string_view cp932) {
    // U+FFFD takes three bytes in UTF-8 but ConvertEncoding inserts a single char, so the byte
    // 0x01 marks the places first and is swapped for the full sequence afterwards.
    static const char kReplacement[] = "\xEF\xBF\xBD";
    // Bytes that are no CP932 character become U+FFFD (not "?", so nothing looks like real text).
    std::string out = ConvertEncoding(cp932, "CP932", "UTF-8", '\x01');
    std::string fixed;
    fixed.reserve(out.size());
    for (char c : out) {
        if (c == '\x01')
            fixed += kReplacement;
        else
            fixed.push_back(c);
    }
    return fixed;
}

// Runs the whole conversion and keeps only the flag. The replacement must not be 0, or a character
// that does not fit would throw instead of giving false. Empty text fits.
bool FitsCp932(std::string_view utf8) {
    bool lossy = false;
    Utf8ToCp932(utf8, '?', &lossy);
    return !lossy;
}

namespace {

// Whether one UTF-8 character has a CP932 form, without allocating.
bool CharFitsCp932(std::string_view ch) {
    iconv_t cd = CachedIconv("CP932", "UTF-8");
    char* in = const_cast<char*>(ch.data());
    std::size_t inLeft = ch.size();
    char buf[16];
    char* out = buf;
    std::size_t outLeft = sizeof buf;
    // The buffer has ample room for one character, which takes at most two bytes in CP932, so a
    // failure here is about the character and not about space.
    return iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0;
}

}  // namespace

// The high four bits pick the first digit, the low four the second: 0xE3 gives 14 and 3, so "%E3".
// The byte is unsigned because a negative char would index before the digits.
void AppendPercentEscape(std::string& out, unsigned char byte, bool smallDigits) {
    const char* digits = smallDigits ? "0123456789abcdef" : "0123456789ABCDEF";
    out += '%';
    out += digits[byte >> 4];
    out += digits[byte & 15];
}

std::string PercentEncoded(std::string_view text, bool (*keep)(unsigned char), PercentStyle style) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // `keep` is asked before the style, so a blank it takes stays a blank even with
        // plusForBlank.
        if (keep(c)) {
            out += ch;
        } else if (c == ' ' && style.plusForBlank) {
            out += '+';
        } else {
            AppendPercentEscape(out, c, style.smallDigits);
        }
    }
    return out;
}

bool IsUrlUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string PercentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs two more characters, so a "%" near the end, as in "100%", is copied as
        // it stands. Decoded bytes are not looked at again: "%2541" becomes "%41", not "A". A "+"
        // is not turned back into a blank.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = HexDigitValue(text[i + 1]), lo = HexDigitValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string EscapeNonCp932AsHtml(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        std::size_t n = Utf8SequenceLength(b);
        // Text cut off inside its last character gives a shorter piece, so `i` never passes the
        // end.
        if (i + n > utf8.size()) n = utf8.size() - i;
        std::string_view ch = utf8.substr(i, n);
        if (CharFitsCp932(ch)) {
            out += ch;
        } else {
            // The reference holds the code point in decimal: U+1F600 becomes "&#128512;". A piece
            // that decodes to nothing is written as U+FFFD, "&#65533;".
            std::u32string cp = Utf8ToUtf32(ch);
            out += "&#" + std::to_string(cp.empty() ? 0xFFFD : static_cast<unsigned long>(cp[0])) + ";";
        }
        i += n;
    }
    return out;
}

}  // namespace velkarin

/*
 * Turns the bytes of an outside answer into UTF-8. DecodeToUtf8 looks for a byte-order mark first,
 * then takes the name that DeclaredEncoding reads through ValueAfter and picks a conversion by it.
 * That name is in lower case, which the comparisons rely on. No name at all means UTF-8, while a
 * name that no conversion accepts ends in a VelkarinError.
 */
#include "net/text_decode.h"

#include "platform/encoding.h"
#include "platform/error.h"
#include "platform/text.h"

namespace velkarin {

namespace {

// The value after `key=` in text, up to a quote, blank, semicolon or '?'.
std::string ValueAfter(const std::string& text, const std::string& key) {
    // The search minds case, so callers lower-case the text first. From charset="utf-8"; x=1 it
    // steps over the '=' and the opening quote and stops at the closing one, giving utf-8. A
    // missing key gives an empty string, just as an empty value does.
    auto p = text.find(key);
    if (p == std::string::npos) return {};
    p += key.size();
    while (p < text.size() && (text[p] == ' ' || text[p] == '=')) ++p;
    if (p < text.size() && (text[p] == '"' || text[p] == '\'')) ++p;
    std::size_t e = p;
    while (e < text.size() && text[e] != '"' && text[e] != '\'' && text[e] != ';' && text[e] != ' ' && text[e] != '?')
        ++e;
    return text.substr(p, e - p);
}

}  // namespace

std::string DeclaredEncoding(std::string_view bytes, std::string_view contentType) {
    std::string ct = AsciiLower(contentType);
    std::string fromHeader = ValueAfter(ct, "charset");
    if (!fromHeader.empty()) return fromHeader;
    std::string_view head = bytes.substr(0, 200);
    if (head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);
    if (head.substr(0, 5) != "<?xml") return {};
    auto end = head.find("?>");
    // Without a closing ?> in the first 200 bytes, end is npos and the whole head is searched.
    std::string decl = AsciiLower(head.substr(0, end));
    return ValueAfter(decl, "encoding");
}

std::string DecodeToUtf8(std::string_view bytes, std::string_view contentType) {
    if (bytes.size() >= 2 &&
        ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF'))) {
        // The mark outranks any declared charset and stays in the bytes, since it tells iconv the
        // byte order.
        return SanitizeUtf8(ConvertEncoding(bytes, "UTF-16", "UTF-8", '?'));
    }
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    std::string enc = DeclaredEncoding(bytes, contentType);
    if (enc == "shift_jis" || enc == "shift-jis" || enc == "sjis" || enc == "x-sjis" || enc == "cp932" ||
        enc == "windows-31j" || enc == "ms_kanji") {
        return Cp932ToUtf8(bytes);
    }
    if (enc == "euc-jp" || enc == "x-euc-jp" || enc == "eucjp") {
        return SanitizeUtf8(ConvertEncoding(bytes, "EUC-JP-MS", "UTF-8", '?'));
    }
    if (enc == "iso-8859-1" || enc == "latin1" || enc == "us-ascii") {
        // Every byte is a Latin-1 character, so the result needs no SanitizeUtf8 pass.
        return ConvertEncoding(bytes, "ISO-8859-1", "UTF-8", '?');
    }
    if (enc.empty() || enc == "utf-8" || enc == "utf8") return SanitizeUtf8(bytes);
    // Any other charset iconv knows (ISO-2022-JP, Windows-1252, ...) is decoded with it. The name
    // comes from the server: only a plain name reaches iconv, never its "//" suffixes.
    const bool plainName =
        enc.size() <= 40 && enc.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-_.:") == std::string::npos;
    try {
        // A VelkarinError from the conversion drops through to the message below, as a name that
        // is not plain does.
        if (plainName) return SanitizeUtf8(ConvertEncoding(bytes, enc.c_str(), "UTF-8", '?'));
    } catch (const VelkarinError&) {
    }
    std::string shown;
    for (char c : enc.substr(0, 40)) shown.push_back(c >= 0x20 && c < 0x7F ? c : '?');
    throw VelkarinError("応答の文字コード \"" + shown + "\" は扱えません。", "encoding");
}

}  // namespace velkarin

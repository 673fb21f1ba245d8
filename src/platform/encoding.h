#pragma once
// Code page conversion (iconv): the CP932 of every file and the charsets servers answer in; and
// percent-encoding, the one writer and reader of "%XX" escapes.
#include <string>
#include <string_view>

namespace velkarin {

// Converts between two iconv encodings. Characters the target lacks become `replacement` when it
// is not 0; with 0 the conversion throws VelkarinError. Invalid input bytes are replaced likewise.
std::string ConvertEncoding(std::string_view input, const char* from, const char* to, char replacement = '?',
                            bool* lossy = nullptr);

// UTF-8 <-> Shift_JIS in its Windows form (CP932), the code page of every file.
std::string Utf8ToCp932(std::string_view utf8, char replacement = '?', bool* lossy = nullptr);
std::string Cp932ToUtf8(std::string_view cp932);

// True when every character of the text has a CP932 form.
bool FitsCp932(std::string_view utf8);

// Replaces each character that CP932 cannot hold by an HTML numeric character reference (&#NNNN;);
// DecodeNumericReferences (platform/text.h) undoes it.
std::string EscapeNonCp932AsHtml(std::string_view utf8);

// Appends "%XX" for one byte: capital hex digits, or small ones with `smallDigits`.
void AppendPercentEscape(std::string& out, unsigned char byte, bool smallDigits = false);

struct PercentStyle {
    bool smallDigits = false;   // "%e3" instead of "%E3"
    bool plusForBlank = false;  // a blank as "+", as HTML forms send it
};

// Every byte of the text that `keep` does not take written as "%XX". Which bytes stay is the
// caller's rule: a query value, a header parameter and a Slug each keep a set of their own.
std::string PercentEncoded(std::string_view text, bool (*keep)(unsigned char), PercentStyle style = {});

// The unreserved characters of RFC 3986: ASCII letters and digits, "-", ".", "_" and "~".
bool IsUrlUnreserved(unsigned char c);

// The value of a hexadecimal digit of either case; -1 for any other character.
int HexDigitValue(char c);

// Every "%" followed by two hex digits becomes the byte they give; anything else stays as it
// stands.
std::string PercentDecoded(std::string_view text);

}  // namespace velkarin

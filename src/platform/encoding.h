#pragma once
// Code page conversion (iconv): the CP932 of every file and the charsets servers answer in.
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

}  // namespace velkarin

#pragma once
// The two keyword encoders of the content services' query strings. Both write a blank as "+",
// leave a-z, "@" to "Z", 0-9 and "*", "-", ".", "_" as they are, and write capital hex digits.
#include <string>
#include <string_view>

namespace velkarin {

// The percent-encoded EUC-JP form (for the blog search). The text goes through Shift_JIS first
// and each double-byte pair is mapped arithmetically to its EUC-JP pair.
std::string UrlEncodeEuc(std::string_view text);

// The percent-encoded UTF-8 form (for the shops). A character beyond U+FFFF is written in its
// standard four-byte form.
std::string UrlEncodeUtf8(std::string_view text);

}  // namespace velkarin

#pragma once
// Decoding answers from the outside to UTF-8 by their declared encoding.
#include <string>
#include <string_view>

namespace velkarin {

// The encoding an answer declares: the charset of its Content-Type, else the encoding of its XML
// declaration; empty when it declares none.
std::string DeclaredEncoding(std::string_view bytes, std::string_view contentType = {});

// Decodes to UTF-8: Shift_JIS (as CP932) and EUC-JP are converted, UTF-16 with a byte-order mark
// is converted, any other charset iconv knows is converted with iconv, and an answer that declares
// none (or UTF-8) is taken as UTF-8 with invalid bytes replaced. A UTF-8 byte-order mark is dropped.
// Throws VelkarinError for a declared charset that cannot be decoded.
std::string DecodeToUtf8(std::string_view bytes, std::string_view contentType = {});

}  // namespace velkarin

#pragma once
#include <string>
#include <string_view>

namespace velkarin {

// Replaces every occurrence of `search` (case-sensitive); the search resumes after each inserted
// replacement, so a replacement holding the search text is not searched again. Linear in the
// length of the text. An empty search text returns the text unchanged.
std::string ReplaceAll(std::string_view text, std::string_view search, std::string_view replacement);

}  // namespace velkarin

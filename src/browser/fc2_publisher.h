#pragma once
// The FC2 publisher's category lookup, on its own so that it can be checked without a browser.
#include <optional>
#include <string>

namespace velkarin {

// The option value of `category` in the editor's body markup (classic form): the option whose
// text is the category followed by an ideographic space. The key is compared as upper case
// against the markup as it stands. Empty when the category is not there, or when no
// "<OPTION value=" comes before it.
std::optional<std::string> FindFc2CategoryValue(const std::string& bodyMarkup, const std::string& category);

}  // namespace velkarin

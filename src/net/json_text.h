#pragma once
// Reading a server's JSON answer without letting it choose how much memory the reading takes: a
// document nesting deeper than any answer of the services we talk to is refused before it is
// parsed, since a parser builds one value per "[" whatever the text's size cap allowed through.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <string_view>

namespace velkarin {

// Deeper than any answer of WordPress, the shops or YouTube (they nest below ten).
inline constexpr std::size_t kMaxJsonDepth = 64;

// The answer as JSON; a discarded value (is_discarded()) when it is not one JSON document or
// nests deeper than kMaxJsonDepth.
nlohmann::json ParseJsonAnswer(std::string_view text);

// The first JSON object of a text that holds other things around it (a PHP notice printed before
// the JSON, a warning after it), read as above; a discarded value when no "{" starts an object
// that can be read. Tries a few "{" only, so a text full of them costs no more than a few parses.
nlohmann::json FirstJsonObject(std::string_view text);
// The same for the first JSON array.
nlohmann::json FirstJsonArray(std::string_view text);

}  // namespace velkarin

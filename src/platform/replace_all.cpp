/*
 * Copies the text into a new string piece by piece, with the replacement put in for each hit.
 */
#include "platform/replace_all.h"

#include <algorithm>
#include <functional>

namespace velkarin {

std::string ReplaceAll(std::string_view text, std::string_view search, std::string_view replacement) {
    // An empty search text would match without moving on, and the loop would never end.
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
        // Stepping over the whole hit keeps matches apart: "aaa" with "aa" replaced by "b" gives
        // "ba".
        pos = hit + static_cast<std::ptrdiff_t>(search.size());
    }
    return out;
}

}  // namespace velkarin

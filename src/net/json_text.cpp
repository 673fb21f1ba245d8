#include "net/json_text.h"

namespace velkarin {

namespace {

// A notice quoting code may hold a "{" or two before the answer's own.
constexpr int kMaxValueStarts = 8;

struct Extent {
    bool tooDeep = false;
    std::size_t end = std::string_view::npos;  // one past the value that starts at `from`
};

// How deep the brackets of the text nest, strings skipped, from `from` until the value opened there
// closes (when `stopAtClose`) or the text ends.
Extent Scan(std::string_view text, std::size_t from, bool stopAtClose) {
    Extent e;
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth) {
                e.tooDeep = true;
                return e;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            if (--depth == 0 && stopAtClose) {
                e.end = i + 1;
                return e;
            }
        }
    }
    return e;
}

}  // namespace

nlohmann::json ParseJsonAnswer(std::string_view text) {
    if (Scan(text, 0, false).tooDeep) return nlohmann::json(nlohmann::json::value_t::discarded);
    return nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
}

namespace {

nlohmann::json FirstJsonValue(std::string_view text, char open) {
    std::size_t at = text.find(open);
    for (int tries = 0; at != std::string_view::npos && tries < kMaxValueStarts; ++tries) {
        const Extent e = Scan(text, at, true);
        if (e.tooDeep) break;
        if (e.end != std::string_view::npos) {
            nlohmann::json doc = nlohmann::json::parse(text.substr(at, e.end - at), nullptr, false);
            if (open == '{' ? doc.is_object() : doc.is_array()) return doc;
        }
        at = text.find(open, at + 1);
    }
    return nlohmann::json(nlohmann::json::value_t::discarded);
}

}  // namespace

nlohmann::json FirstJsonObject(std::string_view text) { return FirstJsonValue(text, '{'); }
nlohmann::json FirstJsonArray(std::string_view text) { return FirstJsonValue(text, '['); }

}  // namespace velkarin

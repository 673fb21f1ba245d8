#include "platform/published.h"

namespace velkarin {

bool IsArticleAddress(const std::string& text) {
    std::string rest;
    if (text.rfind("http://", 0) == 0) rest = text.substr(7);
    else if (text.rfind("https://", 0) == 0) rest = text.substr(8);
    else return false;
    if (rest.empty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#') return false;
    // Blanks and control characters would let an answer smuggle text into a message or a terminal.
    for (unsigned char c : text) {
        if (c <= 0x20 || c == 0x7f) return false;
    }
    return true;
}

}  // namespace velkarin

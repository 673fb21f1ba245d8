#include "platform/published.h"

#include <algorithm>

namespace velkarin {

bool IsWebAddress(const std::string& text) {
    std::size_t hostStart = 0;
    for (const std::string scheme : {"http://", "https://"}) {
        if (text.size() > scheme.size() && std::equal(scheme.begin(), scheme.end(), text.begin(), [](char a, char b) {
                return a == ((b >= 'A' && b <= 'Z') ? static_cast<char>(b - 'A' + 'a') : b);
            })) {
            hostStart = scheme.size();
        }
    }
    if (hostStart == 0) return false;
    const char first = text[hostStart];
    if (first == '/' || first == ':' || first == '?' || first == '#') return false;
    // No blank or control character anywhere: an address never holds one, and an answer must not
    // smuggle text into a message or a terminal.
    return std::none_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) == 0x7f;
    });
}

}  // namespace velkarin

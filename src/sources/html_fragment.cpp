/*
 * Turns service text into HTML-ready text and filters link addresses by scheme, passing each
 * accepted address through the same escaping as ordinary text.
 */
#include "sources/html_fragment.h"

#include "platform/encoding.h"
#include "platform/text.h"

namespace velkarin {

// Markup is escaped first: the numeric references added afterwards contain "&", which would
// otherwise be escaped again.
std::string EscapeHtml(std::string_view text) { return EscapeNonCp932AsHtml(EscapeMarkup(text)); }

std::string LinkAttribute(std::string_view url) {
    const std::string_view blanks = " \t\r\n\f";
    const auto b = url.find_first_not_of(blanks);
    if (b == std::string_view::npos) return {};
    url = url.substr(b, url.find_last_not_of(blanks) - b + 1);
    // An address without a scheme, such as "example.com/a" or "/a", is dropped, not completed.
    const auto colon = url.find(':');
    if (colon == std::string_view::npos) return {};
    // Upper-casing makes the comparison ignore case, so "Https:" passes.
    const std::string scheme = AsciiUpper(url.substr(0, colon));
    if (scheme != "HTTP" && scheme != "HTTPS") return {};
    return EscapeHtml(url);
}

}  // namespace velkarin

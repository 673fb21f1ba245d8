/*
 * Wraps the escaped label in a paragraph, or yields nothing without one.
 */
#include "driver/disclosure.h"

#include "sources/html_fragment.h"

namespace velkarin {

std::string DisclosureParagraph(const std::string& label) {
    if (label.empty()) return {};
    return "<p>" + EscapeHtml(label) + "</p>";
}

}  // namespace velkarin

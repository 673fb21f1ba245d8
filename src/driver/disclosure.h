#pragma once
// The advertising disclosure: an article whose links earn the author money says so plainly, near
// the top, before the advertising (Japanese law since 2023-10-01; search engines also ask for
// rel="sponsored" on such links).
#include <string>

namespace velkarin {

// The label as the article's first paragraph, escaped; empty for an empty label.
std::string DisclosureParagraph(const std::string& label);

}  // namespace velkarin

#pragma once
// Putting text from outside services into the HTML fragments the article carries. A feed or a
// shop may send markup or script in any field; none of it may reach the published page as markup.
// (Query values are encoded by EncodeQueryValue, net/url.h.)
#include <string>
#include <string_view>

namespace velkarin {

// Text for an element's content or a quoted attribute: & < > " ' become entities, and a
// character that the work file's code page cannot hold becomes a numeric reference, so it
// survives the round trip through the file.
std::string EscapeHtml(std::string_view text);

// An address for href or src: only an http: or https: address is kept (blanks around it
// dropped), escaped for a double-quoted attribute; anything else gives the empty string.
std::string LinkAttribute(std::string_view url);

}  // namespace velkarin

#pragma once
// Page markup in the classic form the publishers search: upper-case tag names, attribute values
// unquoted unless they hold a blank, quote, "<", ">" or "=", boolean attributes as their bare
// name, whitespace-only text between tags as one blank.
//
// The input is the DOM as the page script walks it (see page_scripts.h), one JSON value per node:
//   element {"t": tagName, "a": [[name, value], ...], "c": [child, ...]}
//   text    {"x": data}
//   comment {"m": data}
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velkarin {

// The markup of a list of sibling nodes whose parent element has the tag `parentTag` (it decides
// whether text is raw, as in SCRIPT, or kept as written, as in PRE).
std::string SerializeClassicNodes(const nlohmann::json& nodes, std::string_view parentTag = "BODY");

// The markup of one node, its own tag included (OuterHTML).
std::string SerializeClassicNode(const nlohmann::json& node, std::string_view parentTag = "BODY");

}  // namespace velkarin

/*
 * Turns the JSON node tree of a page into markup by walking it recursively. The two public
 * functions upper-case the parent tag and hand an empty string down; AppendNodes and AppendNode
 * call each other and append to that one string, so document order is output order. The parent's
 * tag travels along because it decides how text is escaped and folded. Nodes of an unexpected
 * shape add nothing and raise no error.
 */
#include "browser/classic_markup.h"

#include <algorithm>
#include <array>

#include "platform/text.h"

namespace velkarin {

namespace {

using nlohmann::json;

bool OneOf(std::string_view name, std::initializer_list<std::string_view> list) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Elements without an end tag. The list is upper case and compared exactly, so the tag must be
// upper-cased first, as AppendNode does.
bool IsVoid(std::string_view tag) {
    return OneOf(tag, {"AREA", "BASE", "BASEFONT", "BGSOUND", "BR", "COL", "EMBED", "FRAME", "HR", "IMG", "INPUT",
                       "KEYGEN", "LINK", "META", "PARAM", "SOURCE", "TRACK", "WBR"});
}

// Text of these elements is written as it stands: escaping it would change the script or style.
bool IsRawText(std::string_view tag) {
    return OneOf(tag, {"SCRIPT", "STYLE", "XMP", "IFRAME", "NOEMBED", "NOFRAMES", "PLAINTEXT", "NOSCRIPT"});
}

// Whitespace is content here, so it is not folded into one blank.
bool KeepsWhitespace(std::string_view tag) { return IsRawText(tag) || OneOf(tag, {"PRE", "TEXTAREA", "LISTING"}); }

bool IsBooleanAttribute(std::string_view lowerName) {
    return OneOf(lowerName,
                 {"allowfullscreen", "async",     "autofocus",  "autoplay", "checked",        "compact",     "controls",
                  "declare",         "default",   "defer",      "disabled", "formnovalidate", "hidden",      "inert",
                  "ismap",           "itemscope", "loop",       "multiple", "muted",          "nohref",      "nomodule",
                  "noresize",        "noshade",   "novalidate", "nowrap",   "open",           "playsinline", "readonly",
                  "required",        "reversed",  "selected"});
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// U+00A0 in UTF-8. It takes two bytes, so both escape functions step over the second one after a
// match.
const std::string_view kNbsp = "\xC2\xA0";

std::string EscapeText(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (s.compare(i, kNbsp.size(), kNbsp) == 0) {
            out += "&nbsp;";
            ++i;
        } else
            out.push_back(c);
    }
    return out;
}

// Leaves "<" and ">" as they are, unlike EscapeText; AppendAttribute puts values holding them in
// quotes. Only the double quote needs escaping, since that is the one quote character used there.
std::string EscapeAttribute(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '&')
            out += "&amp;";
        else if (c == '"')
            out += "&quot;";
        else if (s.compare(i, kNbsp.size(), kNbsp) == 0) {
            out += "&nbsp;";
            ++i;
        } else
            out.push_back(c);
    }
    return out;
}

void AppendAttribute(std::string& out, const std::string& name, const std::string& value) {
    out += ' ';
    out += name;
    // A boolean attribute loses its value only when that says nothing more: checked="checked"
    // becomes checked, while hidden="until-found" keeps its value.
    if (IsBooleanAttribute(AsciiLower(name)) && (value.empty() || AsciiLower(value) == AsciiLower(name))) return;
    // Decided on the raw value, before escaping: 12 gives value=12, "a b" gives value="a b". An
    // empty value is quoted too, so that something stands after the "=".
    const bool needsQuotes = value.empty() || std::any_of(value.begin(), value.end(), [](char c) {
                                 return IsBlank(c) || c == '"' || c == '\'' || c == '<' || c == '>' || c == '=';
                             });
    out += '=';
    if (needsQuotes) out += '"';
    out += EscapeAttribute(value);
    if (needsQuotes) out += '"';
}

void AppendNode(std::string& out, const json& node, std::string_view parentTag);

void AppendNodes(std::string& out, const json& nodes, std::string_view parentTag) {
    if (!nodes.is_array()) return;
    for (const json& n : nodes) AppendNode(out, n, parentTag);
}

void AppendNode(std::string& out, const json& node, std::string_view parentTag) {
    if (!node.is_object()) return;
    // The keys are tried in the order x, m, t, and the first one holding a string decides the
    // node's kind.
    if (auto t = node.find("x"); t != node.end() && t->is_string()) {
        const std::string& text = t->get_ref<const std::string&>();
        if (KeepsWhitespace(parentTag)) {
            out += IsRawText(parentTag) ? text : EscapeText(text);
        } else if (!text.empty() && std::all_of(text.begin(), text.end(), IsBlank)) {
            out += ' ';
        } else {
            out += EscapeText(text);
        }
        return;
    }
    if (auto m = node.find("m"); m != node.end() && m->is_string()) {
        out += "<!--" + m->get<std::string>() + "-->";
        return;
    }
    auto t = node.find("t");
    if (t == node.end() || !t->is_string()) return;
    const std::string tag = AsciiUpper(t->get<std::string>());
    out += '<';
    out += tag;
    if (auto a = node.find("a"); a != node.end() && a->is_array()) {
        for (const json& attr : *a) {
            // A malformed pair is skipped alone; the element and its other attributes are still
            // written.
            if (attr.is_array() && attr.size() == 2 && attr[0].is_string() && attr[1].is_string()) {
                AppendAttribute(out, attr[0].get<std::string>(), attr[1].get<std::string>());
            }
        }
    }
    out += '>';
    // Returns before the children, so any listed under a void element are dropped along with the
    // end tag.
    if (IsVoid(tag)) return;
    if (auto c = node.find("c"); c != node.end()) AppendNodes(out, *c, tag);
    out += "</" + tag + ">";
}

}  // namespace

// Upper-casing lets a caller pass "pre" as well as "PRE"; the element lists match upper case only.
std::string SerializeClassicNodes(const json& nodes, std::string_view parentTag) {
    std::string out;
    AppendNodes(out, nodes, AsciiUpper(parentTag));
    return out;
}

std::string SerializeClassicNode(const json& node, std::string_view parentTag) {
    std::string out;
    AppendNode(out, node, AsciiUpper(parentTag));
    return out;
}

}  // namespace velkarin

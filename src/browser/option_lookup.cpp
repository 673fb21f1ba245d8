#include "browser/option_lookup.h"

#include "platform/text.h"

namespace velkarin {

namespace {

constexpr std::string_view kSeesaaOptionEnd = "</OPTION>";

// The text before the character that precedes the key: "the first p−2 characters".
std::string_view BeforeTagEnd(std::string_view text, std::size_t keyPos) {
    return text.substr(0, Utf8PrevChar(text, keyPos));
}

// Everything after the last `marker` in `text`; nullopt when the marker is absent.
std::optional<std::string_view> AfterLast(std::string_view text, std::string_view marker) {
    std::size_t m = text.rfind(marker);
    if (m == std::string_view::npos) return std::nullopt;
    return text.substr(m + marker.size());
}

std::string_view CutAtBlank(std::string_view text) {
    std::size_t b = text.find(' ');
    return b == std::string_view::npos ? text : text.substr(0, b);
}

// Counts only as far as needed, so a long selector is walked once.
bool MoreCharactersThan(std::string_view text, std::size_t count) {
    std::size_t chars = 0;
    for (char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++chars > count) return true;
    }
    return false;
}

struct OptionTag {
    std::optional<std::string> label;
    std::string text;
};

// Reads one attribute value of a tag in the classic form: quoted, or up to a blank or ">".
std::string ReadAttributeValue(std::string_view tag, std::size_t& i) {
    std::string value;
    if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
        char q = tag[i++];
        while (i < tag.size() && tag[i] != q) value.push_back(tag[i++]);
        if (i < tag.size()) ++i;
    } else {
        while (i < tag.size() && tag[i] != ' ' && tag[i] != '>') value.push_back(tag[i++]);
    }
    return value;
}

// The options of a select's markup in order, with their label attribute and text.
std::vector<OptionTag> ParseOptions(std::string_view markup) {
    std::vector<OptionTag> options;
    std::size_t i = 0;
    while ((i = markup.find('<', i)) != std::string_view::npos) {
        if (!StartsWithNoCase(markup.substr(i), "<option") || i + 7 >= markup.size() ||
            (markup[i + 7] != ' ' && markup[i + 7] != '>')) {
            ++i;
            continue;
        }
        OptionTag option;
        i += 7;
        while (i < markup.size() && markup[i] != '>') {
            if (markup[i] == ' ') {
                ++i;
                continue;
            }
            std::string name;
            while (i < markup.size() && markup[i] != '=' && markup[i] != ' ' && markup[i] != '>') {
                name.push_back(AsciiLower(markup[i++]));
            }
            if (i < markup.size() && markup[i] == '=') {
                ++i;
                std::string value = ReadAttributeValue(markup, i);
                if (name == "label") option.label = value;
            }
        }
        if (i < markup.size()) ++i;
        std::size_t end = i;
        while (end < markup.size() && !StartsWithNoCase(markup.substr(end), "</option") &&
               !StartsWithNoCase(markup.substr(end), "<option")) {
            ++end;
        }
        option.text = std::string(markup.substr(i, end - i));
        options.push_back(std::move(option));
        i = end;
    }
    return options;
}

}  // namespace

// A key that only ends a longer option text (旅日記 for 日記) would otherwise yield the text between
// the tag and the key as part of the value.
std::size_t FindWholeOptionText(std::string_view text, std::string_view key) {
    std::size_t pos = text.find(key);
    while (pos != std::string_view::npos) {
        if (pos > 0 && text[pos - 1] == '>') return pos;
        pos = text.find(key, pos + 1);
    }
    return std::string_view::npos;
}

std::string ClassicAttribute(std::string_view value) {
    std::string out;
    bool quote = value.empty();
    for (char c : value) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '"' || c == '\'' || c == '<' ||
            c == '>' || c == '=') {
            quote = true;
        }
        if (c == '&')
            out += "&amp;";
        else if (c == '"')
            out += "&quot;";
        else
            out.push_back(c);
    }
    return quote ? "\"" + out + "\"" : out;
}

std::string TrimBlanks(std::string_view text) {
    std::size_t b = text.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    std::size_t e = text.find_last_not_of(' ');
    return std::string(text.substr(b, e - b + 1));
}

std::optional<std::string> JugemCategoryValue(const std::vector<std::string>& lines, const std::string& category) {
    // The page shows "&", "<" and ">" of a name escaped; the key is compared escaped too.
    const std::string key = EscapeElementText(AsciiUpper(category)) + "</OPTION>";
    const std::string marker = "<OPTION label=" + ClassicAttribute(TrimBlanks(category)) + " value=";
    std::optional<std::string> value;
    for (const std::string& line : lines) {
        std::size_t p = FindWholeOptionText(line, key);
        if (p == std::string::npos) continue;
        // A line whose key has no option marker before it carries no value and does not undo an
        // earlier line's.
        if (auto after = AfterLast(BeforeTagEnd(line, p), marker)) value = std::string(*after);
    }
    return value;
}

std::optional<std::string> JugemCategoryLabel(std::string_view markup, const std::string& category) {
    std::size_t p = FindWholeOptionText(markup, EscapeElementText(category) + "</option>");
    if (p == std::string_view::npos) return std::nullopt;
    auto after = AfterLast(BeforeTagEnd(markup, p), "<option label=");
    if (!after) return std::nullopt;
    return std::string(CutAtBlank(*after));
}

std::optional<int> OptionIndexWithLabel(std::string_view selectMarkup, const std::string& label) {
    const std::vector<OptionTag> options = ParseOptions(selectMarkup);
    for (std::size_t i = 0; i < options.size(); ++i) {
        const std::string& carried = options[i].label ? *options[i].label : options[i].text;
        if (carried == label) return static_cast<int>(i);
    }
    return std::nullopt;
}

std::optional<std::string> SelectorOptionValue(std::string_view selectMarkup, const std::string& category) {
    std::size_t p = FindWholeOptionText(selectMarkup, EscapeElementText(category) + "</OPTION>");
    if (p == std::string_view::npos) return std::nullopt;
    auto after = AfterLast(BeforeTagEnd(selectMarkup, p), "<OPTION value=");
    if (!after) return std::nullopt;
    return std::string(CutAtBlank(*after));
}

std::optional<int> SeesaaBlogIndex(std::string_view selectorMarkup, const std::string& blogTitle) {
    const std::string key = "<OPTION title=" + blogTitle;
    // A title holding a blank, quote or "=" stands quoted in the classic markup.
    const std::string quotedKey = "<OPTION title=\"" + blogTitle + "\"";
    std::string_view rest = selectorMarkup;
    int index = -1;
    while (MoreCharactersThan(rest, 10)) {
        ++index;
        // The title must end where the attribute value ends: "旅" is not the blog "旅日記".
        if (rest.substr(0, key.size()) == key && rest.size() > key.size() &&
            (rest[key.size()] == ' ' || rest[key.size()] == '>')) {
            return index;
        }
        if (rest.substr(0, quotedKey.size()) == quotedKey) return index;
        // Each step passes one option: its closing tag and the blank the markup puts between
        // options, when there is one (a page may write its options without any).
        std::size_t sep = rest.find(kSeesaaOptionEnd);
        if (sep == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(sep + kSeesaaOptionEnd.size());
        if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    }
    return std::nullopt;
}

}  // namespace velkarin

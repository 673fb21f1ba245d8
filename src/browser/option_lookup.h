#pragma once
// The searches the browser publishers run over select markup in the classic form
// (`<OPTION value=3>日記</OPTION> `). Positions count characters, never bytes.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkarin {

// JUGEM, first pass over the lines of bbb.txt: the key is the category plus "</OPTION>" in upper
// case; in each line holding it, the text before the option tag's closing bracket must end in an
// option written "<OPTION label=" + trimmed category + " value="; everything after that marker is
// the value (not cut at a blank). The last such line wins. nullopt when no line holds one.
std::optional<std::string> JugemCategoryValue(const std::vector<std::string>& lines, const std::string& category);

// JUGEM, second pass over markup written in lower case: the label of the option whose text is
// the category ("<option label=" up to the first blank). nullopt when there is none.
std::optional<std::string> JugemCategoryLabel(std::string_view markup, const std::string& category);

// The zero-based position of the option that carries this label (its label attribute, or its
// text when it has none) in a select's markup; nullopt when no option does.
std::optional<int> OptionIndexWithLabel(std::string_view selectMarkup, const std::string& label);

// DTI blog and Seesaa: the value of the option whose text is the category ("<OPTION value=" up to
// the first blank). nullopt when the category is not there.
std::optional<std::string> SelectorOptionValue(std::string_view selectMarkup, const std::string& category);

// Seesaa: the zero-based position of the blog whose option starts "<OPTION title=" + blog title
// (the whole title), stepping over options separated by "</OPTION> ". nullopt when no option can
// be counted to it.
std::optional<int> SeesaaBlogIndex(std::string_view selectorMarkup, const std::string& blogTitle);

// An attribute value as the classic markup writes it: "&" and '"' escaped, quoted when it holds a
// blank, quote, "<", ">" or "=".
std::string ClassicAttribute(std::string_view value);

// The byte offset of the first occurrence of `key` that is the whole text of an option, that is,
// right after the closing bracket of its tag; npos when there is none.
std::size_t FindWholeOptionText(std::string_view text, std::string_view key);

// Blanks (U+0020) removed at both ends.
std::string TrimBlanks(std::string_view text);

}  // namespace velkarin

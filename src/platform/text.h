#pragma once
// Small helpers for UTF-8 text: characters, escaping, entities, and server words made printable.
#include <cstddef>
#include <string>
#include <string_view>

namespace velkarin {

// Length of the UTF-8 sequence a lead byte starts, 1 for an invalid lead byte.
std::size_t Utf8SequenceLength(unsigned char lead);

// Every decimal or hexadecimal numeric character reference of a character (not NUL, not a
// surrogate, at most U+10FFFF) becomes that character; anything else stays as it stands.
std::string DecodeNumericReferences(std::string_view text);

// Decodes the five named entities of XML (&amp; &lt; &gt; &quot; &apos;) and numeric references
// (decimal or hex, a Unicode scalar value); anything else stays as it stands. Category names come
// this way from XML-RPC and REST answers.
std::string DecodeHtmlEntities(std::string_view text);

// Escapes "&", "<", ">", '"' and "'" for the text of an element or a quoted attribute value,
// in XML and HTML alike.
std::string EscapeMarkup(std::string_view text);

// Escapes only "&", "<" and ">": the text of an element as a page's markup shows it and as
// WordPress stores a term's name, which the publishers search for as it is written there.
std::string EscapeElementText(std::string_view text);

// Characters of UTF-8 text.
std::size_t Utf8Length(std::string_view utf8);
// Byte offset where the character before `byteOffset` starts (0 when at the start).
std::size_t Utf8PrevChar(std::string_view utf8, std::size_t byteOffset);
std::u32string Utf8ToUtf32(std::string_view utf8);
std::string Utf32ToUtf8(std::u32string_view text);
// Replaces invalid UTF-8 sequences by U+FFFD.
std::string SanitizeUtf8(std::string_view text);

// Turns every C0 control character other than TAB, LF and CR into a blank: XML 1.0 cannot carry
// them (a blog answers "not well formed" for the whole request) and no page input needs them.
// Returns how many were replaced.
std::size_t BlankControlCharacters(std::string& text);

// Text from a server made safe for a terminal or a one-line list: every control character (C0,
// DEL and the C1 range U+0080–U+009F) is shown as "\xNN" / "\u0085" instead of acting on the
// terminal; LF and TAB stay when keepLineBreaks (a message of several lines).
std::string PrintableText(std::string_view text, bool keepLineBreaks = false);

// The most characters of a server's own words that a message quotes: enough for any real fault or
// error text, while a megabyte of it neither freezes the window nor fills a history row.
constexpr std::size_t kQuotedServerTextChars = 300;

// A server's own words (a fault string, an error text, a page's message) quoted inside a message
// of ours: one line, every control character visible ("\x0A" for a line feed, "\u009B" for a C1
// character), cut after kQuotedServerTextChars characters. A server can then neither write a line
// that reads like the program's own output nor flood the window or the history.
std::string QuotedServerText(std::string_view text);

// ASCII upper case; other characters unchanged (the classic UCase on the Latin letters the
// services' markup uses; full-width letters stay).
std::string AsciiUpper(std::string_view text);

// ASCII lower case; other bytes unchanged, so UTF-8 text and full-width letters stay as they are
// whatever the process's locale.
char AsciiLower(char c);
std::string AsciiLower(std::string_view text);

// Whether `text` begins with `prefix`, ASCII letters of either compared without their case: tag
// names, schemes and header words.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// Replaces every occurrence of `search` (case-sensitive); the search resumes after each inserted
// replacement, so a replacement holding the search text is not searched again. Linear in the
// length of the text. An empty search text returns the text unchanged.
std::string ReplaceAll(std::string_view text, std::string_view search, std::string_view replacement);

}  // namespace velkarin

/*
 * Checks the serializer that turns the page walker's JSON nodes into HTML with upper-case tag
 * names and quotes only where a value needs them. Each table row is parsed, handed to
 * SerializeClassicNodes with the name of a parent tag and compared with an exact string, so a
 * single blank or quote too many fails it. A last test gives one element, not a list, to
 * SerializeClassicNode. In the JSON, t is a tag, a its name and value pairs, c its children, x a
 * text and m a comment.
 */
#include "browser/classic_markup.h"

#include <gtest/gtest.h>

namespace velkarin {
namespace {

using nlohmann::json;

struct Case {
    const char* name;
    const char* nodes;  // JSON as the page walker gives it
    // Tag the nodes sit in, upper case in each row. It is context only and is not written out: the
    // first row passes SELECT and expects just the OPTION.
    const char* parent;
    const char* expected;
};

// gtest finds this through the namespace of Case, so the two must stay together; without it a
// failing row would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ClassicMarkupTest : public ::testing::TestWithParam<Case> {};

TEST_P(ClassicMarkupTest, SerialisesInTheClassicForm) {
    const Case& c = GetParam();
    // A row with malformed JSON makes json::parse throw, which gtest reports as a failure of that
    // row alone.
    EXPECT_EQ(SerializeClassicNodes(json::parse(c.nodes), c.parent), c.expected);
}

// Blanks, tabs, line breaks, quotes, equals signs and angle brackets in a value call for double
// quotes; an ampersand alone is escaped but stays unquoted. Angle brackets are escaped in text,
// not in values. Whitespace-only text shrinks to one blank except inside PRE, and the ideographic
// space does not count as whitespace. The lambda makes row names part of the test names, so they
// must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, ClassicMarkupTest,
    ::testing::Values(
        Case{"BooleanAttributeBare", R"([{"t":"option","a":[["value","3"],["selected",""]],"c":[{"x":"日記"}]}])",
             "SELECT", "<OPTION value=3 selected>日記</OPTION>"},
        Case{"BooleanAttributeWithItsOwnName",
             R"([{"t":"INPUT","a":[["type","checkbox"],["checked","checked"]],"c":[]}])", "BODY",
             "<INPUT type=checkbox checked>"},
        Case{"EmptyValueOfOrdinaryAttributeKeepsQuotes", R"([{"t":"IMG","a":[["alt",""],["src","a.png"]],"c":[]}])",
             "BODY", "<IMG alt=\"\" src=a.png>"},
        Case{"ValueWithBlankQuoted", R"([{"t":"A","a":[["title","two words"],["href","/x"]],"c":[{"x":"x"}]}])", "BODY",
             "<A title=\"two words\" href=/x>x</A>"},
        Case{"ValueWithTabOrNewlineQuoted", R"([{"t":"A","a":[["title","a\tb"],["rel","c\nd"]],"c":[]}])", "BODY",
             "<A title=\"a\tb\" rel=\"c\nd\"></A>"},
        Case{"DoubleQuoteEscapedInsideQuotes", R"([{"t":"A","a":[["title","say \"hi\""]],"c":[]}])", "BODY",
             "<A title=\"say &quot;hi&quot;\"></A>"},
        Case{"SingleQuoteQuoted", R"([{"t":"A","a":[["title","it's"]],"c":[]}])", "BODY", "<A title=\"it's\"></A>"},
        Case{"EqualsAndAngleBracketsQuoted", R"([{"t":"A","a":[["href","/p?x=1&y=2"],["data-a","<b>"]],"c":[]}])",
             "BODY", "<A href=\"/p?x=1&amp;y=2\" data-a=\"<b>\"></A>"},
        Case{"AmpersandEscapedInUnquotedValue", R"([{"t":"A","a":[["class","a&b"]],"c":[]}])", "BODY",
             "<A class=a&amp;b></A>"},
        Case{"JapaneseTextAndItsMarkupCharacters", R"([{"t":"P","a":[],"c":[{"x":"猫 & 犬 <かわいい>\u00a0！"}]}])",
             "BODY", "<P>猫 &amp; 犬 &lt;かわいい&gt;&nbsp;！</P>"},
        Case{"IdeographicSpaceIsText", R"([{"t":"OPTION","a":[["value","1"]],"c":[{"x":"日記　"}]}, {"x":"　"}])",
             "SELECT", "<OPTION value=1>日記　</OPTION>　"},
        Case{
            "WhitespaceOnlyTextBetweenTagsIsOneBlank",
            R"([{"x":"\n"},{"t":"OPTION","a":[["value","1"]],"c":[{"x":"一"}]},{"x":"\n  \t\r\n"},{"t":"OPTION","a":[["value","2"]],"c":[{"x":"二"}]},{"x":"\n"}])",
            "SELECT", " <OPTION value=1>一</OPTION> <OPTION value=2>二</OPTION> "},
        Case{"TextWithContentKeepsItsBlanks", R"([{"x":"  a  b \n"}])", "P", "  a  b \n"},
        Case{
            "NestedSelectsAndGroups",
            R"([{"t":"DIV","a":[["id","box"]],"c":[{"x":"\n"},{"t":"SELECT","a":[["name","entry[category]"]],"c":[{"x":"\n"},{"t":"OPTGROUP","a":[["label","旅 行"]],"c":[{"x":"\n"},{"t":"OPTION","a":[["value","7"],["selected",""]],"c":[{"x":"京都　"}]},{"x":"\n"}]},{"x":"\n"}]},{"t":"SELECT","a":[["name","b"],["multiple",""]],"c":[{"t":"OPTION","a":[["value",""]],"c":[]}]}]}])",
            "BODY",
            "<DIV id=box> <SELECT name=entry[category]> <OPTGROUP label=\"旅 行\"> <OPTION value=7 selected>京都　</OPTION> "
            "</OPTGROUP> </SELECT><SELECT name=b multiple><OPTION value=\"\"></OPTION></SELECT></DIV>"},
        Case{"VoidElementsHaveNoEndTag",
             R"([{"t":"BR","a":[],"c":[]},{"t":"INPUT","a":[["name","id"]],"c":[]},{"t":"HR","a":[],"c":[]}])", "BODY",
             "<BR><INPUT name=id><HR>"},
        Case{"ForeignTagNamesUpperCase",
             R"([{"t":"svg","a":[["viewBox","0 0 1 1"]],"c":[{"t":"linearGradient","a":[],"c":[]}]}])", "BODY",
             "<SVG viewBox=\"0 0 1 1\"><LINEARGRADIENT></LINEARGRADIENT></SVG>"},
        Case{"ScriptTextRaw", R"([{"t":"SCRIPT","a":[],"c":[{"x":"if (a < b && c) {}\n"}]}])", "BODY",
             "<SCRIPT>if (a < b && c) {}\n</SCRIPT>"},
        Case{"PreKeepsWhitespaceOnlyText", R"([{"t":"PRE","a":[],"c":[{"x":"\n\n  "}]}])", "BODY", "<PRE>\n\n  </PRE>"},
        Case{"Comment", R"([{"m":" note "},{"x":"a"}])", "BODY", "<!-- note -->a"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Both values need their quotes: the href for its equals sign, the title for its blank.
TEST(ClassicMarkupNode, OuterMarkupOfALink) {
    json link = json::parse(R"({"t":"A","a":[["href","/watch?v=abc"],["title","猫 動画"]],"c":[{"x":"猫"}]})");
    EXPECT_EQ(SerializeClassicNode(link), "<A href=\"/watch?v=abc\" title=\"猫 動画\">猫</A>");
}

}  // namespace
}  // namespace velkarin

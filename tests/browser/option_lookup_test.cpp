/*
 * Tests the lookups that find a category or blog in OPTION markup and return its value, its label
 * or its index counted from 0, with nullopt for not found. Strings go in directly, so no browser
 * is needed. Each table is looped over with EXPECT_EQ and the row's name, so one failing row is
 * named and the rest still run. Two further tests build markup longer than 65535 bytes, where
 * positions kept in 16 bits would wrap.
 */
#include "browser/option_lookup.h"

#include <gtest/gtest.h>

#include <string>

namespace velkarin {
namespace {

using Lines = std::vector<std::string>;
// Converts to optional strings and optional ints alike, so every table here can use the same word
// for not found.
constexpr std::nullopt_t kNone = std::nullopt;

struct JugemFirstCase {
    const char* name;
    // The markup already split into lines; the lookup weighs each line on its own, and which line
    // matches last matters.
    Lines lines;
    // The name as given, with its blanks and unescaped.
    std::string category;
    std::optional<std::string> value;
};

// The option text must equal the category in upper case, so diary finds DIARY but not diary. With
// several matching lines the last one wins: value 3, then 9, gives 9. A later line that holds the
// text but no label before its value leaves the earlier result alone, so 3 followed by an
// unlabelled 7 stays 3.
TEST(JugemCategoryValue, Table) {
    // Unlike the other value lookups, this one keeps everything up to the closing bracket: value=3
    // selected comes back as "3 selected". Blanks around the category count in the option text but
    // not in the label.
    const JugemFirstCase cases[] = {
        {"plain", {"<OPTION label=日記 value=3>日記</OPTION>"}, "日記", "3"},
        {"first option of a select on one line",
         {"<SELECT name=category_id><OPTION label=日記 value=3>日記</OPTION> <OPTION label=旅 value=4>旅</OPTION></SELECT>"},
         "日記",
         "3"},
        {"later option on the same line",
         {"<OPTION label=日記 value=3>日記</OPTION> <OPTION label=旅 value=4>旅</OPTION>"},
         "旅",
         "4"},
        {"not cut at a blank", {"<OPTION label=日記 value=3 selected>日記</OPTION>"}, "日記", "3 selected"},
        {"last matching line wins",
         {"<OPTION label=日記 value=3>日記</OPTION>", "<p>x</p>", "<OPTION label=日記 value=9>日記</OPTION>"},
         "日記",
         "9"},
        {"a later line with the key but no marker keeps the earlier value",
         {"<OPTION label=日記 value=3>日記</OPTION>", "<OPTION value=7>日記</OPTION>"},
         "日記",
         "3"},
        {"key without option marker is not found", {"<B>日記</OPTION>"}, "日記", kNone},
        {"key at the very start of a line", {"日記</OPTION>"}, "日記", kNone},
        {"no line holds the key", {"<OPTION label=旅 value=4>旅</OPTION>"}, "日記", kNone},
        {"lower-case category matches only upper-case option text",
         {"<OPTION label=diary value=5>DIARY</OPTION>"},
         "diary",
         "5"},
        {"lower-case category against lower-case text", {"<OPTION label=diary value=5>diary</OPTION>"}, "diary", kNone},
        {"blanks around the category: the key keeps them, the marker drops them",
         {"<OPTION label=日記 value=3> 日記 </OPTION>"},
         " 日記 ",
         "3"},
        {"blanks around the category and none in the option text",
         {"<OPTION label=日記 value=3>日記</OPTION>"},
         " 日記 ",
         kNone},
        {"tail of a longer option text", {"<OPTION label=旅日記 value=1>旅日記</OPTION>"}, "日記", kNone},
        {"tail first, whole text later on the line",
         {"<OPTION label=旅日記 value=1>旅日記</OPTION> <OPTION label=日記 value=2>日記</OPTION>"},
         "日記",
         "2"},
        {"empty category", {"<OPTION label=日記 value=3>日記</OPTION>"}, "", kNone},
        {"lower-case markup is left to the second pass", {"<option label=日記 value=3>日記</option>"}, "日記", kNone},
        {"no lines", {}, "日記", kNone},
        {"name holding markup characters, as the page escapes them",
         {"<OPTION label=Q&amp;A value=6>Q&amp;A</OPTION> <OPTION label=\"a<b\" value=7>A&lt;B</OPTION>"},
         "Q&A",
         "6"},
        {"quoted label of a name holding \"<\"", {"<OPTION label=\"A<B\" value=7>A&lt;B</OPTION>"}, "A<B", "7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JugemCategoryValue(c.lines, c.category), c.value) << c.name;
    }
}

// Shared by two tables: result is a label in the JugemCategoryLabel test and a value in the
// SelectorOptionValue test.
struct MarkupCase {
    const char* name;
    std::string markup;
    std::string key;
    std::optional<std::string> result;
};

// The counterpart for lower-case markup, which JugemCategoryValue does not match; upper-case tags
// find nothing here. The label ends at the first blank, so label=日記 value=3 selected gives 日記.
TEST(JugemCategoryLabel, Table) {
    const MarkupCase cases[] = {
        {"lower-case markup", "<select><option label=日記 value=3>日記</option></select>", "日記", "日記"},
        {"label cut at the first blank", "<option label=日記 value=3 selected>日記</option>", "日記", "日記"},
        {"second option", "<option label=旅 value=4>旅</option>\n<option label=日記 value=3>日記</option>", "日記",
         "日記"},
        {"upper-case markup is not searched", "<OPTION label=日記 value=3>日記</OPTION>", "日記", kNone},
        {"key with no label before it", "<option value=3>日記</option>", "日記", kNone},
        {"tail of a longer option text", "<option label=旅日記 value=1>旅日記</option>", "日記", kNone},
        {"missing", "<option label=旅 value=4>旅</option>", "日記", kNone},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JugemCategoryLabel(c.markup, c.key), c.result) << c.name;
    }
}

TEST(OptionIndexWithLabel, FindsTheOptionCarryingTheLabel) {
    // The first and last options have no label, and one label is quoted because it holds a blank,
    // so the count has to step over options of each kind.
    const std::string markup =
        "<OPTION value=0>選択</OPTION> <OPTION label=旅 value=4>旅</OPTION> "
        "<OPTION label=\"my diary\" value=3 selected>my diary</OPTION> <OPTION value=8>趣味</OPTION>";
    // 選択 is option 0 although it has no label, which makes 旅 option 1.
    EXPECT_EQ(OptionIndexWithLabel(markup, "旅"), 1);
    EXPECT_EQ(OptionIndexWithLabel(markup, "my diary"), 2);
    EXPECT_EQ(OptionIndexWithLabel(markup, "趣味"), 3);  // no label attribute: its text
    EXPECT_EQ(OptionIndexWithLabel(markup, "日記"), kNone);
    // Lower-case tags with no blank between the options are counted too.
    EXPECT_EQ(OptionIndexWithLabel("<option label=a value=1>a</option><option label=b value=2>b</option>", "b"), 1);
}

// The key is the plain name and is compared with the text as the page escapes it: Q&A finds
// Q&amp;A, while a key that is already escaped finds nothing. The value ends at the first blank,
// so value=12 selected gives 12. What stands between two options, be it a blank, a line break or
// nothing, makes no difference.
TEST(SelectorOptionValue, Table) {
    const MarkupCase cases[] = {
        {"first option", "<OPTION value=3>日記</OPTION> <OPTION value=4>旅</OPTION>", "日記", "3"},
        {"later option", "<OPTION value=3>日記</OPTION> <OPTION value=4>旅</OPTION>", "旅", "4"},
        {"further attributes after the value", "<OPTION value=12 selected>日記</OPTION>", "日記", "12"},
        {"separator without blank", "<OPTION value=3>日記</OPTION><OPTION value=4>旅</OPTION>", "旅", "4"},
        {"separator is a line break", "<OPTION value=3>日記</OPTION>\r\n<OPTION value=4>旅</OPTION>", "旅", "4"},
        {"letter case differs", "<OPTION value=5>Diary</OPTION>", "diary", kNone},
        {"not there", "<OPTION value=3>日記</OPTION>", "旅", kNone},
        {"key with no option marker before it", "<B>日記</OPTION>", "日記", kNone},
        {"key at the very start", "日記</OPTION>", "日記", kNone},
        {"tail of a longer option text", "<OPTION value=1>旅日記</OPTION>", "日記", kNone},
        {"tail first, whole text later", "<OPTION value=1>旅日記</OPTION> <OPTION value=2>日記</OPTION>", "日記", "2"},
        {"empty markup", "", "日記", kNone},
        {"name holding markup characters, as the page escapes them",
         "<OPTION value=13>Q&amp;A</OPTION> <OPTION value=14>&lt;b&gt;</OPTION>", "Q&A", "13"},
        {"name holding \"<\" and \">\"", "<OPTION value=13>Q&amp;A</OPTION> <OPTION value=14>&lt;b&gt;</OPTION>", "<b>",
         "14"},
        {"the escaped text itself is not the name", "<OPTION value=13>Q&amp;A</OPTION>", "Q&amp;A", kNone},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SelectorOptionValue(c.markup, c.key), c.result) << c.name;
    }
}

TEST(SelectorOptionValue, MarkupLongerThanSixteenBitPositions) {
    std::string markup;
    // Each round adds 40 bytes plus the number twice in UTF-8, about 141,000 bytes in all.
    for (int i = 0; i < 3000; ++i)
        markup += "<OPTION value=" + std::to_string(i) + ">カテゴリー" + std::to_string(i) + "</OPTION> ";
    // Guards the test itself: if the text above were shortened, the wanted option could fall below
    // the 16-bit limit and prove nothing.
    ASSERT_GT(markup.size(), 70000u);
    // The last option is asked for, so its position lies well past 65535.
    EXPECT_EQ(SelectorOptionValue(markup, "カテゴリー2999"), "2999");
}

struct IndexCase {
    const char* name;
    std::string markup;
    std::string title;
    // Counted from 0 in page order and unrelated to the value attribute: value=102 stands at index
    // 1.
    std::optional<int> index;
};

// The title must match whole and in the same letter case, so 旅 passes over 旅日記 at index 0 and
// gives 1. Options are counted one by one, whether or not a blank parts them.
TEST(SeesaaBlogIndex, Table) {
    const std::string three =
        "<OPTION title=ブログA value=101>ブログA</OPTION> <OPTION title=ブログB value=102>ブログB</OPTION> "
        "<OPTION title=ブログC value=103 selected>ブログC</OPTION>";
    // Markup has to begin with the first option: the same three options after " x" give nothing,
    // even for a title among them. Markup cut off after ten characters, or empty, is simply not
    // found.
    const IndexCase cases[] = {
        {"first option", three, "ブログA", 0},
        {"second option", three, "ブログB", 1},
        {"last option", three, "ブログC", 2},
        {"no option carries the title", three, "ブログD", kNone},
        {"markup that does not begin with the first option", " x" + three, "ブログA", kNone},
        {"title is only the start of another title",
         "<OPTION title=旅日記 value=1>旅日記</OPTION> <OPTION title=旅 value=2>旅</OPTION>", "旅", 1},
        {"letter case counts", "<OPTION title=Blog value=1>Blog</OPTION>", "blog", kNone},
        {"options written without a blank between them are still counted one by one",
         "<OPTION title=ブログA value=101>ブログA</OPTION><OPTION title=ブログB value=102>ブログB</OPTION>", "ブログB",
         1},
        {"separator without its blank, first option",
         "<OPTION title=ブログA value=101>ブログA</OPTION><OPTION title=ブログB value=102>ブログB</OPTION>", "ブログA",
         0},
        {"a title with a blank stands quoted",
         "<OPTION title=ブログA value=1>ブログA</OPTION> <OPTION title=\"My Blog\" value=2>My Blog</OPTION>", "My Blog",
         1},
        {"empty markup", "", "ブログA", kNone},
        {"ten characters or fewer", "<OPTION ti", "ブログA", kNone},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SeesaaBlogIndex(c.markup, c.title), c.index) << c.name;
    }
}

TEST(SeesaaBlogIndex, ManyBlogsBeyondSixteenBitPositions) {
    std::string markup;
    for (int i = 0; i < 2000; ++i) {
        markup += "<OPTION title=日本語のブログ" + std::to_string(i) + " value=" + std::to_string(i) +
                  ">日本語のブログ" + std::to_string(i) + "</OPTION> ";
    }
    ASSERT_GT(markup.size(), 100000u);
    // The loop leaves a blank after the last option, which TrimBlanks takes off. Numbering starts
    // at 0, so the number in the title is also the expected index.
    EXPECT_EQ(SeesaaBlogIndex(TrimBlanks(markup), "日本語のブログ1999"), 1999);
}

}  // namespace
}  // namespace velkarin

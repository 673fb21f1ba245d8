/*
 * Runs one table of inputs through the EUC and UTF-8 URL encoders and compares both results with
 * the expected text. Each EncodeCase row becomes a test of its own, which EncodersTest reads
 * through GetParam.
 */
#include <gtest/gtest.h>

#include "sources/url_encode.h"

namespace velkarin {
namespace {

struct EncodeCase {
    const char* name;  // the test's name: letters, digits and underscores
    const char* input;
    // Where the character has no code in this encoding, the encoder puts a question mark, escaped
    // as %3F.
    const char* euc;
    const char* utf8;
};

class EncodersTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodersTest, EncodesAsTheQueryNeeds) {
    const EncodeCase& c = GetParam();
    EXPECT_EQ(UrlEncodeEuc(c.input), c.euc) << c.input;
    EXPECT_EQ(UrlEncodeUtf8(c.input), c.utf8) << c.input;
}

// A blank becomes a plus sign, and escapes use upper-case hex, one per encoded byte: 日本 is four
// bytes in EUC and six in UTF-8. The lambda takes each test's name from its row, so names must be
// unique.
INSTANTIATE_TEST_SUITE_P(
    Table, EncodersTest,
    ::testing::Values(EncodeCase{"Empty", "", "", ""}, EncodeCase{"BlankIsPlus", "a b", "a+b", "a+b"},
                      EncodeCase{"AtSignKept", "@", "@", "@"}, EncodeCase{"Tilde", "~", "%7E", "%7E"},
                      EncodeCase{"Tab", "\t", "%09", "%09"}, EncodeCase{"Slash", "/", "%2F", "%2F"},
                      EncodeCase{"UnreservedKept", "AZaz09*-._", "AZaz09*-._", "AZaz09*-._"},
                      EncodeCase{"Bracket", "[", "%5B", "%5B"}, EncodeCase{"Hiragana", "あ", "%A4%A2", "%E3%81%82"},
                      EncodeCase{"HalfWidthKatakana", "ｱ", "%8E%B1", "%EF%BD%B1"},
                      EncodeCase{"NotInEucJp", "é", "%3F", "%C3%A9"},
                      // Trail bytes in each of the three rows of the pair table.
                      EncodeCase{"KatakanaFirstRow", "ア", "%A5%A2", "%E3%82%A2"},
                      EncodeCase{"KatakanaSecondRow", "ソ", "%A5%BD", "%E3%82%BD"},
                      EncodeCase{"KatakanaThirdRow", "ム", "%A5%E0", "%E3%83%A0"},
                      EncodeCase{"Kanji", "日本", "%C6%FC%CB%DC", "%E6%97%A5%E6%9C%AC"},
                      EncodeCase{"KanjiSecondPair", "漢字", "%B4%C1%BB%FA", "%E6%BC%A2%E5%AD%97"},
                      EncodeCase{"Emoji", "\xF0\x9F\x98\x80", "%3F", "%F0%9F%98%80"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velkarin

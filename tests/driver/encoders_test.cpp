/*
 * Runs one table of strings through the EUC and the UTF-8 URL encoder and compares both results
 * with the exact text expected. A row holds one input and its two answers, so both encoders face
 * the same characters, and a failure prints the input.
 */
#include <gtest/gtest.h>

#include "driver/url_encode.h"

namespace velkarin {
namespace {

struct EncodeCase {
    const char* input;
    const char* euc;
    const char* utf8;
};

class EncodersTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodersTest, EncodesAsTheQueryNeeds) {
    const EncodeCase& c = GetParam();
    EXPECT_EQ(UrlEncodeEuc(c.input), c.euc) << c.input;
    EXPECT_EQ(UrlEncodeUtf8(c.input), c.utf8) << c.input;
}

// A space becomes + and not %20. A character the EUC encoder cannot express gives one encoded
// question mark, %3F, however long it is: the last input has four UTF-8 bytes and still yields a
// single %3F.
INSTANTIATE_TEST_SUITE_P(
    Table, EncodersTest,
    ::testing::Values(EncodeCase{"", "", ""}, EncodeCase{"a b", "a+b", "a+b"}, EncodeCase{"@", "@", "@"},
                      EncodeCase{"~", "%7E", "%7E"}, EncodeCase{"\t", "%09", "%09"}, EncodeCase{"/", "%2F", "%2F"},
                      EncodeCase{"AZaz09*-._", "AZaz09*-._", "AZaz09*-._"}, EncodeCase{"[", "%5B", "%5B"},
                      EncodeCase{"あ", "%A4%A2", "%E3%81%82"}, EncodeCase{"ｱ", "%8E%B1", "%EF%BD%B1"},
                      EncodeCase{"é", "%3F", "%C3%A9"},
                      // Trail bytes in each of the three rows of the pair table.
                      EncodeCase{"ア", "%A5%A2", "%E3%82%A2"}, EncodeCase{"ソ", "%A5%BD", "%E3%82%BD"}, EncodeCase{"ム", "%A5%E0", "%E3%83%A0"},
                      EncodeCase{"日本", "%C6%FC%CB%DC", "%E6%97%A5%E6%9C%AC"},
                      EncodeCase{"漢字", "%B4%C1%BB%FA", "%E6%BC%A2%E5%AD%97"},
                      EncodeCase{"\xF0\x9F\x98\x80", "%3F", "%F0%9F%98%80"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

}  // namespace
}  // namespace velkarin

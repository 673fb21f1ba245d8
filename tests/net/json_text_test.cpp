// Reading servers' JSON: nesting beyond the bound is refused before it is parsed, and the object
// of an answer with a PHP notice around it is found.
#include <gtest/gtest.h>

#include <string>

#include "net/json_text.h"

namespace velkarin {
namespace {

std::string Nested(std::size_t depth, char open = '[', char close = ']') {
    return std::string(depth, open) + std::string(depth, close);
}

TEST(JsonTextTest, NestingBeyondTheBoundIsRefusedAndWithinItRead) {
    EXPECT_FALSE(ParseJsonAnswer(Nested(kMaxJsonDepth)).is_discarded());
    EXPECT_TRUE(ParseJsonAnswer(Nested(kMaxJsonDepth + 1)).is_discarded());
    // 16 MB of "[" (a size cap lets it through) is refused without building anything.
    EXPECT_TRUE(ParseJsonAnswer(std::string(16u << 20, '[')).is_discarded());
    EXPECT_TRUE(FirstJsonObject("notice {" + std::string(1u << 20, '[')).is_discarded());
    // Brackets inside strings are text, escaped quotes included.
    const std::string quoted = "{\"a\":\"" + std::string(200, '[') + "\\\"" + std::string(200, '{') + "\"}";
    EXPECT_EQ(ParseJsonAnswer(quoted)["a"].get<std::string>().size(), 401u);
    EXPECT_TRUE(ParseJsonAnswer("").is_discarded());
    EXPECT_TRUE(ParseJsonAnswer("<html>").is_discarded());
}

TEST(JsonTextTest, TheFirstObjectIsFoundAroundNotices) {
    struct Case {
        const char* name;
        std::string text;
        long id;  // 0: none found
    } cases[] = {
        {"notice before", "<b>Notice</b>: x on line 3<br />\n{\"id\":7}", 7},
        {"braces in the notice", "Warning: {x} and {\"y\" in f.php\n{\"id\":8}", 8},
        {"notice after", "{\"id\":9}\nDeprecated: z", 9},
        {"string holding a brace", "n {\"id\":10,\"t\":\"}{\"}", 10},
        {"nothing", "Notice: only words", 0},
        {"cut short", "Notice\n{\"id\":11,\"t\":\"ab", 0},
        {"an object inside an array", "[{\"id\":12}]", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const nlohmann::json doc = FirstJsonObject(c.text);
        if (c.id == 0) {
            EXPECT_TRUE(doc.is_discarded());
        } else {
            ASSERT_TRUE(doc.is_object());
            EXPECT_EQ(doc["id"].get<long>(), c.id);
        }
    }
}

}  // namespace
}  // namespace velkarin

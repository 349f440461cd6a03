/*
 * Checks parsedJson on text that parses and on text that does not: the first must give a value and
 * leave the caller's error string untouched, the second must give none and fill it with a
 * position.
 */
#include "toolkit/json_text.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace showsaver::toolkit {
namespace {

TEST(JsonText, ADocumentParsesAndLeavesTheErrorAlone) {
    std::string error = "untouched";
    const auto plain = parsedJson<nlohmann::json>("{\"b\": 1, \"a\": [true]}", error);
    ASSERT_TRUE(plain);
    EXPECT_EQ((*plain)["b"], 1);
    // ordered_json keeps the order of insertion, while plain json sorts its keys and would put "a"
    // first.
    const auto ordered = parsedJson<nlohmann::ordered_json>("{\"b\": 1, \"a\": 2}", error);
    ASSERT_TRUE(ordered);
    EXPECT_EQ(ordered->begin().key(), "b"); // the file's order kept
    EXPECT_EQ(error, "untouched");
}

TEST(JsonText, ABadDocumentSaysWhereWithoutTheLibrarysId) {
    struct Case {
        std::string text, start;
    };
    const std::vector<Case> cases = {
        {"{\n  \"a\": 1,\n  }", "parse error at line 3, column 3: "},
        {"", "parse error at line 1, column 1: "},
        {"[1 2]", "parse error at line 1, column 4: "},
        {"{\"a\": \"\xFF\"}", "parse error at line 1, column 8: "}, // not UTF-8
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parsedJson<nlohmann::json>(c.text, error)) << c.text;
        // Only the start is compared, since the rest is the library's own wording.
        EXPECT_EQ(error.substr(0, c.start.size()), c.start) << error;
        EXPECT_EQ(error.find("json.exception"), std::string::npos) << error;
    }
}

} // namespace
} // namespace showsaver::toolkit

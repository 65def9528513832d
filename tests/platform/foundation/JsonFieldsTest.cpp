#include "platform/foundation/JsonFields.h"

#include <gtest/gtest.h>

#include <string>

namespace vantri {
namespace {

TEST(JsonQuoted, EscapesAndCutsAtACharactersStart) {
    EXPECT_EQ(jsonQuoted("a \"b\"\n"), R"("a \"b\"\n")");
    EXPECT_EQ(jsonQuoted("abcdef", 4), R"("abcd...")");
    // "é" is two bytes; a cut inside it falls back to before it.
    EXPECT_EQ(jsonQuoted("abc\xc3\xa9z", 4), R"("abc...")");
    EXPECT_EQ(jsonQuoted("abc\xc3\xa9z", 5), "\"abc\xc3\xa9...\"");
}

TEST(JsonTextChecked, FindsTheFirstMemberNamedTwiceWhereverItIs) {
    const CheckedJson twice =
        parseJsonTextChecked(R"({"a": [{"b": 1}, {"c": {"d": 1, "e": 2, "d": 3}}], "a": 0})", 8);
    ASSERT_TRUE(twice.value);
    ASSERT_TRUE(twice.duplicate);
    EXPECT_EQ(twice.duplicate->to_string(), "/a/1/c/d");

    // Equal names in different objects are no duplicate.
    const CheckedJson apart = parseJsonTextChecked(R"([{"a": 1}, {"a": 2, "b": {"a": 3}}])", 8);
    ASSERT_TRUE(apart.value);
    EXPECT_FALSE(apart.duplicate);
    EXPECT_EQ(*apart.value, nlohmann::json::parse(R"([{"a": 1}, {"a": 2, "b": {"a": 3}}])"));
}

TEST(JsonTextChecked, RefusesNestingPastTheLimitAndBrokenText) {
    EXPECT_TRUE(parseJsonTextChecked("[[[{}]]]", 4).value);
    const CheckedJson deep = parseJsonTextChecked("[[[{}]]]", 3);
    EXPECT_FALSE(deep.value);
    EXPECT_EQ(deep.error, "nested deeper than 3 levels");
    EXPECT_EQ(parseJsonTextChecked("{\"a\":\n  [1,]}", 8).error,
              "not valid JSON at line 2, column 6");
    EXPECT_EQ(parseJsonTextChecked("[1, 2", 8).error,
              "not valid JSON (it ends too soon) at line 1, column 6");
    EXPECT_EQ(parseJsonTextChecked("[1, -2e400]", 8).error,
              "not valid JSON: a number out of range at line 1, column 5");
    // Something after the value, up to the last character, is not a text cut short.
    EXPECT_EQ(parseJsonTextChecked("[1] 2", 8).error, "not valid JSON at line 1, column 5");
    std::string error;
    EXPECT_FALSE(parseJsonText("[1] 2", error));
    EXPECT_EQ(error, "not valid JSON at line 1, column 5");
}

} // namespace
} // namespace vantri

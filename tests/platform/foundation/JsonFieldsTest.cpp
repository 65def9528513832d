// The bounded JSON reader under every file the app reads: nesting, repeated keys and numbers
// beyond range are refused with the field and the line, without deep recursion or echoing input.
#include "platform/foundation/JsonFields.h"

#include <gtest/gtest.h>

#include <string>

namespace vantri {
namespace {

TEST(BoundedJson, RefusesWhatAStrictReaderMustAndSaysWhereOnce) {
    struct Case {
        std::string text;
        std::string error; // empty: accepted
    };
    const Case cases[] = {
        {R"({"a": [[1]], "b": {"c": 2}})", ""},
        // Three deep is the limit here; the fourth bracket is refused where it stands.
        {R"({"a": [[[1]]]})", "nested more than 3 deep at line 1, column 9"},
        {"{\"surfaces\": [],\n \"name\": \"x\",\n \"surfaces\": []}",
         "surfaces: given twice, on line 1 and on line 3"},
        {R"({"a": {"b": 1, "b": 2}})", "a.b: given twice, both on line 1"},
        // Keys are compared as read, escapes and all.
        {R"({"a": 1, "\u0061": 2})", "a: given twice"},
        {"{\"list\": [1, 2,\n 1e400]}", "list[2]: a number too large to hold at line 2, column 2"},
        {"[", "not valid JSON (it ends too soon) at line 1, column 2"},
        {"{} x", "not valid JSON at line 1, column 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const JsonParse parsed = parseJson(c.text, 3);
        EXPECT_EQ(parsed.value.has_value(), c.error.empty());
        if (!c.error.empty()) {
            EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
        }
    }
}

TEST(BoundedJson, DeepNestingIsRefusedWithoutRecursionOrEcho) {
    // 100,000 brackets would overflow a recursive reader's stack, and echoing the line would
    // print 100 KB.
    const std::string deep(100'000, '[');
    const JsonParse parsed = parseJson(deep, 64);
    EXPECT_FALSE(parsed.value);
    EXPECT_EQ(parsed.error, "nested more than 64 deep at line 1, column 65");
}

TEST(BoundedJson, KeepFirstKeepsTheFirstValueAndWarnsWithBothLines) {
    const JsonParse parsed =
        parseJson("{\"a\": \"first\",\n\"b\": 1,\n\"a\": {\"x\": [\"second\"]}}", 8,
                  DuplicateKeys::keepFirst);
    ASSERT_TRUE(parsed.value);
    EXPECT_EQ(*parsed.value, nlohmann::json::parse(R"({"a": "first", "b": 1})"));
    ASSERT_EQ(parsed.warnings.size(), 1u);
    EXPECT_EQ(parsed.warnings[0], "a: given twice, on line 1 and on line 3; the first is kept");
}

TEST(JsonObjectReader, WholeNumbersAreWholeHoweverWrittenAndMessagesStayShort) {
    const auto doc = nlohmann::json::parse(
        R"({"count": 500.0, "big": 1e30, "half": 2.5, "huge": 1e308, "seed": 1e19})");
    JsonObjectReader r(doc, "");
    EXPECT_EQ(r.integer("count", 0, 1000), 500);
    EXPECT_EQ(r.unsignedInteger("seed"), 10'000'000'000'000'000'000ull);
    const auto message = [&](auto read) {
        try {
            read();
        } catch (const JsonFieldError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(message([&] { r.integer("big", 0, 20000); }),
              "big: expected a whole number from 0 to 20000, found 1e+30");
    EXPECT_EQ(message([&] { r.integer("half", 0, 20000); }),
              "half: expected a whole number, found 2.5");
    EXPECT_EQ(message([&] { r.number("huge", 0.0, 1000.0); }),
              "huge: expected a number from 0 to 1000, found 1e+308");
}

TEST(JsonMessages, LongTextsAreCutShort) {
    EXPECT_EQ(shortQuoted("plane"), "\"plane\"");
    const std::string shown = shortQuoted(std::string(65536, '['));
    EXPECT_LT(shown.size(), 80u);
    EXPECT_NE(shown.find("(65536 bytes)"), std::string::npos);
    // Never cut inside a character.
    EXPECT_EQ(shortQuoted(std::string(39, 'a') + "é" + std::string(10, 'b')).substr(40, 3), "…");
}

} // namespace
} // namespace vantri

// Reading typed values out of outside JSON (worlds, recordings) with errors that name the field:
// each reader knows its path ("surfaces[2].size"), checks kinds and ranges, and refuses members
// it was not asked for, so a misspelt field is reported instead of silently ignored.
//
// The readers throw JsonFieldError; a parser catches it at its edge and turns it into the
// message it reports, so nothing outside the parser ever sees an exception.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vantri {

class JsonFieldError : public std::runtime_error {
public:
    explicit JsonFieldError(const std::string& message, const nlohmann::json* at = nullptr)
        : std::runtime_error(message), at_(at) {}
    // The value the message is about, when known, so that its line can be found (lineOf).
    const nlohmann::json* at() const { return at_; }

private:
    const nlohmann::json* at_;
};

// "line L, column C" of the byte at `offset` (0-based) in `text`.
std::string textPosition(std::string_view text, std::size_t offset);

// What a reader does with a key given twice in one object.
enum class DuplicateKeys {
    refuse,    // the text is refused, naming the key and its lines
    keepFirst, // the first is kept and a warning names the key and its lines
};

struct JsonParse {
    std::optional<nlohmann::json> value; // absent on error
    std::string error;
    std::vector<std::string> warnings; // keys kept first
};

// Parses `text` without recursion, refusing it (before building anything deeper) once containers
// nest more than `maxDepth` deep: {"a": [1]} is 2 deep. Errors name the field and the line:
// "not valid JSON at line L, column C", "surfaces[0].size[1]: a number too large to hold at line
// L, column C", "nested more than 32 deep at line L, column C", "camera: given twice, on line 2
// and on line 9". A key is compared after its escapes are read ("\u0061" is "a").
JsonParse parseJson(std::string_view text, std::size_t maxDepth,
                    DuplicateKeys duplicates = DuplicateKeys::refuse);

// parseJson refusing duplicate keys: on failure returns nothing and sets `error`.
std::optional<nlohmann::json> parseJsonText(std::string_view text, std::string& error,
                                            std::size_t maxDepth);

// "line L" where `value` starts in `text`: `value` is inside `root`, which parseJson read from
// `text` with `maxDepth`. Empty when `value` is not inside `root`. Reads the text again, so it is
// for messages only.
std::string lineOf(std::string_view text, const nlohmann::json& root, const nlohmann::json* value,
                   std::size_t maxDepth);

// `text` in quotes for a message, cut short with its length when long, so that a huge value is
// never echoed whole.
std::string shortQuoted(std::string_view text);

// Names as a sentence lists them: "a, b or c" with `conjunction` "or"; each quoted as
// shortQuoted does when `quoted`.
template <class Names>
std::string listedText(const Names& names, std::string_view conjunction, bool quoted = false) {
    std::string text;
    std::size_t i = 0;
    const std::size_t count = std::size(names);
    for (const auto& name : names) {
        if (i > 0) {
            text += i + 1 == count ? " " + std::string(conjunction) + " " : std::string(", ");
        }
        text += quoted ? shortQuoted(name) : std::string(std::string_view(name));
        ++i;
    }
    return text;
}

// A number as a person writes it: "0.5", "500", "1e+308" (shortest form that reads back).
std::string numberText(double v);

// What parseJsonTextChecked found.
struct CheckedJson {
    std::optional<nlohmann::json> value;
    std::string error; // as parseJsonText words it, or "nested deeper than N levels"
    // The first member that an object names twice, with the value still given (holding the last
    // of the two), so that the caller can name the place in its own terms.
    std::optional<nlohmann::json::json_pointer> duplicate;
};

// Like parseJsonText, for input that must not be misread: the plain parse silently keeps the last
// of two members with the same name, which hides a mistake, so they are reported; and containers
// nested deeper than `maxDepth` stop the parse before the deeper levels are built. Linear in the
// size of the text.
CheckedJson parseJsonTextChecked(std::string_view text, std::size_t maxDepth);

// `text` as a JSON string, for messages that quote what a file said: quotes and control
// characters show as escapes instead of reaching the terminal, and a text longer than `maxBytes`
// is cut (at a character's start) and ends in "...", so that a message stays a line.
std::string jsonQuoted(std::string_view text, std::size_t maxBytes = 80);

// "found an array", "found a number", ... for messages.
std::string describeKind(const nlohmann::json& value);

class JsonObjectReader {
public:
    // Throws unless `value` is an object. An empty path names the top level.
    JsonObjectReader(const nlohmann::json& value, std::string path);

    std::string pathOf(std::string_view key) const;
    const std::string& path() const { return path_; }

    bool has(std::string_view key) const;
    const nlohmann::json& required(std::string_view key);
    // Null counts as absent.
    const nlohmann::json* optional(std::string_view key);

    // A finite number within [min, max].
    double number(std::string_view key, double min, double max);
    std::optional<double> optionalNumber(std::string_view key, double min, double max);
    // A whole number within [min, max].
    long long integer(std::string_view key, long long min, long long max);
    std::optional<long long> optionalInteger(std::string_view key, long long min, long long max);
    std::uint64_t unsignedInteger(std::string_view key);
    std::string string(std::string_view key);
    std::optional<std::string> optionalString(std::string_view key);
    bool boolean(std::string_view key);
    // Exactly `count` finite numbers, each within the float range.
    std::vector<float> floats(std::string_view key, std::size_t count);

    // Throws for the first member that none of the calls above asked for.
    void rejectUnknownFields() const;

private:
    const nlohmann::json& object_;
    std::string path_;
    std::set<std::string, std::less<>> seen_;
};

// Element checks for arrays read by hand; `path` names the array element.
double requireNumber(const nlohmann::json& value, const std::string& path, double min, double max);
float requireFloat(const nlohmann::json& value, const std::string& path);
std::vector<float> requireFloats(const nlohmann::json& value, const std::string& path,
                                 std::size_t count);
const nlohmann::json& requireArray(const nlohmann::json& value, const std::string& path);

} // namespace vantri

/*
 * Parses JSON through the library's event (SAX) interface, so nesting depth and repeated keys are
 * checked while the document is built, and each failure is placed at a line and column. A
 * character iterator notes how far the parser has read, which gives those positions. lineOf works
 * in two passes: findPath finds the steps from the root to a value by its address, then a second
 * parse of the same text follows the events to the first value at those steps. The field readers
 * check types and ranges and throw JsonFieldError with a dotted path and the offending value, and
 * JsonObjectReader records the keys asked for so that rejectUnknownFields can report the rest.
 */
#include "platform/foundation/JsonFields.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <unordered_map>

namespace vantri {

std::string textPosition(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    const auto before = text.substr(0, offset);
    const auto line = 1 + std::count(before.begin(), before.end(), '\n');
    const auto lastBreak = before.rfind('\n');
    const auto column = lastBreak == std::string_view::npos ? offset + 1 : offset - lastBreak;
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

namespace {

using Json = nlohmann::json;

// Reads chars like a pointer and records how far the parser has read, so that events can be
// placed in the text (the parser reports positions only with its errors).
class TrackedChar {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    // A forward iterator has to be default-constructible; a default one is never dereferenced or
    // advanced.
    TrackedChar() = default;
    TrackedChar(const char* p, const char** furthest) : p_(p), furthest_(furthest) {}
    reference operator*() const { return *p_; }
    // Every copy shares one `furthest` pointer, and each advance writes the position just reached,
    // so it holds one past the last character read.
    TrackedChar& operator++() {
        *furthest_ = ++p_;
        return *this;
    }
    TrackedChar operator++(int) {
        TrackedChar before = *this;
        ++*this;
        return before;
    }
    // Only positions are compared; the end iterator given to the parser marks where the text
    // stops.
    bool operator==(const TrackedChar& other) const { return p_ == other.p_; }

private:
    const char* p_ = nullptr;
    const char** furthest_ = nullptr;
};

// Builds the document from the parser's events, checking depth and keys as they come; nothing
// deeper than the limit is ever allocated.
class BoundedBuilder {
public:
    BoundedBuilder(std::string_view text, const char** furthest, std::size_t maxDepth,
                   DuplicateKeys duplicates, JsonParse& out)
        : text_(text), furthest_(furthest), maxDepth_(maxDepth), duplicates_(duplicates),
          out_(out) {}

    Json root;

    // Each scalar event stores one value in its parent and counts one element; returning false
    // from any event stops the parse.
    bool null() { return place(Json(nullptr)); }
    bool boolean(bool v) { return place(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return place(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return place(Json(v)); }
    bool number_float(Json::number_float_t v, const Json::string_t&) { return place(Json(v)); }
    bool string(Json::string_t& v) { return place(Json(std::move(v))); }
    // Binary values are stored as null.
    bool binary(Json::binary_t&) { return place(Json(nullptr)); }
    bool start_object(std::size_t) { return open(Json::value_t::object); }
    bool start_array(std::size_t) { return open(Json::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(Json::string_t& k) {
        Frame& frame = frames_.back();
        const std::size_t offset = consumed() - 1; // the key's closing quote
        frame.key = k;
        // try_emplace keeps the offset of a key's first appearance in this object, so a later copy
        // is reported against the first one's line.
        const auto [at, fresh] = frame.keyOffsets.try_emplace(k, offset);
        if (!fresh) {
            const std::string where =
                currentPath() + ": given twice, " + linesOf(at->second, offset);
            if (duplicates_ == DuplicateKeys::refuse) {
                out_.error = where;
                return false;
            }
            out_.warnings.push_back(where + "; the first is kept");
            discardNext_ = true;
        }
        return true;
    }

    bool parse_error(std::size_t position, const std::string& token,
                     const nlohmann::detail::exception& e) {
        // `position` counts from 1 and points at the character that broke the parse.
        const std::size_t offset = position == 0 ? 0 : position - 1;
        // For this error the `token` is the number's text, so stepping back by its length gives
        // the offset where the number starts.
        if (e.id == 406) {
            // A number beyond any number type, such as 1e400; placed where the number starts.
            const std::string path = currentPath();
            out_.error =
                (path.empty() ? std::string() : path + ": ") + "a number too large to hold at " +
                textPosition(text_, position >= token.size() ? position - token.size() : 0);
        } else {
            // A position past the end of the text means the parser needed more input.
            out_.error = (position > text_.size() ? "not valid JSON (it ends too soon) at "
                                                  : "not valid JSON at ") +
                         textPosition(text_, offset);
        }
        return false;
    }

private:
    // One frame per open container. For an object, `key` is the key whose value comes next, and
    // `keyOffsets` holds each key's first offset in that object only, so equal keys in different
    // objects are not duplicates.
    struct Frame {
        Json* container; // null while the value is being skipped
        bool isArray;
        std::size_t index = 0;
        std::string key;
        std::unordered_map<std::string, std::size_t> keyOffsets;
    };

    // Bytes the parser has taken from the text so far.
    std::size_t consumed() const { return static_cast<std::size_t>(*furthest_ - text_.data()); }

    std::string linesOf(std::size_t first, std::size_t second) const {
        const auto lineOf = [this](std::size_t offset) {
            const auto before = text_.substr(0, offset);
            return std::to_string(1 + std::count(before.begin(), before.end(), '\n'));
        };
        const std::string a = lineOf(first), b = lineOf(second);
        return a == b ? "both on line " + a : "on line " + a + " and on line " + b;
    }

    // Builds a path such as "items[1].name". A list frame shows the index of the element now being
    // read, because that index goes up only after each element ends. An object frame shows nothing
    // until its first key.
    std::string currentPath() const {
        std::string path;
        for (const Frame& frame : frames_) {
            if (frame.isArray) {
                path += "[" + std::to_string(frame.index) + "]";
            } else if (!frame.key.empty()) {
                path += (path.empty() ? "" : ".") + frame.key;
            }
        }
        return path;
    }

    // Where the value now starting goes: null when it is skipped.
    Json* slot(Json&& value) {
        // A value with no open container becomes the root, which lives as long as the builder.
        if (frames_.empty()) {
            root = std::move(value);
            return &root;
        }
        Frame& parent = frames_.back();
        // A container that is skipped skips everything inside it, and a repeated key skips just
        // its own value; clearing the flag limits that to one value.
        if (parent.container == nullptr || discardNext_) {
            discardNext_ = false;
            return nullptr;
        }
        // A pointer to the new element stays valid while it is used as a frame's container,
        // because nothing more is added to this list until that container's frame is closed.
        if (parent.container->is_array()) {
            auto& list = parent.container->get_ref<Json::array_t&>();
            list.push_back(std::move(value));
            return &list.back();
        }
        Json& member = (*parent.container)[parent.key];
        member = std::move(value);
        return &member;
    }

    // Moves the parent on to its next element, so that paths and the next slot refer to the right
    // place.
    void finishElement() {
        if (!frames_.empty()) {
            ++frames_.back().index;
        }
    }

    bool place(Json&& value) {
        slot(std::move(value));
        finishElement();
        return true;
    }

    bool open(Json::value_t kind) {
        // The depth check comes before anything is allocated, and skipped containers still push
        // frames, so they count too. With a maxDepth of 2, "[[[" fails at the third bracket.
        if (frames_.size() >= maxDepth_) {
            out_.error = "nested more than " + std::to_string(maxDepth_) + " deep at " +
                         textPosition(text_, consumed() - 1);
            return false;
        }
        Json* container = slot(Json(kind));
        frames_.push_back(Frame{container, kind == Json::value_t::array, 0, {}, {}});
        return true;
    }

    bool close() {
        // The finished container counts as one element of its parent.
        frames_.pop_back();
        finishElement();
        return true;
    }

    std::string_view text_;
    const char** furthest_;
    std::size_t maxDepth_;
    DuplicateKeys duplicates_;
    JsonParse& out_;
    std::vector<Frame> frames_;
    bool discardNext_ = false;
};

// One step on the way into a document: an index into a list, or a key of an object.
struct PathStep {
    bool isIndex = false;
    std::size_t index = 0;
    std::string key;
    bool operator==(const PathStep&) const = default;
};

// The steps from `node` to `target`; the depth is bounded by the parse that built the document.
bool findPath(const Json& node, const Json* target, std::vector<PathStep>& path) {
    // Values are compared by address, so only the very value asked for is found, not a value that
    // is merely equal to it.
    if (&node == target) {
        return true;
    }
    if (node.is_array()) {
        // Depth-first: each step is removed again when its branch does not hold the target, so on
        // success `path` holds exactly the steps to it.
        for (std::size_t i = 0; i < node.size(); ++i) {
            path.push_back({true, i, {}});
            if (findPath(node[i], target, path)) {
                return true;
            }
            path.pop_back();
        }
    } else if (node.is_object()) {
        for (const auto& [key, value] : node.items()) {
            path.push_back({false, 0, key});
            if (findPath(value, target, path)) {
                return true;
            }
            path.pop_back();
        }
    }
    return false;
}

// Follows the parser's events to the first value at `target` and notes where it starts.
class PathLocator {
public:
    PathLocator(std::vector<PathStep> target, const char* start, const char** furthest,
                std::size_t maxDepth)
        : target_(std::move(target)), start_(start), furthest_(furthest), maxDepth_(maxDepth) {}

    std::optional<std::size_t> found;

    bool null() { return scalar(); }
    bool boolean(bool) { return scalar(); }
    bool number_integer(Json::number_integer_t) { return scalar(); }
    bool number_unsigned(Json::number_unsigned_t) { return scalar(); }
    bool number_float(Json::number_float_t, const Json::string_t&) { return scalar(); }
    bool string(Json::string_t&) { return scalar(); }
    bool binary(Json::binary_t&) { return scalar(); }
    bool start_object(std::size_t) { return open(false); }
    bool start_array(std::size_t) { return open(true); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    // Only reached inside an object, so a step is always open. An object step keeps index 0
    // because next() advances only list steps, which lets it equal the {false, 0, key} steps that
    // findPath builds.
    bool key(Json::string_t& k) {
        path_.back().key = k;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

private:
    // Checked when each value starts. The offset is used only to count lines, so it is enough that
    // it falls on the value's line.
    bool here() {
        if (path_ == target_) {
            found = static_cast<std::size_t>(*furthest_ - start_) - 1;
            return true;
        }
        return false;
    }
    void next() {
        if (!path_.empty() && path_.back().isIndex) {
            ++path_.back().index;
        }
    }
    bool scalar() {
        if (here()) {
            // Returning false ends the parse once the value is found.
            return false;
        }
        next();
        return true;
    }
    bool open(bool isArray) {
        // A container at the target is found before it is entered, and the depth limit ends the
        // parse before it goes deeper than the builder would.
        if (here() || path_.size() >= maxDepth_) {
            return false;
        }
        path_.push_back({isArray, 0, {}});
        return true;
    }
    bool close() {
        path_.pop_back();
        next();
        return true;
    }

    std::vector<PathStep> target_;
    std::vector<PathStep> path_;
    const char* start_;
    const char** furthest_;
    std::size_t maxDepth_;
};

} // namespace

JsonParse parseJson(std::string_view text, std::size_t maxDepth, DuplicateKeys duplicates) {
    JsonParse out;
    // Both iterators write through this pointer, so it always shows how far the parser has read.
    const char* furthest = text.data();
    BoundedBuilder builder(text, &furthest, maxDepth, duplicates, out);
    try {
        const TrackedChar first(text.data(), &furthest);
        const TrackedChar last(text.data() + text.size(), &furthest);
        if (Json::sax_parse(first, last, &builder)) {
            out.value = std::move(builder.root);
        } else if (out.error.empty()) {
            out.error = "not valid JSON";
        }
    } catch (const std::bad_alloc&) {
        out.error = "too large to read into memory";
    } catch (const nlohmann::json::exception& e) {
        out.error = std::string("not valid JSON: ") + e.what();
    }
    // A value is returned only when there is no error, so callers never get a partly built
    // document together with a message.
    if (!out.error.empty()) {
        out.value.reset();
    }
    return out;
}

std::optional<nlohmann::json> parseJsonText(std::string_view text, std::string& error,
                                            std::size_t maxDepth) {
    // Repeated keys are refused, and warnings are dropped.
    JsonParse parsed = parseJson(text, maxDepth, DuplicateKeys::refuse);
    error = std::move(parsed.error);
    return std::move(parsed.value);
}

std::string lineOf(std::string_view text, const nlohmann::json& root, const nlohmann::json* value,
                   std::size_t maxDepth) {
    std::vector<PathStep> path;
    // Returns an empty string when `value` is null or is not inside `root`, or when a parse of
    // `text` does not reach it. `text` has to be the text `root` was parsed from. When a key
    // repeats, the first value at its path is the one found, which is the one parseJson keeps.
    if (value == nullptr || !findPath(root, value, path)) {
        return {};
    }
    const char* furthest = text.data();
    PathLocator locator(std::move(path), text.data(), &furthest, maxDepth);
    try {
        const TrackedChar first(text.data(), &furthest);
        const TrackedChar last(text.data() + text.size(), &furthest);
        Json::sax_parse(first, last, &locator);
    } catch (const std::exception&) {
        return {};
    }
    if (!locator.found) {
        return {};
    }
    // The clamp keeps a position from past the end inside the text.
    const auto before = text.substr(0, std::min(*locator.found, text.size()));
    return "line " + std::to_string(1 + std::count(before.begin(), before.end(), '\n'));
}

std::string shortQuoted(std::string_view text) {
    // The limit counts bytes, not characters.
    constexpr std::size_t kShown = 40;
    // As a JSON string: quotes, backslashes and control characters show as escapes, so a file's
    // text can never steer the terminal; bytes that are not UTF-8 show as U+FFFD.
    const auto quoted = [](std::string_view t) {
        return nlohmann::json(std::string(t))
            .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    if (text.size() <= kShown) {
        return quoted(text);
    }
    // Cut at a character boundary, so that the message stays valid UTF-8.
    std::size_t cut = kShown;
    // Steps back over UTF-8 continuation bytes (10xxxxxx), so the cut falls before a character's
    // first byte. For example, if a two-byte character starts at byte 39, the cut moves from 40 to
    // 39 and 39 bytes are shown.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    std::string out = quoted(text.substr(0, cut));
    // The ellipsis goes just inside the closing quote, so the output reads "abc…" and then the
    // full size in bytes.
    out.insert(out.size() - 1, "…");
    return out + " (" + std::to_string(text.size()) + " bytes)";
}

std::string numberText(double v) {
    char buf[32];
    // Gives the shortest text that reads back as the same double: 500.0 gives "500", and 1e30
    // gives "1e+30".
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string describeKind(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::object:
        return "found an object";
    case nlohmann::json::value_t::array:
        return "found an array";
    case nlohmann::json::value_t::string:
        return "found a text";
    case nlohmann::json::value_t::boolean:
        return "found a boolean";
    case nlohmann::json::value_t::null:
        return "found null";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
        return "found a number";
    default:
        return "found something else";
    }
}

namespace {

std::string join(const std::string& path, std::string_view key) {
    return path.empty() ? std::string(key) : path + "." + std::string(key);
}

} // namespace

double requireNumber(const nlohmann::json& value, const std::string& path, double min, double max) {
    if (!value.is_number()) {
        // Each error carries the offending value, so callers can find its line through lineOf.
        throw JsonFieldError(path + ": expected a number, " + describeKind(value), &value);
    }
    const double v = value.get<double>();
    // The range is inclusive at both ends, and NaN or an infinity is never accepted. For example,
    // 12 checked against 0 to 10 for "scale" gives "scale: expected a number from 0 to 10, found
    // 12".
    if (!std::isfinite(v) || v < min || v > max) {
        throw JsonFieldError(path + ": expected a number from " + numberText(min) + " to " +
                                 numberText(max) + ", found " + numberText(v),
                             &value);
    }
    return v;
}

float requireFloat(const nlohmann::json& value, const std::string& path) {
    // Limiting the range to float's largest finite value keeps the cast from turning into an
    // infinity.
    constexpr double kMax = std::numeric_limits<float>::max();
    return static_cast<float>(requireNumber(value, path, -kMax, kMax));
}

const nlohmann::json& requireArray(const nlohmann::json& value, const std::string& path) {
    if (!value.is_array()) {
        throw JsonFieldError(path + ": expected a list, " + describeKind(value), &value);
    }
    return value;
}

std::vector<float> requireFloats(const nlohmann::json& value, const std::string& path,
                                 std::size_t count) {
    // The list must hold exactly `count` entries. Each entry is checked with its own path, such as
    // "position[2]".
    if (!value.is_array() || value.size() != count) {
        throw JsonFieldError(
            path + ": expected a list of " + std::to_string(count) + " numbers, " +
                (value.is_array() ? "found " + std::to_string(value.size()) : describeKind(value)),
            &value);
    }
    std::vector<float> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(requireFloat(value[i], path + "[" + std::to_string(i) + "]"));
    }
    return out;
}

JsonObjectReader::JsonObjectReader(const nlohmann::json& value, std::string path)
    : object_(value), path_(std::move(path)) {
    if (!value.is_object()) {
        // An empty path stands for the whole document in messages.
        throw JsonFieldError((path_.empty() ? std::string("the file") : path_) +
                                 ": expected an object, " + describeKind(value),
                             &value);
    }
}

std::string JsonObjectReader::pathOf(std::string_view key) const {
    return join(path_, key);
}

// A key whose value is null counts as absent. has() does not mark the key as seen.
bool JsonObjectReader::has(std::string_view key) const {
    const auto it = object_.find(key);
    return it != object_.end() && !it->is_null();
}

const nlohmann::json& JsonObjectReader::required(std::string_view key) {
    // The key is marked as seen before it is checked, so a missing or wrong field is reported as
    // such and never as unknown. A missing key has no value to point at, so the error points at
    // the object that should hold it.
    seen_.emplace(key);
    const auto it = object_.find(key);
    if (it == object_.end() || it->is_null()) {
        throw JsonFieldError(pathOf(key) + ": missing", &object_);
    }
    return *it;
}

const nlohmann::json* JsonObjectReader::optional(std::string_view key) {
    seen_.emplace(key);
    const auto it = object_.find(key);
    return it == object_.end() || it->is_null() ? nullptr : &*it;
}

double JsonObjectReader::number(std::string_view key, double min, double max) {
    return requireNumber(required(key), pathOf(key), min, max);
}

std::optional<double> JsonObjectReader::optionalNumber(std::string_view key, double min,
                                                       double max) {
    const auto* v = optional(key);
    if (!v) {
        return std::nullopt;
    }
    return requireNumber(*v, pathOf(key), min, max);
}

long long JsonObjectReader::integer(std::string_view key, long long min, long long max) {
    const auto& v = required(key);
    const std::string range =
        "expected a whole number from " + std::to_string(min) + " to " + std::to_string(max);
    if (!v.is_number()) {
        throw JsonFieldError(pathOf(key) + ": expected a whole number, " + describeKind(v), &v);
    }
    if (v.is_number_float()) {
        // 500.0 and 1e30 are whole numbers too; only their range decides.
        const double d = v.get<double>();
        if (d != std::floor(d)) {
            throw JsonFieldError(pathOf(key) + ": expected a whole number, found " + numberText(d),
                                 &v);
        }
        if (d < static_cast<double>(min) || d > static_cast<double>(max)) {
            throw JsonFieldError(pathOf(key) + ": " + range + ", found " + numberText(d), &v);
        }
        return static_cast<long long>(d);
    }
    // Unsigned values above the long long range are checked as unsigned first, so that, for
    // example, 18446744073709551615 against a maximum of 100 is reported with its real value.
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(max)) {
        throw JsonFieldError(
            pathOf(key) + ": " + range + ", found " + std::to_string(v.get<std::uint64_t>()), &v);
    }
    const long long n = v.get<long long>();
    if (n < min || n > max) {
        throw JsonFieldError(pathOf(key) + ": " + range + ", found " + std::to_string(n), &v);
    }
    return n;
}

std::optional<long long> JsonObjectReader::optionalInteger(std::string_view key, long long min,
                                                           long long max) {
    // An absent or null field is still marked as seen. A present one is marked by required()
    // inside integer().
    if (!has(key)) {
        seen_.emplace(key);
        return std::nullopt;
    }
    return integer(key, min, max);
}

std::uint64_t JsonObjectReader::unsignedInteger(std::string_view key) {
    const auto& v = required(key);
    const std::string expected = ": expected a whole number from 0 to 18446744073709551615";
    if (!v.is_number()) {
        throw JsonFieldError(pathOf(key) + expected + ", " + describeKind(v), &v);
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // 2^64 is the first double past the range.
        if (d != std::floor(d) || d < 0.0 || d >= 18446744073709551616.0) {
            throw JsonFieldError(pathOf(key) + expected + ", found " + numberText(d), &v);
        }
        return static_cast<std::uint64_t>(d);
    }
    // Integers parsed as signed are accepted only when they are not negative.
    if (!v.is_number_unsigned() && v.get<long long>() < 0) {
        throw JsonFieldError(
            pathOf(key) + expected + ", found " + std::to_string(v.get<long long>()), &v);
    }
    return v.get<std::uint64_t>();
}

std::string JsonObjectReader::string(std::string_view key) {
    const auto& v = required(key);
    if (!v.is_string()) {
        throw JsonFieldError(pathOf(key) + ": expected a text, " + describeKind(v), &v);
    }
    return v.get<std::string>();
}

std::optional<std::string> JsonObjectReader::optionalString(std::string_view key) {
    if (!has(key)) {
        seen_.emplace(key);
        return std::nullopt;
    }
    return string(key);
}

bool JsonObjectReader::boolean(std::string_view key) {
    const auto& v = required(key);
    if (!v.is_boolean()) {
        throw JsonFieldError(pathOf(key) + ": expected true or false, " + describeKind(v), &v);
    }
    return v.get<bool>();
}

std::vector<float> JsonObjectReader::floats(std::string_view key, std::size_t count) {
    return requireFloats(required(key), pathOf(key), count);
}

void JsonObjectReader::rejectUnknownFields() const {
    // Call this only after every expected field has been read. It reports the first key, in the
    // object's own order, that was never passed to required() or optional(), including one whose
    // value is null.
    for (const auto& [key, value] : object_.items()) {
        if (!seen_.count(key)) {
            throw JsonFieldError(pathOf(key) + ": unknown field", &value);
        }
    }
}

} // namespace vantri

#include "platform/foundation/JsonFields.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

// `byte` counts from 1 and points at the character that broke the parse. A break at the last
// character is the text ending too soon, unless the parser wanted the end there and found more.
std::string syntaxError(std::string_view text, std::size_t byte, std::string_view what) {
    const bool endedEarly =
        byte >= text.size() && what.find("; expected end of input") == std::string_view::npos;
    return (endedEarly ? "not valid JSON (it ends too soon) at " : "not valid JSON at ") +
           textPosition(text, byte == 0 ? 0 : byte - 1);
}

} // namespace

std::optional<nlohmann::json> parseJsonText(std::string_view text, std::string& error) {
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        error = syntaxError(text, e.byte, e.what());
    } catch (const nlohmann::json::exception&) {
        error = "not valid JSON: a value is out of range";
    }
    return std::nullopt;
}

namespace {

// Builds the document itself rather than through nlohmann's parser callback, which scans a
// container's members every time one of them ends and so turns a long list quadratic.
class CheckedJsonBuilder final : public nlohmann::json::json_sax_t {
public:
    using Json = nlohmann::json;

    CheckedJsonBuilder(std::string_view text, std::size_t maxDepth)
        : text_(text), maxDepth_(maxDepth) {}

    bool null() override { return add(Json(nullptr)); }
    bool boolean(bool v) override { return add(Json(v)); }
    bool number_integer(number_integer_t v) override { return add(Json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return add(Json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return add(Json(v)); }
    bool string(string_t& v) override { return add(Json(std::move(v))); }
    // JSON text has no binary values; only the binary formats produce them.
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return open(Json::object()); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& name) override {
        Level& level = stack_.back();
        if (!duplicate_ && level.container->contains(name)) {
            duplicate_ = pathTo(name);
        }
        level.key = std::move(name);
        return true;
    }

    bool parse_error(std::size_t position, const std::string& token,
                     const Json::exception& e) override {
        if (e.id >= 400 && e.id < 500) {
            // The position is the number's last character; a person looks for its first.
            const std::size_t start = position >= token.size() ? position - token.size() : 0;
            error_ = "not valid JSON: a number out of range at " + textPosition(text_, start);
        } else {
            error_ = syntaxError(text_, position, e.what());
        }
        return false;
    }

    CheckedJson result(bool parsed) {
        CheckedJson out;
        if (parsed && error_.empty()) {
            out.value = std::move(root_);
            out.duplicate = std::move(duplicate_);
        } else {
            out.error = error_.empty() ? "not valid JSON" : error_;
        }
        return out;
    }

private:
    struct Level {
        Json* container;
        std::string key; // of the member being read, in an object
    };

    Json* place(Json value) {
        if (stack_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Level& level = stack_.back();
        if (level.container->is_object()) {
            Json& slot = (*level.container)[level.key];
            slot = std::move(value);
            return &slot;
        }
        level.container->push_back(std::move(value));
        return &level.container->back();
    }

    bool add(Json value) {
        place(std::move(value));
        return true;
    }

    // A container's parent never grows while the container is open, so the pointers held here
    // stay valid.
    bool open(Json container) {
        if (stack_.size() >= maxDepth_) {
            error_ = "nested deeper than " + std::to_string(maxDepth_) + " levels";
            return false;
        }
        stack_.push_back({place(std::move(container)), {}});
        return true;
    }

    bool close() {
        stack_.pop_back();
        return true;
    }

    Json::json_pointer pathTo(const std::string& name) const {
        Json::json_pointer path;
        for (std::size_t i = 0; i + 1 < stack_.size(); ++i) {
            const Level& level = stack_[i];
            if (level.container->is_object()) {
                path /= level.key;
            } else {
                path /= level.container->size() - 1;
            }
        }
        return path / name;
    }

    std::string_view text_;
    std::size_t maxDepth_;
    Json root_;
    std::vector<Level> stack_;
    std::optional<Json::json_pointer> duplicate_;
    std::string error_;
};

} // namespace

CheckedJson parseJsonTextChecked(std::string_view text, std::size_t maxDepth) {
    CheckedJsonBuilder builder(text, maxDepth);
    const bool parsed = nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
    return builder.result(parsed);
}

std::string jsonQuoted(std::string_view text, std::size_t maxBytes) {
    const bool cut = text.size() > maxBytes;
    if (cut) {
        std::size_t end = maxBytes;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
            --end; // not inside a UTF-8 sequence
        }
        text = text.substr(0, end);
    }
    std::string quoted = nlohmann::json(std::string(text))
                             .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (cut) {
        quoted.insert(quoted.size() - 1, "...");
    }
    return quoted;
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

std::string numberText(double v) {
    std::string s = std::to_string(v);
    // Drop the trailing zeros of std::to_string's six decimals.
    if (s.find('.') != std::string::npos) {
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') {
            s.pop_back();
        }
    }
    return s;
}

std::string join(const std::string& path, std::string_view key) {
    return path.empty() ? std::string(key) : path + "." + std::string(key);
}

} // namespace

double requireNumber(const nlohmann::json& value, const std::string& path, double min, double max) {
    if (!value.is_number()) {
        throw JsonFieldError(path + ": expected a number, " + describeKind(value));
    }
    const double v = value.get<double>();
    if (!std::isfinite(v) || v < min || v > max) {
        throw JsonFieldError(path + ": expected a number from " + numberText(min) + " to " +
                             numberText(max) + ", found " + numberText(v));
    }
    return v;
}

float requireFloat(const nlohmann::json& value, const std::string& path) {
    constexpr double kMax = std::numeric_limits<float>::max();
    return static_cast<float>(requireNumber(value, path, -kMax, kMax));
}

const nlohmann::json& requireArray(const nlohmann::json& value, const std::string& path) {
    if (!value.is_array()) {
        throw JsonFieldError(path + ": expected a list, " + describeKind(value));
    }
    return value;
}

std::vector<float> requireFloats(const nlohmann::json& value, const std::string& path,
                                 std::size_t count) {
    if (!value.is_array() || value.size() != count) {
        throw JsonFieldError(
            path + ": expected a list of " + std::to_string(count) + " numbers, " +
            (value.is_array() ? "found " + std::to_string(value.size()) : describeKind(value)));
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
        throw JsonFieldError((path_.empty() ? std::string("the file") : path_) +
                             ": expected an object, " + describeKind(value));
    }
}

std::string JsonObjectReader::pathOf(std::string_view key) const {
    return join(path_, key);
}

bool JsonObjectReader::has(std::string_view key) const {
    const auto it = object_.find(key);
    return it != object_.end() && !it->is_null();
}

const nlohmann::json& JsonObjectReader::required(std::string_view key) {
    seen_.emplace(key);
    const auto it = object_.find(key);
    if (it == object_.end() || it->is_null()) {
        throw JsonFieldError(pathOf(key) + ": missing");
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
    if (!v.is_number_integer()) {
        throw JsonFieldError(pathOf(key) + ": expected a whole number, " +
                             (v.is_number() ? std::string("found a fraction") : describeKind(v)));
    }
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(max)) {
        throw JsonFieldError(pathOf(key) + ": expected a whole number from " + std::to_string(min) +
                             " to " + std::to_string(max));
    }
    const long long n = v.get<long long>();
    if (n < min || n > max) {
        throw JsonFieldError(pathOf(key) + ": expected a whole number from " + std::to_string(min) +
                             " to " + std::to_string(max) + ", found " + std::to_string(n));
    }
    return n;
}

std::optional<long long> JsonObjectReader::optionalInteger(std::string_view key, long long min,
                                                           long long max) {
    if (!has(key)) {
        seen_.emplace(key);
        return std::nullopt;
    }
    return integer(key, min, max);
}

std::uint64_t JsonObjectReader::unsignedInteger(std::string_view key) {
    const auto& v = required(key);
    if (!v.is_number_integer() || (!v.is_number_unsigned() && v.get<long long>() < 0)) {
        throw JsonFieldError(
            pathOf(key) + ": expected a whole number of 0 or more, " +
            (v.is_number() ? std::string("found another number") : describeKind(v)));
    }
    return v.get<std::uint64_t>();
}

std::string JsonObjectReader::string(std::string_view key) {
    const auto& v = required(key);
    if (!v.is_string()) {
        throw JsonFieldError(pathOf(key) + ": expected a text, " + describeKind(v));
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
        throw JsonFieldError(pathOf(key) + ": expected true or false, " + describeKind(v));
    }
    return v.get<bool>();
}

std::vector<float> JsonObjectReader::floats(std::string_view key, std::size_t count) {
    return requireFloats(required(key), pathOf(key), count);
}

void JsonObjectReader::rejectUnknownFields() const {
    for (const auto& [key, value] : object_.items()) {
        if (!seen_.count(key)) {
            throw JsonFieldError(pathOf(key) + ": unknown field");
        }
    }
}

} // namespace vantri

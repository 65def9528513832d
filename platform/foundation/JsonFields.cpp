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

std::optional<nlohmann::json> parseJsonText(std::string_view text, std::string& error) {
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        // e.byte counts from 1 and points at the character that broke the parse.
        error = (e.byte >= text.size() ? "not valid JSON (it ends too soon) at "
                                       : "not valid JSON at ") +
                textPosition(text, e.byte == 0 ? 0 : e.byte - 1);
    } catch (const nlohmann::json::exception&) {
        error = "not valid JSON: a value is out of range";
    }
    return std::nullopt;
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

/*
 * Converts between JSON and settings values. propertyFromJson narrows a JSON value to one of the
 * variant's kinds or keeps its dumped text, and propertyToJson reverses that by reparsing the kept
 * text. Both dictionary writers skip any value that propertyToJson cannot return.
 */
#include "platform/foundation/PropertyListJson.h"

#include "platform/foundation/JsonFields.h"

#include <cstdint>

namespace vantri {

using Json = nlohmann::json;

NSPropertyValue propertyFromJson(const Json& j) {
    switch (j.type()) {
    case Json::value_t::boolean:
        return j.get<bool>();
    case Json::value_t::number_integer:
        return j.get<std::int64_t>();
    case Json::value_t::number_unsigned:
        // An unsigned value above INT64_MAX, such as 18446744073709551615, does not fit an
        // int64_t, so it is kept as its text instead of wrapping to a negative number.
        if (j.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) {
            return static_cast<std::int64_t>(j.get<std::uint64_t>());
        }
        return NSOtherValue{j.dump()};
    case Json::value_t::number_float:
        return j.get<double>();
    case Json::value_t::string:
        return j.get<std::string>();
    default:
        return NSOtherValue{j.dump()};
    }
}

std::optional<Json> propertyToJson(const NSPropertyValue& value) {
    return std::visit(
        [](const auto& v) -> std::optional<Json> {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, NSOtherValue>) {
                std::string error;
                // Kept text that does not parse within kMaxPropertyDepth gives absent, and
                // whatever parseJsonText reports in error is dropped.
                return parseJsonText(v.json, error, kMaxPropertyDepth);
            } else {
                return Json(v);
            }
        },
        value);
}

Json propertiesToJson(const NSPropertyDictionary& values) {
    Json doc = Json::object();
    for (const auto& [key, value] : values) {
        if (auto j = propertyToJson(value)) {
            doc[key] = std::move(*j);
        }
    }
    return doc;
}

std::string propertiesToJsonText(const NSPropertyDictionary& values) {
    std::string text = "{";
    bool first = true;
    for (const auto& [key, value] : values) {
        const auto j = propertyToJson(value);
        if (!j) {
            continue;
        }
        text += first ? "\n  " : ",\n  ";
        first = false;
        // error_handler_t::replace makes dump substitute U+FFFD for invalid UTF-8 instead of
        // throwing.
        text += Json(key).dump(-1, ' ', false, Json::error_handler_t::replace);
        text += ": ";
        text += j->dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    // An empty dictionary, or one whose every value was skipped, yields "{}\n".
    text += first ? "}\n" : "\n}\n";
    return text;
}

} // namespace vantri

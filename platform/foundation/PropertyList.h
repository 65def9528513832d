// The kinds of value that settings and the bundle's information dictionary hold.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>

namespace vantri {

// A value of a kind the app does not write itself (a list, a table, null), kept as its JSON text
// so that it can be written back untouched.
struct NSOtherValue {
    std::string json;
    bool operator==(const NSOtherValue&) const = default;
};

using NSPropertyValue = std::variant<bool, std::int64_t, double, std::string, NSOtherValue>;
using NSPropertyDictionary = std::map<std::string, NSPropertyValue, std::less<>>;

} // namespace vantri

// Converting settings values to and from JSON, for the files that store them.
#pragma once

#include "platform/foundation/PropertyList.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>

namespace vantri {

// How deep values may nest in a settings file; deeper files are refused when read, and values
// of other kinds nested deeper are not written.
inline constexpr std::size_t kMaxPropertyDepth = 32;

// Booleans, integers that fit 64 bits, reals and strings map to their own kinds; anything else
// is kept as its JSON text.
NSPropertyValue propertyFromJson(const nlohmann::json& j);
// Absent only for an NSOtherValue whose text is not JSON.
std::optional<nlohmann::json> propertyToJson(const NSPropertyValue& value);
nlohmann::json propertiesToJson(const NSPropertyDictionary& values);
// The values as a JSON object, one key to a line and each value on its key's line without
// indentation, so that the text grows only as the values do, however deep they nest.
std::string propertiesToJsonText(const NSPropertyDictionary& values);

} // namespace vantri

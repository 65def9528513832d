// Converting settings values to and from JSON, for the files that store them.
#pragma once

#include "platform/foundation/PropertyList.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace vantri {

// Booleans, integers that fit 64 bits, reals and strings map to their own kinds; anything else
// is kept as its JSON text.
NSPropertyValue propertyFromJson(const nlohmann::json& j);
// Absent only for an NSOtherValue whose text is not JSON.
std::optional<nlohmann::json> propertyToJson(const NSPropertyValue& value);
nlohmann::json propertiesToJson(const NSPropertyDictionary& values);

} // namespace vantri

// One usage event as the reporters receive it.
#pragma once

#include "platform/foundation/PropertyList.h"

#include <optional>
#include <string>

namespace vantri {

struct UsageEvent {
    std::string name;
    std::optional<NSPropertyDictionary> parameters; // absent for a bare event
    double time = 0.0;                              // seconds since the Unix epoch

    bool operator==(const UsageEvent&) const = default;
};

} // namespace vantri

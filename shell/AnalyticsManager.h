// Hands every usage event to both reporters: the event log, and the counting reporter when it is
// present. Nothing is returned and nothing is examined: reporting never changes what the app does.
#pragma once

#include "platform/foundation/PropertyList.h"

#include <functional>
#include <optional>
#include <string_view>

namespace vantri {

class AnalyticsManager {
public:
    static AnalyticsManager& shared();

    // No parameters, or an empty map, makes a bare event.
    void report(std::string_view name,
                const std::optional<NSPropertyDictionary>& parameters = std::nullopt);

    // Also hears every event as it is reported, after the reporters: the headless runner's
    // transcript. Main thread; an empty listener removes it.
    using Listener = std::function<void(std::string_view name,
                                        const std::optional<NSPropertyDictionary>& parameters)>;
    void setListener(Listener listener) { listener_ = std::move(listener); }

private:
    Listener listener_;
};

} // namespace vantri

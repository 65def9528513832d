// The user's two preferences, read from the defaults on first use and kept for the rest of the
// process: a change made while the app runs counts from the next launch.
#pragma once

#include "core/Unit.h"

namespace vantri {

class ApplicationSetting {
public:
    // The unit whose raw value is stored under "com.ruler.defaultUnit"; centimeter when nothing
    // or anything else is stored.
    static Unit defaultUnit();
    // The boolean under "com.ruler.displayFocus" when something is stored there; else true.
    static bool displayFocus();
};

} // namespace vantri

/*
 * Reads the two preferences from the standard user defaults once each and caches them in
 * function-local statics, so a value changed later in the defaults is only seen by a new process.
 */
#include "shell/ApplicationSetting.h"

#include "platform/foundation/NSUserDefaults.h"
#include "shell/UserDefaultsKeys.h"

namespace vantri {

Unit ApplicationSetting::defaultUnit() {
    static const Unit unit = [] {
        const auto stored =
            NSUserDefaults::standardUserDefaults().stringForKey(UserDefaultsKeys::defaultUnit);
        if (stored) {
            if (auto parsed = Unit::fromRawValue(*stored)) {
                return *parsed;
            }
        }
        return Unit(Unit::centimeter);
    }();
    return unit;
}

bool ApplicationSetting::displayFocus() {
    static const bool display = [] {
        auto& defaults = NSUserDefaults::standardUserDefaults();
        // Checking for presence first lets a missing key mean true, while a stored false is still
        // honoured.
        if (defaults.objectForKey(UserDefaultsKeys::displayFocus)) {
            return defaults.boolForKey(UserDefaultsKeys::displayFocus);
        }
        return true;
    }();
    return display;
}

} // namespace vantri

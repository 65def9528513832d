/*
 * Each impact is recorded in the device event log under its style's word, which toString supplies.
 */
#include "platform/services/UIImpactFeedbackGenerator.h"

#include "platform/services/DeviceEventLog.h"

#include <string>

namespace vantri {

std::string_view toString(UIImpactFeedbackStyle style) {
    switch (style) {
    case UIImpactFeedbackStyleLight:
        return "light";
    case UIImpactFeedbackStyleMedium:
        return "medium";
    case UIImpactFeedbackStyleHeavy:
        return "heavy";
    case UIImpactFeedbackStyleSoft:
        return "soft";
    case UIImpactFeedbackStyleRigid:
        return "rigid";
    }
    // Reached only by a value outside the enum, such as a cast int, which is recorded as the
    // default style.
    return "medium";
}

void UIImpactFeedbackGenerator::impactOccurred() {
    DeviceEventLog::shared().record(DeviceEventKind::hapticImpact, std::string(toString(style_)));
}

} // namespace vantri

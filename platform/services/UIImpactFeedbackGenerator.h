// The haptic tap that acknowledges a control. There is no motor here, so each impact is recorded
// in the device event log, where the desktop app and tests can see it.
#pragma once

#include <string_view>

namespace vantri {

enum UIImpactFeedbackStyle : int {
    UIImpactFeedbackStyleLight,
    UIImpactFeedbackStyleMedium,
    UIImpactFeedbackStyleHeavy,
    UIImpactFeedbackStyleSoft,
    UIImpactFeedbackStyleRigid,
};

std::string_view toString(UIImpactFeedbackStyle style);

class UIImpactFeedbackGenerator {
public:
    explicit UIImpactFeedbackGenerator(UIImpactFeedbackStyle style = UIImpactFeedbackStyleMedium)
        : style_(style) {}

    UIImpactFeedbackStyle style() const { return style_; }

    // Readies the motor on a phone so the next impact is on time; nothing to ready here.
    void prepare() {}
    void impactOccurred();

private:
    UIImpactFeedbackStyle style_;
};

} // namespace vantri

// Inside the view toolkit: the record of a running view animation, the open animation blocks,
// and the pacing curves (Bézier or spring). Not for use outside platform/ui.
#pragma once

#include "platform/quartzcore/CAMediaTimingFunction.h"

#include <array>
#include <functional>
#include <memory>

namespace vantri::ui_detail {

// One animateWithDuration call: its completion runs once, when the last of its animations
// has ended or been cut short.
struct AnimationGroup {
    std::function<void(bool)> completion;
    int live = 0;         // animations begun and not cut short
    bool finished = true; // none was cut short
    bool fired = false;
    double end = 0.0; // when the last one ends

    void fire();
    // Posts fire() to the main queue for when the group ends (at once when nothing animates).
    static void schedule(const std::shared_ptr<AnimationGroup>& group, double now);
};

struct Pacing {
    bool spring = false;
    CAMediaTimingFunction curve;
    double dampingRatio = 1.0;
    double velocity = 0.0;

    // Fraction of the change made after `elapsed` of `duration` seconds; 1 from the end on.
    double progress(double elapsed, double duration) const;
};

// The innermost open animation block; null outside one or inside performWithoutAnimation.
struct AnimationContext {
    double duration = 0.0;
    double delay = 0.0;
    Pacing pacing;
    bool allowsInteraction = false;
    std::shared_ptr<AnimationGroup> group;
};
AnimationContext* currentAnimationContext();

// Runs `animations` with `context` as the innermost block (a null context turns animation off),
// then schedules the group's completion.
void runAnimationBlock(std::unique_ptr<AnimationContext> context,
                       const std::function<void()>& animations);

struct ViewAnimation {
    int property = 0;
    std::array<double, 6> from{};
    double begin = 0.0; // after the delay
    double duration = 0.0;
    Pacing pacing;
    bool allowsInteraction = false;
    std::shared_ptr<AnimationGroup> group;

    double end() const { return begin + duration; }
};

} // namespace vantri::ui_detail

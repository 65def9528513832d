/*
 * Runs view animation blocks and paces their changes over time. Each animateWithDuration overload
 * builds an AnimationContext with a clamped duration and delay, pacing settings and a fresh
 * completion group. runAnimationBlock pushes that context onto a per-thread stack while the
 * animations closure runs, then schedules the group's completion. currentAnimationContext exposes
 * the innermost entry of that stack. Pacing::progress turns elapsed time into a fraction of the
 * change, using either a timing curve or a damped spring whose stiffness is fitted to the
 * duration.
 */
#include "platform/ui/UIViewAnimation.h"

#include "platform/foundation/MainQueue.h"
#include "platform/ui/UIView.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantri {

// Animation times come from the main queue's clock, so schedule can compare a group's end against
// the same clock that the delayed fire() runs on.
double UIAnimationTime() {
    return MainQueue::main().clock().now();
}

namespace ui_detail {

namespace {

// Open blocks, innermost last; a null entry is performWithoutAnimation.
std::vector<std::unique_ptr<AnimationContext>>& openBlocks() {
    // Each thread keeps its own stack. Entries are owned here and are popped only by the Pop guard
    // in runAnimationBlock.
    static thread_local std::vector<std::unique_ptr<AnimationContext>> blocks;
    return blocks;
}

// A spring's distance from its target, starting 1 away (-1) with velocity v0 towards it, at
// time t, for natural frequency w and damping ratio z.
double springOffset(double t, double w, double z, double v0) {
    // The spring starts one unit short of its target, so 1 + springOffset is 0 at t = 0 and tends
    // to 1.
    const double x0 = -1.0;
    // A ratio within 1e-6 of 1 takes the critically damped form, because the other two forms
    // divide by wd, which approaches 0 near z = 1.
    if (std::fabs(z - 1.0) < 1e-6) {
        return std::exp(-w * t) * (x0 + (v0 + w * x0) * t);
    }
    if (z < 1.0) {
        // This is the damped frequency of an underdamped spring; the envelope decays as
        // exp(-z·w·t).
        const double wd = w * std::sqrt(1.0 - z * z);
        return std::exp(-z * w * t) *
               (x0 * std::cos(wd * t) + (v0 + z * w * x0) / wd * std::sin(wd * t));
    }
    // When overdamped, wd < z·w, so both exponents are negative and neither term grows with t.
    const double wd = w * std::sqrt(z * z - 1.0);
    // cosh and sinh written with the decay folded in, so large times do not overflow.
    const double slow = std::exp((-z * w + wd) * t);
    const double fast = std::exp((-z * w - wd) * t);
    // k is the same initial-slope coefficient as in the underdamped form, with sinh in place of
    // sin.
    const double k = (v0 + z * w * x0) / wd;
    return x0 * 0.5 * (slow + fast) + k * 0.5 * (slow - fast);
}

} // namespace

void AnimationGroup::fire() {
    // The fired guard makes the completion run at most once, however many times fire() is reached.
    if (fired) {
        return;
    }
    fired = true;
    if (completion) {
        // The completion is moved out before the call, so the closure and its captures are
        // released after it runs.
        auto block = std::move(completion);
        block(finished);
    }
}

void AnimationGroup::schedule(const std::shared_ptr<AnimationGroup>& group, double now) {
    // The lambda holds a shared_ptr, which keeps the group alive until the posted fire() runs,
    // even after the block's context is gone.
    auto fire = [group] { group->fire(); };
    // With no live animation, the completion is still posted rather than called, so it never runs
    // inside the animateWithDuration call.
    if (group->live == 0) {
        MainQueue::main().async(std::move(fire));
    } else {
        // An end time already past gives a zero delay rather than a negative one.
        MainQueue::main().after(std::max(0.0, group->end - now), std::move(fire));
    }
}

double Pacing::progress(double elapsed, double duration) const {
    // Writing !(duration > 0.0) also treats a NaN duration as finished, returning 1.
    if (!(duration > 0.0) || elapsed >= duration) {
        return 1.0;
    }
    if (elapsed <= 0.0) {
        return 0.0;
    }
    if (!spring) {
        return curve.evaluate(elapsed / duration);
    }
    // The spring's stiffness is chosen so that its slowest part has died down to a ten
    // thousandth of the change by the end of the duration; from there on it rests.
    const double z = std::clamp(std::isfinite(dampingRatio) ? dampingRatio : 1.0, 0.01, 100.0);
    const double v0 = std::isfinite(velocity) ? velocity : 0.0;
    // This is the slowest mode's decay rate per unit of w. For z ≤ 1 it is z. For z > 1 it is the
    // slower root, for example z = 2 gives 2 − √3 ≈ 0.268.
    const double decayPerFrequency = z <= 1.0 ? z : z - std::sqrt(z * z - 1.0);
    // Worked example: with z = 1 and duration 0.5, w = ln(10⁴)/0.5 ≈ 18.42, so exp(−w·0.5) = 10⁻⁴
    // at the end.
    const double w = std::log(1.0e4) / (decayPerFrequency * duration);
    // An underdamped spring can carry the result past 1 (overshoot) before it settles.
    return 1.0 + springOffset(elapsed, w, z, v0);
}

AnimationContext* currentAnimationContext() {
    auto& blocks = openBlocks();
    return blocks.empty() ? nullptr : blocks.back().get();
}

void runAnimationBlock(std::unique_ptr<AnimationContext> context,
                       const std::function<void()>& animations) {
    // The group is copied out first because the context is moved onto the stack on the next line.
    // A null context, from performWithoutAnimation, has no group to schedule.
    std::shared_ptr<AnimationGroup> group = context ? context->group : nullptr;
    openBlocks().push_back(std::move(context));
    // The guard pops the entry when the function leaves, including when the animations closure
    // throws, so the stack never keeps a stale block.
    struct Pop {
        ~Pop() { openBlocks().pop_back(); }
    } pop;
    if (animations) {
        animations();
    }
    if (group) {
        // The group is scheduled after the closure has run, reading whatever live count and end
        // the closure's changes left on it.
        AnimationGroup::schedule(group, UIAnimationTime());
    }
}

} // namespace ui_detail

namespace {

std::unique_ptr<ui_detail::AnimationContext> makeContext(double duration, double delay,
                                                         UIViewAnimationOptions options,
                                                         std::function<void(bool)> completion) {
    auto context = std::make_unique<ui_detail::AnimationContext>();
    // Non-finite values become 0, and negative durations and delays are raised to 0.
    context->duration = std::isfinite(duration) ? std::max(0.0, duration) : 0.0;
    context->delay = std::isfinite(delay) ? std::max(0.0, delay) : 0.0;
    context->allowsInteraction = (options & UIViewAnimationOptionAllowUserInteraction) != 0;
    // Every call gets its own group, so completions of separate blocks never share state.
    context->group = std::make_shared<ui_detail::AnimationGroup>();
    context->group->completion = std::move(completion);
    return context;
}

} // namespace

void UIView::animateWithDuration(double duration, std::function<void()> animations,
                                 std::function<void(bool)> completion) {
    // The short form uses no delay and the ease-in-ease-out curve.
    animateWithDuration(duration, 0.0, UIViewAnimationOptionCurveEaseInOut, std::move(animations),
                        std::move(completion));
}

void UIView::animateWithDuration(double duration, double delay, UIViewAnimationOptions options,
                                 std::function<void()> animations,
                                 std::function<void(bool)> completion) {
    auto context = makeContext(duration, delay, options, std::move(completion));
    CAMediaTimingFunctionName curve = kCAMediaTimingFunctionEaseInEaseOut;
    // Only bits 16 and 17 choose the curve; any combination matching none of the three cases keeps
    // the ease-in-ease-out default.
    switch (options & (3u << 16)) {
    case UIViewAnimationOptionCurveEaseIn:
        curve = kCAMediaTimingFunctionEaseIn;
        break;
    case UIViewAnimationOptionCurveEaseOut:
        curve = kCAMediaTimingFunctionEaseOut;
        break;
    case UIViewAnimationOptionCurveLinear:
        curve = kCAMediaTimingFunctionLinear;
        break;
    default:
        break;
    }
    context->pacing.curve = CAMediaTimingFunction::functionWithName(curve);
    ui_detail::runAnimationBlock(std::move(context), animations);
}

void UIView::animateWithDuration(double duration, double delay, double dampingRatio,
                                 double velocity, UIViewAnimationOptions options,
                                 std::function<void()> animations,
                                 std::function<void(bool)> completion) {
    auto context = makeContext(duration, delay, options, std::move(completion));
    // The spring form reads options only for user interaction; curve bits have no effect on its
    // pacing.
    context->pacing.spring = true;
    context->pacing.dampingRatio = dampingRatio;
    context->pacing.velocity = velocity;
    ui_detail::runAnimationBlock(std::move(context), animations);
}

void UIView::performWithoutAnimation(const std::function<void()>& actions) {
    // A null context marks the block as non-animating and schedules no completion.
    ui_detail::runAnimationBlock(nullptr, actions);
}

} // namespace vantri

/*
 * Keeps a per-thread stack of transaction frames. begin() pushes a frame that inherits its
 * parent's settings. Property changes ask implicitAnimationFor whether to animate, and report each
 * animation's end time through noteAnimationEnd. commit() pops the frame, folds its latest end
 * into the parent, and posts the completion block to the main queue, delayed until that end.
 * ImplicitAnimationsOff is a scoped counter that suppresses implicit animation while any instance
 * lives.
 */
#include "platform/scenegraph/SCNTransaction.h"

#include "platform/foundation/MainQueue.h"
#include "platform/scenegraph/SCNAnimationSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace vantri {

namespace {

// A frame's animationsEnd starts at minus infinity, so the first max() simply takes the first
// reported end.
struct Frame {
    double duration = 0.0;
    CAMediaTimingFunction timing;
    bool disableActions = false;
    std::function<void()> completion;
    // Set once any animation is noted in this frame or in a nested frame committed into it.
    bool animated = false;
    double animationsEnd = -std::numeric_limits<double>::infinity();
};

// Scene changes happen on the main thread; keeping the stack per thread means a stray caller
// elsewhere cannot corrupt it.
thread_local std::vector<Frame> transactions;
// This is a counter rather than a flag, so ImplicitAnimationsOff guards can nest.
thread_local int implicitAnimationsOff = 0;

} // namespace

void SCNTransaction::begin() {
    Frame frame;
    // Only settings are inherited; the completion block and the animation record start empty in
    // each frame.
    if (!transactions.empty()) {
        const Frame& parent = transactions.back();
        frame.duration = parent.duration;
        frame.timing = parent.timing;
        frame.disableActions = parent.disableActions;
    }
    transactions.push_back(std::move(frame));
}

void SCNTransaction::commit() {
    if (transactions.empty()) {
        return;
    }
    Frame frame = std::move(transactions.back());
    transactions.pop_back();
    // Propagating the end lets an outer completion wait for inner animations. An inner end of 5.0
    // and an outer end of 3.0 leave the outer frame at 5.0.
    if (frame.animated && !transactions.empty()) {
        Frame& parent = transactions.back();
        parent.animated = true;
        parent.animationsEnd = std::max(parent.animationsEnd, frame.animationsEnd);
    }
    if (!frame.completion) {
        return;
    }
    MainQueue& queue = MainQueue::main();
    // For an end of 5.0 and a current time of 4.2, the block is posted 0.8 s later. An end already
    // past gives a delay of 0.
    if (frame.animated) {
        // The queue stamps the post no earlier than now, so the block cannot run before the
        // last animation's end on the same clock.
        queue.after(std::max(0.0, frame.animationsEnd - scenegraph_detail::sceneTime()),
                    std::move(frame.completion));
    } else {
        // Even without animation, the block is queued rather than run inside commit().
        queue.async(std::move(frame.completion));
    }
}

double SCNTransaction::animationDuration() {
    return transactions.empty() ? 0.0 : transactions.back().duration;
}

void SCNTransaction::setAnimationDuration(double seconds) {
    if (!transactions.empty()) {
        // NaN, infinities and negatives store 0, which implicitAnimationFor treats as no
        // animation. Like the other setters, this does nothing without an open transaction.
        transactions.back().duration = std::isfinite(seconds) && seconds > 0.0 ? seconds : 0.0;
    }
}

CAMediaTimingFunction SCNTransaction::animationTimingFunction() {
    return transactions.empty() ? CAMediaTimingFunction{} : transactions.back().timing;
}

void SCNTransaction::setAnimationTimingFunction(CAMediaTimingFunction function) {
    if (!transactions.empty()) {
        transactions.back().timing = function;
    }
}

void SCNTransaction::setCompletionBlock(std::function<void()> block) {
    if (!transactions.empty()) {
        transactions.back().completion = std::move(block);
    }
}

bool SCNTransaction::disableActions() {
    return !transactions.empty() && transactions.back().disableActions;
}

void SCNTransaction::setDisableActions(bool disable) {
    if (!transactions.empty()) {
        transactions.back().disableActions = disable;
    }
}

int SCNTransaction::depth() {
    return static_cast<int>(transactions.size());
}

namespace scenegraph_detail {

double sceneTime() {
    return MainQueue::main().clock().now();
}

bool implicitAnimationFor(ImplicitSettings& out) {
    if (transactions.empty() || implicitAnimationsOff > 0) {
        return false;
    }
    const Frame& top = transactions.back();
    // The negated comparison also rejects a NaN duration.
    if (top.disableActions || !(top.duration > 0.0)) {
        return false;
    }
    out = {top.duration, top.timing};
    return true;
}

// With no open transaction the end is not recorded, so no completion block waits for it.
void noteAnimationEnd(double time) {
    if (transactions.empty()) {
        return;
    }
    Frame& top = transactions.back();
    top.animated = true;
    top.animationsEnd = std::max(top.animationsEnd, time);
}

ImplicitAnimationsOff::ImplicitAnimationsOff() {
    ++implicitAnimationsOff;
}
ImplicitAnimationsOff::~ImplicitAnimationsOff() {
    --implicitAnimationsOff;
}

} // namespace scenegraph_detail
} // namespace vantri

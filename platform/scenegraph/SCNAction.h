// Timed changes a node runs on itself: fades, waits, turns, custom steps, and sequences and
// endless repeats of them. Unlike transactions, an action changes the node's model values as
// it goes, so reading opacity mid-fade gives the current level. A node copies an action when
// it runs it: changing the action afterwards affects only later runs.
#pragma once

#include "platform/scenegraph/SCNVector.h"

#include <functional>
#include <memory>
#include <vector>

namespace vantri {

class SCNNode;

enum class SCNActionTimingMode { linear, easeIn, easeOut, easeInEaseOut };

namespace scenegraph_detail {
class ActionRunner;
}

class SCNAction {
public:
    using CustomBlock = std::function<void(SCNNode& node, double elapsedTime)>;

    // Opacity to 1, to 0, or to a level (clamped to 0...1), from wherever it is when the
    // action starts.
    static std::shared_ptr<SCNAction> fadeInWithDuration(double seconds);
    static std::shared_ptr<SCNAction> fadeOutWithDuration(double seconds);
    static std::shared_ptr<SCNAction> fadeOpacityTo(double opacity, double seconds);
    static std::shared_ptr<SCNAction> waitForDuration(double seconds);
    // Each action starts when the one before it has ended. Empty entries are skipped.
    static std::shared_ptr<SCNAction> sequence(std::vector<std::shared_ptr<SCNAction>> actions);
    // Restarts the action each time it ends, for as long as the node runs it. An action that
    // takes no time runs once per frame rather than spinning.
    static std::shared_ptr<SCNAction> repeatActionForever(std::shared_ptr<SCNAction> action);
    // Turns the node to these Euler angles (radians), from its angles when the action starts.
    static std::shared_ptr<SCNAction> rotateToX(double x, double y, double z, double seconds);
    // Calls the block on every frame while running and once more at the end with the full
    // duration.
    static std::shared_ptr<SCNAction> customActionWithDuration(double seconds, CustomBlock block);

    // Seconds; a sequence's is the sum of its parts, a repeat's is infinite.
    double duration() const;
    // Ignored on sequences and repeats, whose length follows their parts. Negative or NaN
    // counts as 0.
    void setDuration(double seconds);
    SCNActionTimingMode timingMode() const { return timingMode_; }
    void setTimingMode(SCNActionTimingMode mode) { timingMode_ = mode; }

    // The state of one run of this action on a node.
    std::unique_ptr<scenegraph_detail::ActionRunner> makeRunner() const;

    enum class Kind { fade, wait, sequence, repeatForever, rotateTo, custom };
    explicit SCNAction(Kind kind) : kind_(kind) {}

private:
    Kind kind_;
    double duration_ = 0.0;
    SCNActionTimingMode timingMode_ = SCNActionTimingMode::linear;
    float targetOpacity_ = 0.0f;
    SCNVector3 targetAngles_;
    CustomBlock block_;
    std::vector<std::shared_ptr<SCNAction>> children_;
};

namespace scenegraph_detail {

// One run of an action: remembers where it started from and how far it has got.
class ActionRunner {
public:
    virtual ~ActionRunner() = default;
    // Brings the node to the state `elapsed` seconds into the run; true once the run is over.
    bool step(SCNNode& node, double elapsed);
    // Forgets the run so it can start again (for repeats).
    virtual void reset() { started_ = false; }
    double duration() const { return duration_; }

protected:
    ActionRunner(double duration, SCNActionTimingMode mode) : duration_(duration), mode_(mode) {}
    // Called once, when the run starts.
    virtual void start(SCNNode&) {}
    // `elapsed` is already paced by the timing mode and lies in 0...duration.
    virtual void apply(SCNNode& node, double elapsed) = 0;

    double duration_;
    SCNActionTimingMode mode_;
    bool started_ = false;
};

} // namespace scenegraph_detail
} // namespace vantri

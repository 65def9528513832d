#include "platform/scenegraph/SCNAction.h"

#include "platform/quartzcore/CAMediaTimingFunction.h"
#include "platform/scenegraph/SCNNode.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantri {

namespace {

// Times are differences of clock readings; an end missed by rounding still counts as reached.
constexpr double kTimeSlack = 1e-9;

double validDuration(double seconds) {
    return std::isfinite(seconds) && seconds > 0.0 ? seconds : 0.0;
}

const CAMediaTimingFunction& curveFor(SCNActionTimingMode mode) {
    static const CAMediaTimingFunction easeIn =
        CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseIn);
    static const CAMediaTimingFunction easeOut =
        CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseOut);
    static const CAMediaTimingFunction easeInOut =
        CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut);
    static const CAMediaTimingFunction linear;
    switch (mode) {
    case SCNActionTimingMode::easeIn:
        return easeIn;
    case SCNActionTimingMode::easeOut:
        return easeOut;
    case SCNActionTimingMode::easeInEaseOut:
        return easeInOut;
    case SCNActionTimingMode::linear:
        break;
    }
    return linear;
}

using scenegraph_detail::ActionRunner;

class FadeRunner final : public ActionRunner {
public:
    FadeRunner(double duration, SCNActionTimingMode mode, float target)
        : ActionRunner(duration, mode), target_(target) {}

private:
    void start(SCNNode& node) override { from_ = static_cast<float>(node.opacity()); }
    void apply(SCNNode& node, double elapsed) override {
        const double p = duration_ > 0.0 ? elapsed / duration_ : 1.0;
        // The end value is exact, so callers can test for fully shown or fully hidden.
        node.setOpacity(p >= 1.0 ? target_ : from_ + (target_ - from_) * p);
    }
    float target_;
    float from_ = 0.0f;
};

class WaitRunner final : public ActionRunner {
public:
    WaitRunner(double duration, SCNActionTimingMode mode) : ActionRunner(duration, mode) {}

private:
    void apply(SCNNode&, double) override {}
};

class RotateRunner final : public ActionRunner {
public:
    RotateRunner(double duration, SCNActionTimingMode mode, SCNVector3 target)
        : ActionRunner(duration, mode), target_(target) {}

private:
    void start(SCNNode& node) override { from_ = node.eulerAngles(); }
    void apply(SCNNode& node, double elapsed) override {
        const float p = duration_ > 0.0 ? static_cast<float>(elapsed / duration_) : 1.0f;
        node.setEulerAngles(p >= 1.0f ? target_ : from_ + (target_ - from_) * p);
    }
    SCNVector3 target_;
    SCNVector3 from_;
};

class CustomRunner final : public ActionRunner {
public:
    CustomRunner(double duration, SCNActionTimingMode mode, SCNAction::CustomBlock block)
        : ActionRunner(duration, mode), block_(std::move(block)) {}

private:
    void apply(SCNNode& node, double elapsed) override {
        if (block_) {
            block_(node, elapsed);
        }
    }
    SCNAction::CustomBlock block_;
};

class SequenceRunner final : public ActionRunner {
public:
    SequenceRunner(double duration, SCNActionTimingMode mode,
                   std::vector<std::unique_ptr<ActionRunner>> parts)
        : ActionRunner(duration, mode), parts_(std::move(parts)) {}

    void reset() override {
        ActionRunner::reset();
        for (auto& p : parts_) {
            p->reset();
        }
        current_ = 0;
        offset_ = 0.0;
    }

private:
    void apply(SCNNode& node, double elapsed) override {
        // Each part is finished (brought to its end state) before the next one starts, so a
        // part that captures a start value sees its predecessor's end value even when a frame
        // jumps over several parts.
        while (current_ < parts_.size()) {
            ActionRunner& part = *parts_[current_];
            const double local = elapsed - offset_;
            if (local < part.duration() - kTimeSlack) {
                part.step(node, std::max(0.0, local));
                return;
            }
            part.step(node, part.duration());
            offset_ += part.duration();
            ++current_;
        }
    }
    std::vector<std::unique_ptr<ActionRunner>> parts_;
    std::size_t current_ = 0;
    double offset_ = 0.0;
};

class RepeatRunner final : public ActionRunner {
public:
    explicit RepeatRunner(std::unique_ptr<ActionRunner> body)
        : ActionRunner(std::numeric_limits<double>::infinity(), SCNActionTimingMode::linear),
          body_(std::move(body)) {}

    void reset() override {
        ActionRunner::reset();
        body_->reset();
        cycle_ = 0;
    }

private:
    // After a long pause only the last cycles are replayed: every cycle ends in the same state.
    static constexpr double kCatchUpCycles = 2.0;

    void apply(SCNNode& node, double elapsed) override {
        const double d = body_->duration();
        if (!(d > 1e-9)) {
            body_->reset();
            body_->step(node, 0.0);
            return;
        }
        const double target = std::floor((elapsed + kTimeSlack) / d);
        if (target - cycle_ > kCatchUpCycles) {
            body_->step(node, d);
            body_->reset();
            cycle_ = target - kCatchUpCycles;
        }
        while (cycle_ < target) {
            body_->step(node, d);
            body_->reset();
            cycle_ += 1.0;
        }
        body_->step(node, std::max(0.0, elapsed - cycle_ * d));
    }
    std::unique_ptr<ActionRunner> body_;
    double cycle_ = 0.0;
};

} // namespace

namespace scenegraph_detail {

bool ActionRunner::step(SCNNode& node, double elapsed) {
    if (!started_) {
        started_ = true;
        start(node);
    }
    const bool finite = std::isfinite(duration_);
    if (finite && elapsed >= duration_ - kTimeSlack) {
        elapsed = duration_;
    }
    const double clamped = finite ? std::clamp(elapsed, 0.0, duration_) : std::max(0.0, elapsed);
    double paced = clamped;
    if (finite && duration_ > 0.0 && mode_ != SCNActionTimingMode::linear) {
        paced = curveFor(mode_).evaluate(clamped / duration_) * duration_;
    }
    apply(node, paced);
    return finite && elapsed >= duration_;
}

} // namespace scenegraph_detail

std::shared_ptr<SCNAction> SCNAction::fadeInWithDuration(double seconds) {
    return fadeOpacityTo(1.0, seconds);
}

std::shared_ptr<SCNAction> SCNAction::fadeOutWithDuration(double seconds) {
    return fadeOpacityTo(0.0, seconds);
}

std::shared_ptr<SCNAction> SCNAction::fadeOpacityTo(double opacity, double seconds) {
    auto a = std::make_shared<SCNAction>(Kind::fade);
    a->duration_ = validDuration(seconds);
    a->targetOpacity_ =
        std::isfinite(opacity) ? static_cast<float>(std::clamp(opacity, 0.0, 1.0)) : 1.0f;
    return a;
}

std::shared_ptr<SCNAction> SCNAction::waitForDuration(double seconds) {
    auto a = std::make_shared<SCNAction>(Kind::wait);
    a->duration_ = validDuration(seconds);
    return a;
}

std::shared_ptr<SCNAction> SCNAction::sequence(std::vector<std::shared_ptr<SCNAction>> actions) {
    auto a = std::make_shared<SCNAction>(Kind::sequence);
    std::erase(actions, nullptr);
    a->children_ = std::move(actions);
    return a;
}

std::shared_ptr<SCNAction> SCNAction::repeatActionForever(std::shared_ptr<SCNAction> action) {
    auto a = std::make_shared<SCNAction>(Kind::repeatForever);
    if (action) {
        a->children_.push_back(std::move(action));
    }
    return a;
}

std::shared_ptr<SCNAction> SCNAction::rotateToX(double x, double y, double z, double seconds) {
    auto a = std::make_shared<SCNAction>(Kind::rotateTo);
    a->duration_ = validDuration(seconds);
    a->targetAngles_ = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    return a;
}

std::shared_ptr<SCNAction> SCNAction::customActionWithDuration(double seconds, CustomBlock block) {
    auto a = std::make_shared<SCNAction>(Kind::custom);
    a->duration_ = validDuration(seconds);
    a->block_ = std::move(block);
    return a;
}

double SCNAction::duration() const {
    switch (kind_) {
    case Kind::sequence: {
        double sum = 0.0;
        for (const auto& c : children_) {
            sum += c->duration();
        }
        return sum;
    }
    case Kind::repeatForever:
        return std::numeric_limits<double>::infinity();
    default:
        return duration_;
    }
}

void SCNAction::setDuration(double seconds) {
    duration_ = validDuration(seconds);
}

std::unique_ptr<scenegraph_detail::ActionRunner> SCNAction::makeRunner() const {
    switch (kind_) {
    case Kind::fade:
        return std::make_unique<FadeRunner>(duration_, timingMode_, targetOpacity_);
    case Kind::wait:
        return std::make_unique<WaitRunner>(duration_, timingMode_);
    case Kind::rotateTo:
        return std::make_unique<RotateRunner>(duration_, timingMode_, targetAngles_);
    case Kind::custom:
        return std::make_unique<CustomRunner>(duration_, timingMode_, block_);
    case Kind::sequence: {
        std::vector<std::unique_ptr<ActionRunner>> parts;
        parts.reserve(children_.size());
        for (const auto& c : children_) {
            parts.push_back(c->makeRunner());
        }
        return std::make_unique<SequenceRunner>(duration(), timingMode_, std::move(parts));
    }
    case Kind::repeatForever:
        if (children_.empty()) {
            return std::make_unique<WaitRunner>(0.0, timingMode_);
        }
        return std::make_unique<RepeatRunner>(children_.front()->makeRunner());
    }
    return std::make_unique<WaitRunner>(0.0, timingMode_);
}

} // namespace vantri

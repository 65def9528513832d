// A keyframe animation of one number of a node ("transform.scale.x", "opacity", ...): values
// at key times, each interval paced by its own timing function. A node copies it when it is
// added, so changing the object afterwards affects only later additions.
#pragma once

#include "platform/quartzcore/CAMediaTimingFunction.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantri {

class CAKeyframeAnimation {
public:
    static std::shared_ptr<CAKeyframeAnimation> animationWithKeyPath(std::string keyPath);
    explicit CAKeyframeAnimation(std::string keyPath) : keyPath_(std::move(keyPath)) {}

    const std::string& keyPath() const { return keyPath_; }

    const std::vector<double>& values() const { return values_; }
    void setValues(std::vector<double> values) { values_ = std::move(values); }
    // Fractions of the duration, one per value, rising from 0 to 1. When they do not fit the
    // values (wrong count, falling, outside 0...1) the values are spread evenly instead.
    const std::vector<double>& keyTimes() const { return keyTimes_; }
    void setKeyTimes(std::vector<double> keyTimes) { keyTimes_ = std::move(keyTimes); }
    // One per interval; missing ones are linear.
    const std::vector<CAMediaTimingFunction>& timingFunctions() const { return timingFunctions_; }
    void setTimingFunctions(std::vector<CAMediaTimingFunction> f) {
        timingFunctions_ = std::move(f);
    }
    // Paces the whole animation before the intervals are looked up; linear by default.
    const CAMediaTimingFunction& timingFunction() const { return timingFunction_; }
    void setTimingFunction(CAMediaTimingFunction f) { timingFunction_ = f; }

    // Seconds; zero or less (or not a number) means the toolkit's default of 0.25 s.
    double duration() const { return duration_; }
    void setDuration(double seconds) { duration_ = seconds; }
    double effectiveDuration() const;

    // Additive animations add their value to the model value instead of replacing it.
    bool isAdditive() const { return additive_; }
    void setAdditive(bool additive) { additive_ = additive; }

    // The animated value at a fraction of the duration (clamped to 0...1); absent when there
    // are no values.
    std::optional<double> valueAtFraction(double fraction) const;

private:
    std::string keyPath_;
    std::vector<double> values_;
    std::vector<double> keyTimes_;
    std::vector<CAMediaTimingFunction> timingFunctions_;
    CAMediaTimingFunction timingFunction_;
    double duration_ = 0.0;
    bool additive_ = false;
};

} // namespace vantri

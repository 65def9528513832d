#include "platform/scenegraph/CAKeyframeAnimation.h"

#include <algorithm>
#include <cmath>

namespace vantri {

namespace {
constexpr double kDefaultDuration = 0.25;
} // namespace

std::shared_ptr<CAKeyframeAnimation>
CAKeyframeAnimation::animationWithKeyPath(std::string keyPath) {
    return std::make_shared<CAKeyframeAnimation>(std::move(keyPath));
}

double CAKeyframeAnimation::effectiveDuration() const {
    return duration_ > 0.0 && std::isfinite(duration_) ? duration_ : kDefaultDuration;
}

std::optional<double> CAKeyframeAnimation::valueAtFraction(double fraction) const {
    const std::size_t n = values_.size();
    if (n == 0) {
        return std::nullopt;
    }
    if (n == 1) {
        return values_[0];
    }
    const double f = timingFunction_.evaluate(std::clamp(fraction, 0.0, 1.0));

    bool keyTimesFit = keyTimes_.size() == n;
    for (std::size_t i = 0; keyTimesFit && i < n; ++i) {
        keyTimesFit = keyTimes_[i] >= 0.0 && keyTimes_[i] <= 1.0 &&
                      (i == 0 || keyTimes_[i] >= keyTimes_[i - 1]);
    }
    auto keyTime = [&](std::size_t i) {
        return keyTimesFit ? keyTimes_[i] : static_cast<double>(i) / static_cast<double>(n - 1);
    };

    if (f <= keyTime(0)) {
        return values_.front();
    }
    // The last interval whose start lies at or before f.
    std::size_t i = 0;
    while (i + 2 < n && keyTime(i + 1) <= f) {
        ++i;
    }
    const double start = keyTime(i);
    const double end = keyTime(i + 1);
    if (f >= end) {
        return values_[i + 1];
    }
    const double local = end > start ? (f - start) / (end - start) : 1.0;
    const double paced = i < timingFunctions_.size() ? timingFunctions_[i].evaluate(local) : local;
    return values_[i] + (values_[i + 1] - values_[i]) * paced;
}

} // namespace vantri

#include "app/AccuracyStatistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantri {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
} // namespace

double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return kNaN;
    }
    std::sort(values.begin(), values.end());
    const double rank = std::clamp(p, 0.0, 100.0) / 100.0 * static_cast<double>(values.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(rank));
    const std::size_t above = std::min(below + 1, values.size() - 1);
    const double share = rank - static_cast<double>(below);
    return values[below] + (values[above] - values[below]) * share;
}

ErrorSummary summarizeErrors(std::span<const double> values) {
    std::vector<double> kept;
    kept.reserve(values.size());
    for (const double v : values) {
        if (std::isfinite(v)) {
            kept.push_back(v);
        }
    }
    ErrorSummary summary;
    summary.count = kept.size();
    if (kept.empty()) {
        summary.mean = summary.median = summary.p95 = kNaN;
        return summary;
    }
    double sum = 0;
    for (const double v : kept) {
        sum += v;
    }
    summary.mean = sum / static_cast<double>(kept.size());
    summary.median = percentile(kept, 50.0);
    summary.p95 = percentile(std::move(kept), 95.0);
    return summary;
}

double sampleStandardDeviation(std::span<const double> values) {
    if (values.size() < 2) {
        return kNaN;
    }
    double mean = 0;
    for (const double v : values) {
        mean += v;
    }
    mean /= static_cast<double>(values.size());
    double squares = 0;
    for (const double v : values) {
        squares += (v - mean) * (v - mean);
    }
    return std::sqrt(squares / static_cast<double>(values.size() - 1));
}

} // namespace vantri

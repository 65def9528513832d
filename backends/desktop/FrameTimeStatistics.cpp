#include "backends/desktop/FrameTimeStatistics.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <ostream>

namespace vantri {

void FrameTimeStatistics::add(double milliseconds) {
    if (std::isfinite(milliseconds) && milliseconds >= 0.0) {
        samples_.push_back(milliseconds);
    }
}

FrameTimeStatistics::Summary FrameTimeStatistics::summary() const {
    Summary s;
    s.count = samples_.size();
    if (samples_.empty()) {
        return s;
    }
    std::vector<double> sorted = samples_;
    std::sort(sorted.begin(), sorted.end());
    const auto rank = [&](double share) {
        const auto n = static_cast<double>(sorted.size());
        const auto index = static_cast<std::size_t>(std::max(1.0, std::ceil(share * n))) - 1;
        return sorted[std::min(index, sorted.size() - 1)];
    };
    s.median = rank(0.5);
    s.p95 = rank(0.95);
    s.p99 = rank(0.99);
    s.max = sorted.back();
    s.over33 = static_cast<std::size_t>(
        std::count_if(sorted.begin(), sorted.end(), [](double v) { return v > kLongFrameMs; }));
    return s;
}

void FrameTimeStatistics::print(std::ostream& out,
                                const std::vector<const FrameTimeStatistics*>& phases) {
    std::size_t width = 5;
    for (const auto* phase : phases) {
        width = std::max(width, phase->name().size());
    }
    const auto flags = out.flags();
    const auto precision = out.precision();
    out << std::left << std::setw(static_cast<int>(width)) << "phase" << std::right << std::setw(8)
        << "frames" << std::setw(10) << "median" << std::setw(10) << "95%" << std::setw(10) << "99%"
        << std::setw(10) << "max" << std::setw(10) << ">33ms"
        << "\n";
    out << std::fixed << std::setprecision(2);
    for (const auto* phase : phases) {
        const Summary s = phase->summary();
        out << std::left << std::setw(static_cast<int>(width)) << phase->name() << std::right
            << std::setw(8) << s.count << std::setw(10) << s.median << std::setw(10) << s.p95
            << std::setw(10) << s.p99 << std::setw(10) << s.max << std::setw(10) << s.over33
            << "\n";
    }
    out << "(milliseconds)\n";
    out.flags(flags);
    out.precision(precision);
}

} // namespace vantri

// Frame times of a desktop run, phase by phase, for `--report-frames`: how they spread
// (median, 95th and 99th percentile, the longest) and how many frames took longer than two
// display refreshes (33 ms), which is a dropped frame a person sees as a stutter.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

namespace vantri {

class FrameTimeStatistics {
public:
    static constexpr double kLongFrameMs = 33.0;

    struct Summary {
        std::size_t count = 0;
        double median = 0.0; // milliseconds
        double p95 = 0.0;
        double p99 = 0.0;
        double max = 0.0;
        std::size_t over33 = 0; // frames longer than kLongFrameMs
    };

    explicit FrameTimeStatistics(std::string name) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    // Milliseconds; values that are not finite or are negative are left out.
    void add(double milliseconds);
    std::size_t count() const { return samples_.size(); }
    // Percentiles by nearest rank: the smallest sample with at least that share at or below it.
    Summary summary() const;

    // A table of the phases, one line each, under a header.
    static void print(std::ostream& out, const std::vector<const FrameTimeStatistics*>& phases);

private:
    std::string name_;
    std::vector<double> samples_;
};

} // namespace vantri

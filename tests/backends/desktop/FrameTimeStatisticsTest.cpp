#include "backends/desktop/FrameTimeStatistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

namespace vantri {
namespace {

TEST(FrameTimeStatistics, PercentilesByNearestRankAndLongFrames) {
    FrameTimeStatistics frames("whole frame");
    // 1 to 100 ms, shuffled: the order they came in does not matter.
    for (int i = 0; i < 100; ++i) {
        frames.add(static_cast<double>((i * 37) % 100 + 1));
    }
    frames.add(NAN);
    frames.add(-1.0);
    const auto s = frames.summary();
    EXPECT_EQ(s.count, 100u);
    EXPECT_EQ(s.median, 50.0);
    EXPECT_EQ(s.p95, 95.0);
    EXPECT_EQ(s.p99, 99.0);
    EXPECT_EQ(s.max, 100.0);
    EXPECT_EQ(s.over33, 67u); // 34 ms and up
}

TEST(FrameTimeStatistics, SmallAndEmptyRuns) {
    FrameTimeStatistics none("x");
    EXPECT_EQ(none.summary().count, 0u);
    EXPECT_EQ(none.summary().max, 0.0);
    FrameTimeStatistics one("x");
    one.add(16.7);
    EXPECT_EQ(one.summary().median, 16.7);
    EXPECT_EQ(one.summary().p99, 16.7);
    FrameTimeStatistics exact("x");
    exact.add(33.0); // two refreshes exactly is not yet a dropped frame
    EXPECT_EQ(exact.summary().over33, 0u);
}

TEST(FrameTimeStatistics, TheReportHasALinePerPhase) {
    FrameTimeStatistics a("render thread: camera picture + scene");
    FrameTimeStatistics b("whole frame");
    a.add(12.5);
    b.add(40.0);
    std::ostringstream out;
    FrameTimeStatistics::print(out, {&a, &b});
    const std::string text = out.str();
    EXPECT_NE(text.find("median"), std::string::npos);
    // Each phase's line: its name, the count, median, 95%, 99%, max, long frames.
    const auto line = [&](const std::string& name) {
        const auto at = text.find(name);
        return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
    };
    std::istringstream first(line("render thread: camera picture + scene").substr(37));
    std::istringstream second(line("whole frame").substr(11));
    double count, median, p95, p99, max, over;
    ASSERT_TRUE(first >> count >> median >> p95 >> p99 >> max >> over) << text;
    EXPECT_EQ(std::vector<double>({count, median, max, over}),
              std::vector<double>({1, 12.5, 12.5, 0}));
    ASSERT_TRUE(second >> count >> median >> p95 >> p99 >> max >> over) << text;
    EXPECT_EQ(std::vector<double>({count, median, max, over}), std::vector<double>({1, 40, 40, 1}));
}

} // namespace
} // namespace vantri

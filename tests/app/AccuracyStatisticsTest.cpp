// The report's figures on small tables whose answers are known by hand.
#include "app/AccuracyStatistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vantri {
namespace {

TEST(AccuracyStatistics, SummaryOfKnownValues) {
    struct Case {
        std::vector<double> values;
        std::size_t count;
        double mean, median, p95;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {{1, 2, 3, 4}, 4, 2.5, 2.5, 3.85},
        {{5}, 1, 5, 5, 5},
        {{3, 1, 2}, 3, 2, 2, 2.9}, // order does not matter
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100}, 20, 5, 0, 5},
        {{1, nan, 3, std::numeric_limits<double>::infinity()}, 2, 2, 2, 2.9}, // not measured
    };
    for (const auto& c : cases) {
        const ErrorSummary s = summarizeErrors(c.values);
        EXPECT_EQ(s.count, c.count);
        EXPECT_NEAR(s.mean, c.mean, 1e-12);
        EXPECT_NEAR(s.median, c.median, 1e-12);
        EXPECT_NEAR(s.p95, c.p95, 1e-12);
    }
    const ErrorSummary none = summarizeErrors(std::vector<double>{nan});
    EXPECT_EQ(none.count, 0u);
    EXPECT_TRUE(std::isnan(none.mean) && std::isnan(none.median) && std::isnan(none.p95));
}

TEST(AccuracyStatistics, PercentileEnds) {
    EXPECT_EQ(percentile({4, 1, 9}, 0), 1);
    EXPECT_EQ(percentile({4, 1, 9}, 100), 9);
    EXPECT_TRUE(std::isnan(percentile({}, 50)));
}

TEST(AccuracyStatistics, SpreadOverSeeds) {
    EXPECT_NEAR(sampleStandardDeviation(std::vector<double>{2, 4, 4, 4, 5, 5, 7, 9}),
                std::sqrt(32.0 / 7.0), 1e-12);
    EXPECT_EQ(sampleStandardDeviation(std::vector<double>{1.5, 1.5, 1.5}), 0.0);
    EXPECT_TRUE(std::isnan(sampleStandardDeviation(std::vector<double>{1.0})));
}

} // namespace
} // namespace vantri

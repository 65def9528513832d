#include "platform/foundation/Clock.h"

#include <gtest/gtest.h>

#include <ctime>
#include <thread>
#include <vector>

namespace vantri {
namespace {

TEST(ManualClock, MovesOnlyForwardsAndOnlyWhenTold) {
    ManualClock clock(10.0);
    EXPECT_EQ(clock.now(), 10.0);
    clock.advance(0.25);
    EXPECT_EQ(clock.now(), 10.25);
    clock.setNow(12.0);
    EXPECT_EQ(clock.now(), 12.0);
    // Going back would let a later post overtake an earlier one on the main queue.
    clock.setNow(11.0);
    clock.advance(-1.0);
    EXPECT_EQ(clock.now(), 12.0);
}

// Dates written on a manual clock are known: its epoch plus its time, 2026-01-01 unless told.
TEST(ManualClock, WallTimeIsItsEpochPlusItsTime) {
    ManualClock clock(2.5);
    EXPECT_EQ(clock.wallTime(), 1767225600.0 + 2.5);
    clock.advance(1.0);
    EXPECT_EQ(clock.wallTime(), kManualClockEpoch + 3.5);
    EXPECT_EQ(ManualClock(0.0, 86400.0).wallTime(), 86400.0);
}

TEST(SteadyClock, WallTimeIsTheSystemsTime) {
    const double before = static_cast<double>(std::time(nullptr));
    const double wall = SteadyClock().wallTime();
    EXPECT_GE(wall, before);
    EXPECT_LE(wall, before + 5.0);
}

TEST(SteadyClock, NeverGoesBackwards) {
    const SteadyClock clock;
    double last = clock.now();
    for (int i = 0; i < 10000; ++i) {
        const double t = clock.now();
        ASSERT_GE(t, last);
        last = t;
    }
}

TEST(ManualClockThreaded, AdvancesFromManyThreadsLoseNothing) {
    ManualClock clock;
    constexpr int kThreads = 8;
    constexpr int kSteps = 5000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&clock, t] {
            for (int i = 0; i < kSteps; ++i) {
                // Exact binary fractions, so the total is exact whatever the order.
                if (t % 2 == 0) {
                    clock.advance(0.5);
                } else {
                    clock.setNow(clock.now()); // a reader that writes must not undo an advance
                    clock.advance(0.25);
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(clock.now(), kThreads / 2 * kSteps * 0.75);
}

} // namespace
} // namespace vantri

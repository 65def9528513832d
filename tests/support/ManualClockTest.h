// A test whose main queue runs on a manual clock that it moves by hand, so every animation and
// delayed block happens at a chosen time.
#pragma once

#include "platform/foundation/Clock.h"
#include "platform/foundation/MainQueue.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantri::testing {

class ManualClockTest : public ::testing::Test {
protected:
    explicit ManualClockTest(double start) : clock(std::make_shared<ManualClock>(start)) {}

    void SetUp() override {
        MainQueue::main().setClock(clock);
        MainQueue::main().runUntilIdle();
    }
    // Blocks still waiting would reach into the next test; run them while this fixture lives.
    void TearDown() override {
        clock->advance(1.0e6);
        MainQueue::main().runUntilIdle();
    }

    std::shared_ptr<ManualClock> clock;
};

} // namespace vantri::testing

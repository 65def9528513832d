// A test whose main queue runs on a manual clock that it moves by hand, so every animation and
// delayed block happens at a chosen time.
#pragma once

#include "platform/foundation/Clock.h"
#include "platform/foundation/MainQueue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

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

// For as long as it lives: the main queue on a manual clock `start` seconds past
// kManualClockEpoch, and local time in UTC, so that every date the app writes is known.
class ManualWallClock {
public:
    explicit ManualWallClock(double start) : clock(std::make_shared<ManualClock>(start)) {
        if (const char* zone = std::getenv("TZ")) {
            oldZone_ = zone;
        }
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        MainQueue::main().setClock(clock);
    }
    ~ManualWallClock() {
        MainQueue::main().setClock(std::make_shared<SteadyClock>());
        oldZone_ ? ::setenv("TZ", oldZone_->c_str(), 1) : ::unsetenv("TZ");
        ::tzset();
    }
    ManualWallClock(const ManualWallClock&) = delete;
    ManualWallClock& operator=(const ManualWallClock&) = delete;

    std::shared_ptr<ManualClock> clock;

private:
    std::optional<std::string> oldZone_;
};

} // namespace vantri::testing

// Shared by the toolkit, screen and painter tests: a manual clock driving the main queue (and
// with it every view animation), readable printing of geometry, and touches by hand.
#pragma once

#include "platform/foundation/MainQueue.h"
#include "platform/ui/CGAffineTransform.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIEvent.h"
#include "platform/ui/UIWindow.h"
#include "tests/support/ManualClockTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace vantri {

inline void PrintTo(const CGPoint& p, std::ostream* os) {
    *os << '(' << p.x << ", " << p.y << ')';
}
inline void PrintTo(const CGSize& s, std::ostream* os) {
    *os << s.width << " x " << s.height;
}
inline void PrintTo(const CGRect& r, std::ostream* os) {
    *os << '(' << r.origin.x << ", " << r.origin.y << ", " << r.size.width << ", " << r.size.height
        << ')';
}

namespace testing {

inline constexpr double kUIStart = 100.0;

class UITest : public ManualClockTest {
protected:
    UITest() : ManualClockTest(kUIStart) {}

    // Moves the clock to kUIStart + t and runs what fell due on the main queue.
    void stepTo(double t) {
        clock->setNow(kUIStart + t);
        MainQueue::main().runUntilIdle();
    }
    void runQueue() { MainQueue::main().runUntilIdle(); }

    // A finger down and up at the same window point.
    static void tap(UIWindow& window, CGPoint p, int id = 1) {
        window.sendTouch({id, UITouchPhase::began, p, 0.0});
        window.sendTouch({id, UITouchPhase::ended, p, 0.0});
    }
};

} // namespace testing
} // namespace vantri

// Where the app's time comes from. The desktop app reads a real monotonic clock; tests and
// headless runs use a manual clock they advance by hand, so every run sees the same times.
#pragma once

#include <atomic>

namespace vantri {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds on a monotonic time line; only differences between readings mean anything.
    virtual double now() const = 0;
};

// Real elapsed time (std::chrono::steady_clock), unaffected by changes to the wall clock.
class SteadyClock final : public Clock {
public:
    double now() const override;
};

// Time that moves only when told to. Safe to read and advance from any thread. It never runs
// backwards, so whatever was scheduled against it stays in order: negative advances and
// setNow() to an earlier time leave it where it is.
class ManualClock final : public Clock {
public:
    explicit ManualClock(double start = 0.0) : now_(start) {}

    void advance(double seconds);
    void setNow(double seconds);
    double now() const override { return now_.load(std::memory_order_acquire); }

private:
    std::atomic<double> now_;
};

} // namespace vantri

// Where the app's time comes from. The desktop app reads a real monotonic clock; tests and
// headless runs use a manual clock they advance by hand, so every run sees the same times.
//
// Every date the app writes (picture names, usage-event stamps, the names of damaged files set
// aside) comes from wallTime() of the main queue's clock, so a headless run on a manual clock
// writes the same names and stamps every time.
#pragma once

#include <atomic>
#include <string>

namespace vantri {

// 2026-01-01T00:00:00Z: the wall time at which a ManualClock reads 0 unless told otherwise.
inline constexpr double kManualClockEpoch = 1767225600.0;

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds on a monotonic time line; only differences between readings mean anything.
    virtual double now() const = 0;
    // Seconds since 1970-01-01T00:00:00Z, for dates that are written down.
    virtual double wallTime() const = 0;
};

// Real elapsed time (std::chrono::steady_clock), unaffected by changes to the wall clock; the
// wall time is the system's (std::chrono::system_clock).
class SteadyClock final : public Clock {
public:
    double now() const override;
    double wallTime() const override;
};

// Time that moves only when told to. Safe to read and advance from any thread. It never runs
// backwards, so whatever was scheduled against it stays in order: negative advances and
// setNow() to an earlier time leave it where it is. Its wall time is `epoch` + now().
class ManualClock final : public Clock {
public:
    explicit ManualClock(double start = 0.0, double epoch = kManualClockEpoch)
        : now_(start), epoch_(epoch) {}

    void advance(double seconds);
    void setNow(double seconds);
    double now() const override { return now_.load(std::memory_order_acquire); }
    double wallTime() const override { return epoch_ + now(); }

private:
    std::atomic<double> now_;
    const double epoch_;
};

// `wallSeconds` in the local time zone, through strftime's `format`.
std::string localTimeText(double wallSeconds, const char* format);

} // namespace vantri

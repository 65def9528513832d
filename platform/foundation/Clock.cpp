/*
 * Turns the standard library's clocks into double seconds, lets a ManualClock move only forward
 * through atomic updates that threads may race on, and formats a wall time in the local zone.
 */
#include "platform/foundation/Clock.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace vantri {

double SteadyClock::now() const {
    using Seconds = std::chrono::duration<double>;
    return std::chrono::duration_cast<Seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double SteadyClock::wallTime() const {
    using Seconds = std::chrono::duration<double>;
    return std::chrono::duration_cast<Seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void ManualClock::advance(double seconds) {
    // Written as a negated comparison so that zero, negative amounts and NaN all leave the clock
    // where it is.
    if (!(seconds > 0.0)) {
        return;
    }
    now_.fetch_add(seconds, std::memory_order_acq_rel);
}

void ManualClock::setNow(double seconds) {
    double current = now_.load(std::memory_order_acquire);
    // A failed compare_exchange_weak reloads `current`, so a racing call that already set a later
    // time ends the loop and is never undone.
    while (seconds > current &&
           !now_.compare_exchange_weak(current, seconds, std::memory_order_acq_rel)) {
    }
}

std::string localTimeText(double wallSeconds, const char* format) {
    const auto whole = static_cast<std::time_t>(std::floor(wallSeconds));
    std::tm local{};
    ::localtime_r(&whole, &local);
    char text[128];
    // strftime returns 0 when the text would not fit in 128 bytes, so an over-long result comes
    // back as an empty string.
    const std::size_t n = std::strftime(text, sizeof text, format, &local);
    return std::string(text, n);
}

} // namespace vantri

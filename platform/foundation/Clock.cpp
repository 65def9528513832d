#include "platform/foundation/Clock.h"

#include <chrono>

namespace vantri {

double SteadyClock::now() const {
    using Seconds = std::chrono::duration<double>;
    return std::chrono::duration_cast<Seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ManualClock::advance(double seconds) {
    if (!(seconds > 0.0)) {
        return;
    }
    now_.fetch_add(seconds, std::memory_order_acq_rel);
}

void ManualClock::setNow(double seconds) {
    double current = now_.load(std::memory_order_acquire);
    while (seconds > current &&
           !now_.compare_exchange_weak(current, seconds, std::memory_order_acq_rel)) {
    }
}

} // namespace vantri

// Whether the display may dim and sleep while the app is in front. The application object
// forwards its idleTimerDisabled property here; each change of the flag is recorded in the device
// event log, and the desktop app can follow it to hold off the screen saver.
#pragma once

#include <atomic>

namespace vantri {

class IdleTimerService {
public:
    static IdleTimerService& shared();

    bool idleTimerDisabled() const { return disabled_.load(std::memory_order_acquire); }
    // Records every call, also one that repeats the current value: the app asks each time its
    // screen appears, and that is what a reader of the log wants to see.
    void setIdleTimerDisabled(bool disabled);

private:
    std::atomic<bool> disabled_{false};
};

} // namespace vantri

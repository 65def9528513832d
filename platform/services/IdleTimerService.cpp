/*
 * Keeps the idle-timer flag in an atomic and logs each set call as an idleTimer event whose detail
 * is "disabled" or "enabled".
 */
#include "platform/services/IdleTimerService.h"

#include "platform/services/DeviceEventLog.h"

namespace vantri {

IdleTimerService& IdleTimerService::shared() {
    static IdleTimerService service;
    return service;
}

void IdleTimerService::setIdleTimerDisabled(bool disabled) {
    disabled_.store(disabled, std::memory_order_release);
    DeviceEventLog::shared().record(DeviceEventKind::idleTimer, disabled ? "disabled" : "enabled");
}

} // namespace vantri

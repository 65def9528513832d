/*
 * Each review request becomes one entry in the device event log.
 */
#include "platform/services/SKStoreReviewController.h"

#include "platform/services/DeviceEventLog.h"

namespace vantri {

void SKStoreReviewController::requestReview() {
    DeviceEventLog::shared().record(DeviceEventKind::reviewRequested);
}

} // namespace vantri

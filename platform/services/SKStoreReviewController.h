// Asking the store to offer the user a review. Whether a sheet appears is the store's decision;
// here the request is recorded in the device event log for the desktop app and tests.
#pragma once

namespace vantri {

class SKStoreReviewController {
public:
    static void requestReview();
};

} // namespace vantri

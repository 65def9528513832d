// The app's own stored values: the launch counter, the one-time unit tip flag, and the store
// review request made at most once per app version.
#pragma once

#include <cstdint>

namespace vantri {

class AppManager {
public:
    static AppManager& shared();

    // Launches counted so far; 0 before the first. Reading it while nothing is stored reports
    // "AppInstall".
    std::int64_t runCount();
    void incrementRunCount();
    void markUnitHintShown();
    // Asks the store for a review half a second from now, unless this version was asked for
    // already. Called after a delete from the second launch on.
    void requestReviewIfNeeded();
};

} // namespace vantri

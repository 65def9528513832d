// The application's launch, run as the app runs: UIApplicationMain on the headless backend with
// the app's own delegate, each launch in a process of its own (the launch counter and the
// reporters are process-wide) sharing one home folder.
#include "app/AppDelegate.h"

#include "platform/foundation/MainQueue.h"
#include "screen/VantriViewController.h"
#include "shell/AppManager.h"
#include "shell/EventLogReporter.h"
#include "shell/UsageCountReporter.h"
#include "tests/screen/ScreenAppRig.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <string>

namespace vantri {
namespace {

using test::runInChild;
using testing::ScreenApp;

// The app's delegate, watched from outside: what stands just before and just after the launch
// handler, and whether it says yes.
class WatchedAppDelegate : public AppDelegate {
public:
    static inline std::string log;

    bool applicationDidFinishLaunchingWithOptions(
        UIApplication& application,
        const std::optional<UIApplicationLaunchOptions>& options) override {
        log += "before: " + reporters() + "; ";
        const bool result =
            AppDelegate::applicationDidFinishLaunchingWithOptions(application, options);
        log += "after: " + reporters() + ", runs " +
               std::to_string(AppManager::shared().runCount()) + ", window " +
               (window() ? "present" : "absent") + ", queued " +
               std::to_string(MainQueue::main().pendingCount()) + ", returned " +
               (result ? "true" : "false") + "; ";
        return result;
    }

    static std::string reporters() {
        const auto* counts = UsageCountReporter::sharedInstance();
        return std::string("log ") + (EventLogReporter::shared().isStarted() ? "on" : "off") +
               ", counts " +
               (!counts               ? "none"
                : counts->isStarted() ? "on"
                                      : "off");
    }
};

// One launch in a child process: what the delegate saw, then what the first frame shows and
// which events each reporter got.
std::string launch(const std::filesystem::path& home, bool withCounts) {
    return runInChild([&] {
        UsageCountReporter::setSharedInstanceAvailable(withCounts);
        ScreenApp app;
        setHomeOverride(home); // every launch in the same home
        NSUserDefaults::setStandardUserDefaultsFile(configFolder() / "defaults.json");
        UIApplicationRegisterDelegateClass<WatchedAppDelegate>("WatchedAppDelegate");
        std::string seen;
        app.at(0.0, [&] {
            const auto delegate = UIApplication::sharedApplication().delegate();
            const auto window = delegate ? delegate->window() : nullptr;
            const bool screen = window && std::dynamic_pointer_cast<VantriViewController>(
                                              window->rootViewController());
            seen = std::string("first frame: window ") + (window ? "present" : "absent") +
                   (window && window->isKeyWindow() ? ", key" : "") +
                   (screen ? ", measuring screen" : "") + "; events:";
            for (const auto& event : EventLogReporter::shared().sessionEvents()) {
                seen += " " + event.name;
            }
            if (const auto* counts = UsageCountReporter::sharedInstance()) {
                seen += "; counted:";
                for (const auto& event : counts->sessionEvents()) {
                    seen += " " + event.name;
                }
            }
        });
        const int status = app.run(0.1, "WatchedAppDelegate");
        return WatchedAppDelegate::log + seen + "; status " + std::to_string(status);
    });
}

TEST(AppDelegateTest, ALaunchCountsItselfStartsBothReportersAndQueuesTheScreensWindow) {
    test::ScratchFolder home;
    EXPECT_EQ(launch(home.path(), true),
              "before: log off, counts off; "
              "after: log on, counts on, runs 1, window absent, queued 1, returned true; "
              "first frame: window present, key, measuring screen; "
              "events: AppInstall MainScreenShow; counted: AppInstall MainScreenShow; status 0");
    // The second launch is counted, and is no install.
    EXPECT_EQ(launch(home.path(), true),
              "before: log off, counts off; "
              "after: log on, counts on, runs 2, window absent, queued 1, returned true; "
              "first frame: window present, key, measuring screen; "
              "events: MainScreenShow; counted: MainScreenShow; status 0");
}

TEST(AppDelegateTest, WithoutTheSecondReporterEveryEventGoesToTheFirstOnly) {
    test::ScratchFolder home;
    EXPECT_EQ(launch(home.path(), false),
              "before: log off, counts none; "
              "after: log on, counts none, runs 1, window absent, queued 1, returned true; "
              "first frame: window present, key, measuring screen; "
              "events: AppInstall MainScreenShow; status 0");
}

} // namespace
} // namespace vantri

/*
 * Drives the app manager through successive simulated launches that share one home folder, so run
 * count, stored review version and the unit hint flag persist between launches through the
 * defaults file. Each launch runs in its own forked child with a manual clock on the main queue.
 * Delayed work, such as the review request, runs only when a test advances that clock.
 * Launch::summary folds both reporters' events and the device's review count into one comparable
 * string.
 */
#include "shell/AppManager.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/Paths.h"
#include "platform/services/DeviceEventLog.h"
#include "shell/EventLogReporter.h"
#include "shell/UsageCountReporter.h"
#include "shell/UserDefaultsKeys.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace vantri {
namespace {

namespace fs = std::filesystem;
using test::runInChild;

// One launch of the app in this process: its home folder, its bundle version, a manual clock.
class Launch {
public:
    // An empty optional removes the bundle version entirely, so the missing-version path can be
    // tested alongside a non-text version.
    Launch(const fs::path& home, std::optional<NSPropertyValue> version) {
        setHomeOverride(home);
        NSUserDefaults::setStandardUserDefaultsFile(configFolder() / "defaults.json");
        NSPropertyDictionary info = NSBundle::builtInInfoDictionary();
        if (version) {
            info.insert_or_assign(kCFBundleVersionKey, *version);
        } else {
            info.erase(kCFBundleVersionKey);
        }
        // Resources come from VANTRI_RESOURCES when set, otherwise from the working directory.
        const char* resources = std::getenv("VANTRI_RESOURCES");
        NSBundle::setMainBundle(
            std::make_unique<NSBundle>(resources ? resources : ".", "en", info));
        // With the manual clock installed, scheduled main-queue work waits until advance() moves
        // time forward.
        MainQueue::main().setClock(clock_);
    }

    // Moves time and then runs whatever became due. For a request delayed half a second, 0.49
    // leaves it pending and a further 0.02 (0.51 in total) runs it.
    void advance(double seconds) {
        clock_->advance(seconds);
        MainQueue::main().runUntilIdle();
    }

    // What the screen's delete does at its end.
    static void deleteAll() {
        // Deleting only asks for a review from the second run on, so the first launch's delete
        // does nothing.
        if (AppManager::shared().runCount() >= 2) {
            AppManager::shared().requestReviewIfNeeded();
        }
    }

    // Events both reporters received, by name, and the review requests made so far.
    static std::string summary() {
        std::string text;
        for (const auto& e : EventLogReporter::shared().sessionEvents()) {
            text += e.name;
            if (e.parameters) {
                for (const auto& [key, value] : *e.parameters) {
                    // std::get throws if a parameter is not an int64. Inside runInChild that
                    // becomes an "exception:" result and fails the comparison.
                    text += " " + key + "=" + std::to_string(std::get<std::int64_t>(value));
                }
            }
            text += "; ";
        }
        const auto* counts = UsageCountReporter::sharedInstance();
        // Counts as 0 when the usage counter was switched off.
        text += "counted " + std::to_string(counts ? counts->sessionEvents().size() : 0);
        text += "; reviews " +
                std::to_string(DeviceEventLog::shared().count(DeviceEventKind::reviewRequested));
        return text;
    }

private:
    std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
};

std::string storedVersion() {
    // Reads "none" when no version has been stored yet.
    return NSUserDefaults::standardUserDefaults()
        .stringForKey(UserDefaultsKeys::lastVersionPromptedForReview)
        .value_or("none");
}

TEST(AppManager, LaunchesCountAndReviewIsAskedOncePerVersionFromTheSecondLaunch) {
    // The one home folder carries the defaults file, and so the run count and stored version,
    // across all four launches.
    test::ScratchFolder home;
    const std::string v1 = "1.0";

    // First launch: "AppInstall" once, the count becomes 1, a delete asks for nothing.
    EXPECT_EQ(runInChild([&] {
                  Launch launch(home.path(), v1);
                  AppManager::shared().incrementRunCount();
                  Launch::deleteAll();
                  launch.advance(1.0);
                  // Run count 1 and AppInstall reported once; runCount below 2 keeps deleteAll
                  // from asking.
                  return std::to_string(AppManager::shared().runCount()) + " | " +
                         Launch::summary();
              }),
              "1 | AppInstall; counted 1; reviews 0");

    // Second launch: no "AppInstall"; the first delete asks after half a second, and stores the
    // version; a later delete in the same launch asks nothing.
    EXPECT_EQ(runInChild([&] {
                  // No AppInstall appears in this launch: it is only reported on the first run.
                  Launch launch(home.path(), v1);
                  AppManager::shared().incrementRunCount();
                  Launch::deleteAll();
                  launch.advance(0.49);
                  // At 0.49 s nothing has fired and no version is stored yet.
                  std::string before = Launch::summary() + " stored " + storedVersion();
                  launch.advance(0.02);
                  std::string after = Launch::summary() + " stored " + storedVersion();
                  // The version is stored now, so this delete neither reports nor prompts, and the
                  // summary stays as it was.
                  Launch::deleteAll();
                  launch.advance(1.0);
                  return before + " | " + after + " | " + Launch::summary();
              }),
              "counted 0; reviews 0 stored none"
              " | Request Review runCount=2; counted 1; reviews 1 stored 1.0"
              " | Request Review runCount=2; counted 1; reviews 1");

    // Third launch of the same version: nothing.
    EXPECT_EQ(runInChild([&] {
                  Launch launch(home.path(), v1);
                  AppManager::shared().incrementRunCount();
                  Launch::deleteAll();
                  launch.advance(1.0);
                  return std::to_string(AppManager::shared().runCount()) + " | " +
                         Launch::summary();
              }),
              "3 | counted 0; reviews 0");

    // After an update the first delete asks again.
    EXPECT_EQ(runInChild([&] {
                  // A new version string makes the stored 1.0 stale, so run 4 asks and stores 1.1.
                  Launch launch(home.path(), std::string("1.1"));
                  AppManager::shared().incrementRunCount();
                  Launch::deleteAll();
                  launch.advance(0.5);
                  return Launch::summary() + " stored " + storedVersion();
              }),
              "Request Review runCount=4; counted 1; reviews 1 stored 1.1");
}

TEST(AppManager, TwoRequestsWithinTheDelayBothAsk) {
    test::ScratchFolder home;
    // The version is only stored when the delayed request fires. Requests at 0 s and 0.2 s both
    // get in before the first fires at 0.5 s, and both ask; the one at 0.8 s finds 2.0 stored.
    // Counted 3 is AppInstall plus the two requests.
    EXPECT_EQ(runInChild([&] {
                  Launch launch(home.path(), std::string("2.0"));
                  AppManager::shared().incrementRunCount();
                  AppManager::shared().incrementRunCount();
                  AppManager::shared().requestReviewIfNeeded();
                  launch.advance(0.2);
                  AppManager::shared().requestReviewIfNeeded();
                  launch.advance(0.6);
                  AppManager::shared().requestReviewIfNeeded(); // stored by now
                  launch.advance(0.6);
                  return Launch::summary();
              }),
              "AppInstall; Request Review runCount=2; Request Review runCount=2; counted 3; "
              "reviews 2");
}

TEST(AppManager, AMissingOrNonTextVersionStopsTheRequestWithAMessage) {
    // One case with no version at all, one with an integer where text is expected.
    for (const std::optional<NSPropertyValue>& version :
         {std::optional<NSPropertyValue>{}, std::optional<NSPropertyValue>{std::int64_t{7}}}) {
        test::ScratchFolder home;
        const fs::path out = home.path() / "stdout.txt";
        const std::string transcript = runInChild([&] {
            Launch launch(home.path(), version);
            // Redirected after Launch is set up, so only what the request prints lands in the
            // file; runInChild flushes stdout before the child exits.
            if (!std::freopen(out.c_str(), "w", stdout)) {
                return std::string("cannot capture stdout");
            }
            AppManager::shared().incrementRunCount();
            AppManager::shared().incrementRunCount();
            AppManager::shared().requestReviewIfNeeded();
            launch.advance(1.0);
            return Launch::summary() + " stored " + storedVersion();
        });
        // Only AppInstall is counted; no review is made and nothing is stored.
        EXPECT_EQ(transcript, "AppInstall; counted 1; reviews 0 stored none");
        std::ifstream in(out);
        std::stringstream printed;
        printed << in.rdbuf();
        EXPECT_EQ(printed.str(), "Expected to find a bundle version in the info dictionary\n");
    }
}

TEST(AppManager, TheUnitHintFlagIsFalseUntilMarkedThenTrueInLaterLaunches) {
    test::ScratchFolder home;
    // The flag is read through the defaults, which are backed by the file in the shared home.
    auto flag = [] {
        return NSUserDefaults::standardUserDefaults().boolForKey(
                   UserDefaultsKeys::isUnitChangePopShown)
                   ? "shown"
                   : "not shown";
    };
    EXPECT_EQ(runInChild([&] {
                  Launch launch(home.path(), std::string("1.0"));
                  std::string before = flag();
                  AppManager::shared().markUnitHintShown();
                  return before + " then " + flag();
              }),
              "not shown then shown");
    // A later launch with the same home reads the flag back as shown.
    EXPECT_EQ(runInChild([&] {
                  Launch launch(home.path(), std::string("1.0"));
                  return std::string(flag());
              }),
              "shown");
}

} // namespace
} // namespace vantri

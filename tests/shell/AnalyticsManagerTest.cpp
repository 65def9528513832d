/*
 * Checks that reported events reach both the event log reporter and the usage count reporter,
 * including events reported before either reporter starts. Each case runs in a forked child so the
 * shared instances start fresh. The child returns a short text summary of in-memory state. The
 * parent then reads the JSON-lines file the event log reporter left in the scratch folder.
 */
#include "shell/AnalyticsManager.h"

#include "platform/foundation/NSBundle.h"
#include "shell/EventLogReporter.h"
#include "shell/UsageCountReporter.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ManualClockTest.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace vantri {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::runInChild;

// Parses each line of the file as its own JSON object, in file order; a missing file yields an
// empty vector.
std::vector<json> readLines(const fs::path& file) {
    std::vector<json> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        // json::parse throws on a line that is not JSON, so a malformed log line fails the test
        // instead of being skipped.
        lines.push_back(json::parse(line));
    }
    return lines;
}

// A bundle whose event log configuration is `config` (none when empty).
void useBundleWithEventLogConfig(const fs::path& folder, const std::string& config) {
    fs::create_directories(folder);
    // With an empty config no EventLog.json is written, so the reporter runs with no configuration
    // file at all.
    if (!config.empty()) {
        std::ofstream(folder / "EventLog.json") << config;
    }
    // Replacing the main bundle is what points the reporters at this folder's configuration, so it
    // must happen before any reporter is started.
    NSBundle::setMainBundle(std::make_unique<NSBundle>(folder));
}

TEST(AnalyticsManager, EventsReachBothReportersAndEarlyOnesAreKept) {
    test::ScratchFolder dir;
    // The child's singletons are discarded when it exits, while files it wrote under the scratch
    // folder stay for the parent to read.
    const std::string result = runInChild([&] {
        useBundleWithEventLogConfig(dir.path() / "bundle", "");
        auto& analytics = AnalyticsManager::shared();
        analytics.report("AppInstall"); // before either reporter starts
        EventLogReporter::shared().startInFolder(dir.path() / "state");
        UsageCountReporter::sharedInstance()->startWithAPIKey(usageCountsAPIKey());
        analytics.report("Request Review", NSPropertyDictionary{{"runCount", std::int64_t{2}}});
        // An empty parameter map is passed on purpose: both reporters are expected to treat it
        // like no parameters at all.
        analytics.report("ChangeUnit", NSPropertyDictionary{});
        analytics.report("ChangeUnit");
        const auto* counts = UsageCountReporter::sharedInstance();
        const auto events = counts->sessionEvents();
        return std::to_string(counts->isStarted()) + " " +
               std::to_string(counts->countOf("AppInstall")) + " " +
               std::to_string(counts->countOf("ChangeUnit")) + " " +
               std::to_string(events[1].parameters.has_value()) + " " +
               std::to_string(events[2].parameters.has_value());
    });
    // Trace: started is 1, AppInstall counted once though reported early, ChangeUnit counted 2,
    // Request Review keeps its parameters (1), and the empty-map ChangeUnit has none (0).
    EXPECT_EQ(result, "1 1 2 1 0");

    const auto lines = readLines(dir.path() / "state" / "events.jsonl");
    // Four lines: the early AppInstall, Request Review and both ChangeUnit reports, in report
    // order.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0]["name"], "AppInstall");
    EXPECT_FALSE(lines[0].contains("parameters"));
    EXPECT_EQ(lines[1]["name"], "Request Review");
    EXPECT_EQ(lines[1]["parameters"], json::parse(R"({"runCount": 2})"));
    EXPECT_FALSE(lines[2].contains("parameters")); // an empty map is a bare event
    for (const auto& line : lines) {
        // Every line carries a text timestamp, including the one reported before the reporter
        // started.
        EXPECT_TRUE(line["time"].is_string());
        EXPECT_EQ(line["time"].get<std::string>().size(), 24u); // 2026-12-12T10:30:00.123Z
    }
}

// Stamps come from the app's clock: a headless run on a manual clock stamps the same every time.
TEST(AnalyticsManager, EventsAreStampedByTheAppsClock) {
    test::ScratchFolder dir;
    const std::string result = runInChild([&] {
        // The clock must outlive the report call, so it is declared first in the child's body.
        const testing::ManualWallClock clock(90.25);
        useBundleWithEventLogConfig(dir.path() / "bundle", "");
        EventLogReporter::shared().startInFolder(dir.path() / "state");
        UsageCountReporter::sharedInstance()->startWithAPIKey(usageCountsAPIKey());
        AnalyticsManager::shared().report("ChangeUnit");
        const auto events = UsageCountReporter::sharedInstance()->sessionEvents();
        // Both reporters share one stamp: the usage counter's time is compared here, the log's
        // text below.
        return events.size() == 1 && events[0].time == kManualClockEpoch + 90.25 ? "same"
                                                                                 : "different";
    });
    EXPECT_EQ(result, "same");
    const auto lines = readLines(dir.path() / "state" / "events.jsonl");
    ASSERT_EQ(lines.size(), 1u);
    // 90.25 seconds past the manual epoch is 1 minute 30.250 seconds, written with millisecond
    // precision.
    EXPECT_EQ(lines[0]["time"], "2026-01-01T00:01:30.250Z");
}

TEST(AnalyticsManager, WithoutTheSecondReporterEventsGoToTheFirstOnly) {
    test::ScratchFolder dir;
    const std::string result = runInChild([&] {
        useBundleWithEventLogConfig(dir.path() / "bundle", "");
        // Switched off before anything asks for it, so sharedInstance() returns null and reporting
        // must cope with the missing reporter.
        UsageCountReporter::setSharedInstanceAvailable(false);
        EventLogReporter::shared().startInFolder(dir.path() / "state");
        AnalyticsManager::shared().report("Torch");
        return std::to_string(UsageCountReporter::sharedInstance() == nullptr) + " " +
               std::to_string(EventLogReporter::shared().sessionEvents().size());
    });
    EXPECT_EQ(result, "1 1");
    EXPECT_EQ(readLines(dir.path() / "state" / "events.jsonl").size(), 1u);
}

TEST(EventLogReporter, ConfigurationCanSwitchItOffAndBadConfigurationMeansDefaults) {
    struct Case {
        const char* config;
        const char* fileName; // empty: nothing written
    };
    // Each bad configuration falls back to the default file, whether the name leaves the state
    // folder, "enabled" is not a bool, or the text is not JSON. Only "enabled": false stops
    // writing altogether.
    const Case cases[] = {
        {R"({"enabled": false})", ""},
        {R"({"fileName": "usage.log"})", "usage.log"},
        {R"({"fileName": "../escape.log"})", "events.jsonl"},
        {R"({"enabled": "yes"})", "events.jsonl"},
        {"not json", "events.jsonl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        test::ScratchFolder dir;
        runInChild([&] {
            useBundleWithEventLogConfig(dir.path() / "bundle", c.config);
            // Logged before start: the expected two lines show it is held and written once the
            // reporter starts.
            EventLogReporter::shared().logEvent("MainScreenShow");
            EventLogReporter::shared().startInFolder(dir.path() / "state");
            EventLogReporter::shared().logEvent("Torch");
            return std::string();
        });
        const auto written = test::folderEntries(dir.path() / "state");
        if (*c.fileName == '\0') {
            EXPECT_TRUE(written.empty());
        } else {
            EXPECT_EQ(written, std::set<std::string>{c.fileName});
            EXPECT_EQ(readLines(dir.path() / "state" / c.fileName).size(), 2u);
        }
        // "../escape.log" from the state folder would land here, so its absence shows the name was
        // refused.
        EXPECT_FALSE(fs::exists(dir.path() / "escape.log"));
    }
}

TEST(UsageCountReporter, OnlyAThirtyTwoDigitLowercaseHexKeyStartsIt) {
    EXPECT_TRUE(UsageCountReporter::isValidAPIKey(usageCountsAPIKey()));
    // Each bad key breaks one part of the rule in the test's name: empty, too short, uppercase,
    // too long, or a non-hex character.
    for (const char* bad :
         {"", "5e0c7a91d24b8f36a1c9e07b3d58f2a", "5E0C7A91D24B8F36A1C9E07B3D58F2A4",
          "5e0c7a91d24b8f36a1c9e07b3d58f2a4x", "5e0c7a91d24b8f36a1c9e07b3d58f2ag"}) {
        UsageCountReporter reporter;
        reporter.startWithAPIKey(bad);
        EXPECT_FALSE(reporter.isStarted()) << bad;
        // A reporter that failed to start still counts events locally.
        reporter.logEvent("Torch");
        EXPECT_EQ(reporter.countOf("Torch"), 1); // still counts
    }
}

} // namespace
} // namespace vantri

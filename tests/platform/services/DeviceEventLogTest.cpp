/*
 * Checks the process-wide DeviceEventLog through the services that write to it: haptic impacts,
 * the idle timer and review requests each leave an event with a kind, a detail and a sequence
 * number. Each test starts from a cleared log. The tests cover order and per-kind counts, the cap
 * on kept events set against counts that include every event, and recording from several threads
 * with an observer that records in turn.
 */
#include "platform/services/DeviceEventLog.h"
#include "platform/services/IdleTimerService.h"
#include "platform/services/SKStoreReviewController.h"
#include "platform/services/UIImpactFeedbackGenerator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace vantri {
namespace {

class DeviceEventLogTest : public ::testing::Test {
protected:
    void SetUp() override { DeviceEventLog::shared().clear(); }
    DeviceEventLog& log = DeviceEventLog::shared();
};

TEST_F(DeviceEventLogTest, TheRecordersLeaveWhatTheAppDidInTheSharedLog) {
    UIImpactFeedbackGenerator(UIImpactFeedbackStyleLight).impactOccurred();
    UIImpactFeedbackGenerator(UIImpactFeedbackStyleLight).impactOccurred();
    // Events keep the order of the calls and carry the impact style as detail, so this heavy
    // impact becomes the third event.
    UIImpactFeedbackGenerator(UIImpactFeedbackStyleHeavy).impactOccurred();
    IdleTimerService::shared().setIdleTimerDisabled(true);
    SKStoreReviewController::requestReview();

    EXPECT_EQ(log.count(DeviceEventKind::hapticImpact), 3u);
    EXPECT_EQ(log.count(DeviceEventKind::hapticImpact, "light"), 2u);
    EXPECT_TRUE(IdleTimerService::shared().idleTimerDisabled());
    EXPECT_EQ(log.count(DeviceEventKind::idleTimer, "disabled"), 1u);
    EXPECT_EQ(log.count(DeviceEventKind::reviewRequested), 1u);
    EXPECT_EQ(log.count(DeviceEventKind::soundPlayed), 0u);

    const auto events = log.events();
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[2].kind, DeviceEventKind::hapticImpact);
    EXPECT_EQ(events[2].detail, "heavy");
    EXPECT_EQ(events[3].detail, "disabled");
    EXPECT_EQ(events[4].kind, DeviceEventKind::reviewRequested);
    // Sequence numbers rise by exactly one per event, with no gaps.
    for (std::size_t i = 1; i < events.size(); ++i) {
        EXPECT_EQ(events[i].sequence, events[i - 1].sequence + 1);
    }

    IdleTimerService::shared().setIdleTimerDisabled(false);
    EXPECT_FALSE(IdleTimerService::shared().idleTimerDisabled());
    // Re-enabling the timer logs its own event, with "enabled" as the detail.
    EXPECT_EQ(log.count(DeviceEventKind::idleTimer, "enabled"), 1u);
}

TEST_F(DeviceEventLogTest, KeepsRecentEventsButCountsEveryOne) {
    // Five more events than the cap, so events() cannot hold them all while count must still total
    // every one.
    const std::size_t total = DeviceEventLog::kKeptEvents + 5;
    for (std::size_t i = 0; i < total; ++i) {
        log.record(DeviceEventKind::soundPlayed, "SetPoint.wav");
    }
    const auto events = log.events();
    ASSERT_EQ(events.size(), DeviceEventLog::kKeptEvents);
    // A span of kKeptEvents − 1 between the first and last sequence numbers shows the kept events
    // form one unbroken run.
    EXPECT_EQ(events.back().sequence - events.front().sequence, DeviceEventLog::kKeptEvents - 1);
    EXPECT_EQ(log.count(DeviceEventKind::soundPlayed, "SetPoint.wav"), total);
}

TEST_F(DeviceEventLogTest, RecordsFromManyThreadsLoseNothingAndObserversMayRecord) {
    std::atomic<int> observed{0};
    // The observer runs for every recorded event, including the one it records itself.
    const auto token = log.addObserver([&](const DeviceEvent& event) {
        ++observed;
        // An observer that reacts by recording must not deadlock the recorder.
        if (event.kind == DeviceEventKind::reviewRequested) {
            log.record(DeviceEventKind::idleTimer, "from observer");
        }
    });

    constexpr int kThreads = 4;
    constexpr int kEach = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // kEach is constexpr and is only read as a value, so the lambda uses it without capturing.
        threads.emplace_back([] {
            for (int i = 0; i < kEach; ++i) {
                UIImpactFeedbackGenerator(UIImpactFeedbackStyleLight).impactOccurred();
            }
        });
    }
    SKStoreReviewController::requestReview();
    for (auto& thread : threads) {
        thread.join();
    }
    log.removeObserver(token);
    // Recorded after removal, so the log counts it but the observer does not see it.
    UIImpactFeedbackGenerator(UIImpactFeedbackStyleLight).impactOccurred();

    EXPECT_EQ(log.count(DeviceEventKind::hapticImpact), std::size_t(kThreads * kEach + 1));
    EXPECT_EQ(log.count(DeviceEventKind::idleTimer, "from observer"), 1u);
    // The 800 impacts, the review request and the observer's own idle-timer event make 802; the
    // last impact came after removal.
    EXPECT_EQ(observed.load(), kThreads * kEach + 2);
    std::set<std::uint64_t> sequences;
    for (const auto& event : log.events()) {
        sequences.insert(event.sequence);
    }
    // Sequence numbers that are all distinct across the kept events show no two concurrent records
    // got the same number.
    EXPECT_EQ(sequences.size(), log.events().size());
}

} // namespace
} // namespace vantri

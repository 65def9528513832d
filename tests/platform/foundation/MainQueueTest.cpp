#include "platform/foundation/MainQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace vantri {
namespace {

class ManualQueue : public ::testing::Test {
protected:
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(100.0);
    MainQueue queue{clock};
    std::string log;

    MainQueue::Block note(std::string s) {
        return [this, s] { log += s; };
    }
};

TEST_F(ManualQueue, RunsBlocksInPostingOrderAndDefersWhatTheyPost) {
    queue.async(note("a"));
    queue.async([this] {
        log += "b";
        queue.async(note("d"));
    });
    queue.async(note("c"));
    queue.async(nullptr);
    EXPECT_EQ(queue.pendingCount(), 3u);

    EXPECT_EQ(queue.runDue(), 3u);
    EXPECT_EQ(log, "abc");
    EXPECT_EQ(queue.pendingCount(), 1u);
    EXPECT_EQ(queue.runDue(), 1u);
    EXPECT_EQ(log, "abcd");
    EXPECT_EQ(queue.runDue(), 0u);
}

TEST_F(ManualQueue, DelayedBlocksRunWhenDueNeverBefore) {
    queue.after(2.0, note("A"));
    queue.after(1.0, note("B"));
    queue.async(note("C"));
    queue.after(1.0, note("D"));
    queue.after(-3.0, note("E"));
    queue.after(std::numeric_limits<double>::quiet_NaN(), note("F"));
    EXPECT_EQ(queue.nextDueTime(), 100.0);

    queue.runDue();
    EXPECT_EQ(log, "CEF");
    EXPECT_EQ(queue.nextDueTime(), 101.0);

    clock->advance(0.999);
    EXPECT_EQ(queue.runDue(), 0u);
    clock->advance(0.001);
    queue.runDue();
    EXPECT_EQ(log, "CEFBD");

    clock->setNow(101.999);
    EXPECT_EQ(queue.runDue(), 0u);
    clock->setNow(250.0);
    queue.runDue();
    EXPECT_EQ(log, "CEFBDA");
    EXPECT_EQ(queue.nextDueTime(), std::nullopt);
}

TEST_F(ManualQueue, ABlockThatFellDueEarlierRunsBeforeALaterPost) {
    queue.after(1.0, note("T"));
    clock->advance(5.0);
    queue.async(note("A"));
    queue.runDue();
    EXPECT_EQ(log, "TA");
}

TEST_F(ManualQueue, RunUntilIdleFollowsChainsButStopsARunawayBlock) {
    queue.async([this] {
        log += "1";
        queue.async([this] {
            log += "2";
            queue.after(1.0, note("later"));
        });
    });
    EXPECT_EQ(queue.runUntilIdle(), 2u);
    EXPECT_EQ(log, "12");
    EXPECT_EQ(queue.pendingCount(), 1u);

    std::function<void()> again = [this, &again] { queue.async(again); };
    queue.async(again);
    EXPECT_EQ(queue.runUntilIdle(), static_cast<std::size_t>(MainQueue::kMaxIdleRounds));
    EXPECT_EQ(queue.pendingCount(), 2u);
}

TEST_F(ManualQueue, SwitchingClocksKeepsWhatIsLeftOfEachDelay) {
    queue.after(3.0, note("x"));
    queue.async(note("now"));
    clock->advance(1.0);
    auto other = std::make_shared<ManualClock>(7.0);
    queue.setClock(other);
    EXPECT_EQ(&queue.clock(), other.get());

    queue.runDue();
    EXPECT_EQ(log, "now");
    EXPECT_EQ(queue.nextDueTime(), 9.0);
    other->advance(1.9);
    EXPECT_EQ(queue.runDue(), 0u);
    other->advance(0.1);
    EXPECT_EQ(queue.runDue(), 1u);
    EXPECT_EQ(log, "nowx");
}

TEST(MainQueueWait, ReturnsOnTimeoutOrWhenADelayedBlockFallsDue) {
    MainQueue queue(std::make_shared<SteadyClock>());
    EXPECT_FALSE(queue.waitForWork(0.01));

    const double posted = queue.clock().now();
    queue.after(0.03, [] {});
    while (!queue.waitForWork(5.0)) {
    }
    EXPECT_GE(queue.clock().now(), posted + 0.03);
    EXPECT_EQ(queue.runDue(), 1u);
}

TEST(MainQueueThreaded, WaitForWorkWakesWhenAnotherThreadPosts) {
    MainQueue queue(std::make_shared<SteadyClock>());
    std::atomic<bool> ran{false};
    std::thread producer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        queue.async([&] { ran = true; });
    });
    // Generous timeout: the wait must end on the post, long before it.
    const double start = queue.clock().now();
    while (queue.pendingCount() == 0 && queue.clock().now() - start < 30.0) {
        queue.waitForWork(30.0);
    }
    producer.join();
    EXPECT_LT(queue.clock().now() - start, 30.0);
    queue.runDue();
    EXPECT_TRUE(ran);
}

// Many producers post immediate and delayed blocks while the main thread drains the queue and
// another thread moves the clock. Every block runs once, each producer's blocks keep their
// order, and no delayed block runs before its time.
struct ProducerLog {
    int lastImmediate = -1;
    int lastDelayed = -1;
    int outOfOrder = 0;
    int early = 0;
};

TEST(MainQueueThreaded, ManyProducersLoseNothingKeepOrderAndNeverRunEarly) {
    constexpr int kProducers = 8;
    constexpr int kPerProducer = 2000;
    constexpr double kDelay = 0.004;
    auto clock = std::make_shared<ManualClock>();
    MainQueue queue(clock);
    std::vector<ProducerLog> logs(kProducers); // touched only by blocks, on the main thread
    std::atomic<int> ran{0};
    std::atomic<int> producersDone{0};

    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p) {
        threads.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i) {
                if (i % 4 == 3) {
                    const double postedAt = clock->now();
                    queue.after(kDelay, [&, p, i, postedAt] {
                        ProducerLog& l = logs[p];
                        l.early += clock->now() < postedAt + kDelay ? 1 : 0;
                        l.outOfOrder += i <= l.lastDelayed ? 1 : 0;
                        l.lastDelayed = i;
                        ++ran;
                    });
                } else {
                    queue.async([&, p, i] {
                        ProducerLog& l = logs[p];
                        l.outOfOrder += i <= l.lastImmediate ? 1 : 0;
                        l.lastImmediate = i;
                        ++ran;
                    });
                }
            }
            ++producersDone;
        });
    }
    std::atomic<bool> stopTicking{false};
    std::thread ticker([&] {
        while (!stopTicking) {
            clock->advance(0.001);
            std::this_thread::yield();
        }
    });

    constexpr int kTotal = kProducers * kPerProducer;
    while (ran < kTotal) {
        queue.runDue();
        if (producersDone == kProducers && queue.pendingCount() == 0) {
            break;
        }
    }
    stopTicking = true;
    ticker.join();
    for (auto& t : threads) {
        t.join();
    }

    EXPECT_EQ(ran, kTotal);
    EXPECT_EQ(queue.pendingCount(), 0u);
    for (int p = 0; p < kProducers; ++p) {
        SCOPED_TRACE("producer " + std::to_string(p));
        EXPECT_EQ(logs[p].outOfOrder, 0);
        EXPECT_EQ(logs[p].early, 0);
        EXPECT_EQ(logs[p].lastImmediate, kPerProducer - 2);
        EXPECT_EQ(logs[p].lastDelayed, kPerProducer - 1);
    }
}

} // namespace
} // namespace vantri

// The main thread's queue of work. Any thread may post a block, now or after a delay; the main
// thread runs them in the order they became due (posting order for blocks due at the same
// time), none lost and none before its time. Time comes from a Clock, so tests and headless
// runs step it by hand.
#pragma once

#include "platform/foundation/Clock.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vantri {

class MainQueue {
public:
    using Block = std::function<void()>;

    explicit MainQueue(std::shared_ptr<const Clock> clock);
    MainQueue(const MainQueue&) = delete;
    MainQueue& operator=(const MainQueue&) = delete;

    // The process-wide queue, created on first use with a SteadyClock.
    static MainQueue& main();

    // Switches the time source. Blocks already waiting keep the delay they had left, measured
    // on the new clock. A null clock is ignored.
    void setClock(std::shared_ptr<const Clock> clock);
    // Stays valid for the life of the queue, even after setClock() replaces it.
    const Clock& clock() const;

    // Any thread. An empty block is ignored.
    void async(Block block);
    // Any thread. Runs no earlier than clock().now() >= (time of posting) + delaySeconds;
    // a negative or NaN delay counts as none.
    void after(double delaySeconds, Block block);

    // Main thread: runs every block that is due now and was posted before this call began, in
    // order. Blocks they post wait for the next call. Returns how many ran.
    std::size_t runDue();
    // Main thread: runs until nothing is due, including blocks posted by the blocks it runs.
    // A block that keeps re-posting itself cannot hang the caller: after kMaxIdleRounds rounds it
    // returns with the rest still queued.
    std::size_t runUntilIdle();
    static constexpr int kMaxIdleRounds = 10000;

    // The clock time at which the earliest waiting block falls due; absent when nothing waits.
    std::optional<double> nextDueTime() const;
    // Blocks until a block is posted, one falls due, wakeUp() is called, or timeoutSeconds of
    // real time pass. True when something is due on return.
    bool waitForWork(double timeoutSeconds);
    // Ends a waitForWork() early, e.g. to quit a loop.
    void wakeUp();

    std::size_t pendingCount() const;
    // Drops every waiting block without running it, as a quitting app's queue does; returns
    // how many there were.
    std::size_t discardPending();

private:
    struct Entry {
        double due;
        std::uint64_t sequence;
        Block block;
    };
    struct Later {
        bool operator()(const Entry& a, const Entry& b) const {
            return a.due != b.due ? a.due > b.due : a.sequence > b.sequence;
        }
    };

    void post(double delaySeconds, Block block);
    bool hasDueLocked(double now) const;
    Entry popLocked();

    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::shared_ptr<const Clock> clock_;
    std::vector<std::shared_ptr<const Clock>> retiredClocks_;
    std::vector<Entry> entries_; // a heap under Later: the next block to run at the front
    std::uint64_t nextSequence_ = 0;
    std::uint64_t wakeCount_ = 0;
    // The latest posting time handed out: a clock that stalls or is swapped cannot put a new
    // block ahead of one posted earlier.
    double lastPostTime_ = 0.0;
};

} // namespace vantri

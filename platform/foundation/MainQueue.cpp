#include "platform/foundation/MainQueue.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <utility>

namespace vantri {

MainQueue::MainQueue(std::shared_ptr<const Clock> clock)
    : clock_(clock ? std::move(clock) : std::make_shared<SteadyClock>()),
      lastPostTime_(clock_->now()) {}

MainQueue& MainQueue::main() {
    // Never destroyed: a block posted while the process winds down, from any thread, still finds
    // its queue.
    static auto* queue = new MainQueue(std::make_shared<SteadyClock>());
    return *queue;
}

std::size_t MainQueue::discardPending() {
    std::vector<Entry> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(entries_);
    }
    // The blocks (and whatever they hold) go outside the lock: a destructor may post again.
    return dropped.size();
}

void MainQueue::setClock(std::shared_ptr<const Clock> clock) {
    if (!clock) {
        return;
    }
    std::lock_guard lock(mutex_);
    const double oldNow = std::max(clock_->now(), lastPostTime_);
    const double newNow = clock->now();
    // Re-express every waiting block's due time on the new clock's time line, keeping what
    // was left of its delay; sequence numbers keep the posting order.
    for (auto& e : entries_) {
        e.due = newNow + std::max(0.0, e.due - oldNow);
    }
    std::make_heap(entries_.begin(), entries_.end(), Later{});
    retiredClocks_.push_back(std::move(clock_));
    clock_ = std::move(clock);
    lastPostTime_ = newNow;
    ++wakeCount_;
    posted_.notify_all();
}

const Clock& MainQueue::clock() const {
    std::lock_guard lock(mutex_);
    return *clock_;
}

void MainQueue::async(Block block) {
    post(0.0, std::move(block));
}

void MainQueue::after(double delaySeconds, Block block) {
    post(delaySeconds, std::move(block));
}

void MainQueue::post(double delaySeconds, Block block) {
    if (!block) {
        return;
    }
    if (!(delaySeconds > 0.0)) {
        delaySeconds = 0.0;
    }
    {
        std::lock_guard lock(mutex_);
        lastPostTime_ = std::max(lastPostTime_, clock_->now());
        entries_.push_back(Entry{lastPostTime_ + delaySeconds, nextSequence_++, std::move(block)});
        std::push_heap(entries_.begin(), entries_.end(), Later{});
        ++wakeCount_;
    }
    posted_.notify_all();
}

bool MainQueue::hasDueLocked(double now) const {
    return !entries_.empty() && entries_.front().due <= now;
}

MainQueue::Entry MainQueue::popLocked() {
    std::pop_heap(entries_.begin(), entries_.end(), Later{});
    Entry e = std::move(entries_.back());
    entries_.pop_back();
    return e;
}

std::size_t MainQueue::runDue() {
    std::unique_lock lock(mutex_);
    const double now = clock_->now();
    const std::uint64_t postedBefore = nextSequence_;
    std::size_t ran = 0;
    while (hasDueLocked(now) && entries_.front().sequence < postedBefore) {
        Block block = popLocked().block;
        lock.unlock();
        block();
        ++ran;
        lock.lock();
    }
    return ran;
}

std::size_t MainQueue::runUntilIdle() {
    std::size_t total = 0;
    for (int round = 0; round < kMaxIdleRounds; ++round) {
        const std::size_t ran = runDue();
        if (ran == 0) {
            return total;
        }
        total += ran;
    }
    std::cerr << "MainQueue: still busy after " << kMaxIdleRounds
              << " rounds; a block keeps re-posting itself\n";
    return total;
}

std::optional<double> MainQueue::nextDueTime() const {
    std::lock_guard lock(mutex_);
    if (entries_.empty()) {
        return std::nullopt;
    }
    return entries_.front().due;
}

bool MainQueue::waitForWork(double timeoutSeconds) {
    using Seconds = std::chrono::duration<double>;
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            Seconds(std::isfinite(timeoutSeconds) ? std::max(0.0, timeoutSeconds) : 3600.0));
    std::unique_lock lock(mutex_);
    const std::uint64_t seen = wakeCount_;
    for (;;) {
        const double now = clock_->now();
        if (hasDueLocked(now)) {
            return true;
        }
        if (wakeCount_ != seen) {
            return false;
        }
        auto wakeAt = deadline;
        if (!entries_.empty()) {
            // The clock may not be real time (a manual clock), so this is only a hint: wake then
            // and look again.
            const auto untilDue = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                Seconds(entries_.front().due - now));
            wakeAt = std::min(wakeAt, std::chrono::steady_clock::now() + untilDue);
        }
        if (posted_.wait_until(lock, wakeAt) == std::cv_status::timeout &&
            std::chrono::steady_clock::now() >= deadline) {
            return hasDueLocked(clock_->now());
        }
    }
}

void MainQueue::wakeUp() {
    {
        std::lock_guard lock(mutex_);
        ++wakeCount_;
    }
    posted_.notify_all();
}

std::size_t MainQueue::pendingCount() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

} // namespace vantri

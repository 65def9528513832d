// The pool of worker processes, with a small shell worker that echoes its jobs and can be told
// to die or to hang: every job is answered or reported exactly once, by the job it had, and the
// pool neither hangs nor stops at a dead worker.
#include "app/WorkerPool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>

namespace vantri {
namespace {

const std::vector<std::string> kEchoWorker{
    "/bin/sh", "-c",
    "while IFS= read -r job; do case \"$job\" in crash*) kill -9 $$;; hang*) exec sleep 60;; "
    "quit*) exit 3;; esac; echo \"done $job\"; done"};

struct Outcome {
    std::map<std::size_t, std::vector<std::string>> answers;
    std::map<std::size_t, std::vector<std::string>> failures;
};

Outcome runJobs(const std::vector<std::string>& command, const std::vector<std::string>& jobs,
                std::size_t workers, double timeout) {
    Outcome outcome;
    WorkerPool pool(command, workers, timeout);
    pool.run(
        jobs,
        [&](std::size_t job, const std::string& line) { outcome.answers[job].push_back(line); },
        [&](std::size_t job, const std::string& why) { outcome.failures[job].push_back(why); });
    return outcome;
}

TEST(WorkerPool, EveryJobIsAnsweredOnceWithItsOwnAnswer) {
    for (const std::size_t workers : {1u, 3u}) {
        std::vector<std::string> jobs;
        for (int i = 0; i < 40; ++i) {
            jobs.push_back("job " + std::to_string(i));
        }
        const Outcome outcome = runJobs(kEchoWorker, jobs, workers, 10);
        EXPECT_TRUE(outcome.failures.empty());
        ASSERT_EQ(outcome.answers.size(), jobs.size());
        for (const auto& [job, lines] : outcome.answers) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines.front(), "done " + jobs[job]);
        }
    }
}

TEST(WorkerPool, AWorkerThatDiesIsReportedWithItsJobAndReplaced) {
    const std::vector<std::string> jobs{"a", "crash 1", "b", "c", "quit", "d", "crash 2", "e"};
    const Outcome outcome = runJobs(kEchoWorker, jobs, 2, 10);
    EXPECT_EQ(outcome.answers.size() + outcome.failures.size(), jobs.size());
    const std::set<std::size_t> failed{1, 4, 6};
    for (std::size_t job = 0; job < jobs.size(); ++job) {
        SCOPED_TRACE(jobs[job]);
        if (failed.contains(job)) {
            ASSERT_EQ(outcome.failures.count(job), 1u);
            ASSERT_EQ(outcome.failures.at(job).size(), 1u);
            const std::string& why = outcome.failures.at(job).front();
            EXPECT_NE(why.find(job == 4 ? "exited with status 3" : "killed by signal 9"),
                      std::string::npos)
                << why;
            EXPECT_EQ(outcome.answers.count(job), 0u);
        } else {
            ASSERT_EQ(outcome.answers.count(job), 1u);
            EXPECT_EQ(outcome.answers.at(job), std::vector<std::string>{"done " + jobs[job]});
        }
    }
}

TEST(WorkerPool, AHungWorkerIsStoppedAfterTheTimeout) {
    const auto start = std::chrono::steady_clock::now();
    const Outcome outcome = runJobs(kEchoWorker, {"a", "hang", "b"}, 1, 1.0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    ASSERT_EQ(outcome.failures.count(1), 1u);
    EXPECT_NE(outcome.failures.at(1).front().find("no answer within 1 s"), std::string::npos);
    EXPECT_EQ(outcome.answers.size(), 2u);
}

TEST(WorkerPool, AWorkerThatCannotStartFailsEveryJobWithoutHanging) {
    const Outcome outcome = runJobs({"/nonexistent/worker"}, {"a", "b", "c"}, 2, 5);
    EXPECT_TRUE(outcome.answers.empty());
    ASSERT_EQ(outcome.failures.size(), 3u);
    EXPECT_NE(outcome.failures.at(0).front().find("could not be started"), std::string::npos);
}

} // namespace
} // namespace vantri

// A pool of worker processes, one per thread: each thread starts the worker program once and
// hands it jobs one at a time, a line of text on its standard input, and reads one line back
// from its standard output as the answer. A worker that dies or stops answering is reported
// with the job it had, and a fresh one takes its place; no job is dropped and none runs twice.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vantri {

class WorkerPool {
public:
    // `command` is the worker program and its arguments; `jobTimeout` seconds without an answer
    // count as a hung worker.
    WorkerPool(std::vector<std::string> command, std::size_t workers, double jobTimeout);

    // Answers and failures come from the pool's threads, one call at a time. Returns when every
    // job has had its answer or its failure.
    using Answer = std::function<void(std::size_t job, const std::string& line)>;
    using Failure = std::function<void(std::size_t job, const std::string& why)>;
    void run(const std::vector<std::string>& jobs, const Answer& onAnswer,
             const Failure& onFailure);

private:
    std::vector<std::string> command_;
    std::size_t workers_;
    double jobTimeout_;
};

} // namespace vantri

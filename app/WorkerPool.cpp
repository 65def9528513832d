#include "app/WorkerPool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

extern char** environ;

namespace vantri {

namespace {

// One worker process and the two ends of its pipes that the pool holds.
class Worker {
public:
    explicit Worker(const std::vector<std::string>& command) : command_(command) {}
    ~Worker() { stop(); }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Empty when it started; otherwise why not.
    std::string start() {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0) {
            return std::string("no pipe: ") + std::strerror(errno);
        }
        if (::pipe2(out, O_CLOEXEC) != 0) {
            const int error = errno;
            ::close(in[0]);
            ::close(in[1]);
            return std::string("no pipe: ") + std::strerror(error);
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::vector<char*> argv;
        for (const auto& arg : command_) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        pid_t pid = -1;
        const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        if (spawned != 0) {
            ::close(in[1]);
            ::close(out[0]);
            return command_.front() + ": " + std::strerror(spawned);
        }
        pid_ = pid;
        toWorker_ = in[1];
        fromWorker_ = out[0];
        buffer_.clear();
        return "";
    }

    bool running() const { return pid_ > 0; }

    // The answer line, or nothing with `why` set when the worker died, hung or could not be
    // written to; the worker is gone then.
    std::optional<std::string> ask(const std::string& job, double timeout, std::string& why) {
        std::string line = job + '\n';
        const char* data = line.data();
        std::size_t left = line.size();
        while (left > 0) {
            const ssize_t n = ::write(toWorker_, data, left);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                why = "the worker stopped taking jobs: " + ended();
                return std::nullopt;
            }
            data += n;
            left -= static_cast<std::size_t>(n);
        }
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(timeout));
        for (;;) {
            if (const auto end = buffer_.find('\n'); end != std::string::npos) {
                std::string answer = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return answer;
            }
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) {
                ::kill(pid_, SIGKILL);
                why = "no answer within " + std::to_string(static_cast<long>(timeout)) +
                      " s; the worker was stopped";
                ended();
                return std::nullopt;
            }
            const auto wait =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
            pollfd p{fromWorker_, POLLIN, 0};
            const int ready =
                ::poll(&p, 1, static_cast<int>(std::min<long long>(wait + 1, 60'000)));
            if (ready < 0 && errno != EINTR) {
                why = std::string("poll: ") + std::strerror(errno);
                ::kill(pid_, SIGKILL);
                ended();
                return std::nullopt;
            }
            if (ready <= 0) {
                continue;
            }
            char chunk[8192];
            const ssize_t n = ::read(fromWorker_, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                why = "the worker " + ended();
                return std::nullopt;
            }
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // Closes its input, so that it ends when it has nothing left to do, and waits for it.
    void stop() {
        if (pid_ > 0) {
            ended();
        }
    }

private:
    // Waits for the process and says how it ended.
    std::string ended() {
        if (toWorker_ >= 0) {
            ::close(toWorker_);
            toWorker_ = -1;
        }
        if (fromWorker_ >= 0) {
            ::close(fromWorker_);
            fromWorker_ = -1;
        }
        int status = 0;
        pid_t got;
        do {
            got = ::waitpid(pid_, &status, 0);
        } while (got < 0 && errno == EINTR);
        pid_ = -1;
        if (got < 0) {
            return "could not be waited for";
        }
        if (WIFSIGNALED(status)) {
            return "was killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
                   ::strsignal(WTERMSIG(status)) + ")";
        }
        return "exited with status " + std::to_string(WEXITSTATUS(status));
    }

    const std::vector<std::string>& command_;
    pid_t pid_ = -1;
    int toWorker_ = -1;
    int fromWorker_ = -1;
    std::string buffer_;
};

// A dead worker's pipe must not take the pool down with it: writing to it gives an error
// instead of the signal.
class IgnoreBrokenPipes {
public:
    IgnoreBrokenPipes() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ignore, &previous_);
    }
    ~IgnoreBrokenPipes() { ::sigaction(SIGPIPE, &previous_, nullptr); }

private:
    struct sigaction previous_ {};
};

} // namespace

WorkerPool::WorkerPool(std::vector<std::string> command, std::size_t workers, double jobTimeout)
    : command_(std::move(command)), workers_(std::max<std::size_t>(workers, 1)),
      jobTimeout_(jobTimeout) {}

void WorkerPool::run(const std::vector<std::string>& jobs, const Answer& onAnswer,
                     const Failure& onFailure) {
    IgnoreBrokenPipes ignore;
    std::atomic<std::size_t> next{0};
    std::mutex report;
    const auto work = [&] {
        Worker worker(command_);
        for (std::size_t job = next++; job < jobs.size(); job = next++) {
            std::string why;
            if (!worker.running()) {
                why = worker.start();
            }
            std::optional<std::string> answer;
            if (why.empty()) {
                answer = worker.ask(jobs[job], jobTimeout_, why);
            } else {
                why = "the worker could not be started: " + why;
            }
            std::lock_guard lock(report);
            if (answer) {
                onAnswer(job, *answer);
            } else {
                onFailure(job, why);
            }
        }
        worker.stop();
    };
    const std::size_t threads = std::min(workers_, std::max<std::size_t>(jobs.size(), 1));
    std::vector<std::thread> pool;
    for (std::size_t i = 0; i + 1 < threads; ++i) {
        pool.emplace_back(work);
    }
    work();
    for (auto& thread : pool) {
        thread.join();
    }
}

} // namespace vantri

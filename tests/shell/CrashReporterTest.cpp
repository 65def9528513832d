// The crash reporter as a crashing program meets it: a forked child installs it and crashes for
// real, the parent checks how the child ended and reads the report it left; then the next launch's
// announcement of it.
#include "shell/CrashReporter.h"

#include "tests/support/Sanitizers.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantri {
namespace {

namespace fs = std::filesystem;

// AddressSanitizer keeps handlers of its own for SIGSEGV, SIGBUS and SIGFPE. The reporter hands
// those signals on to it after writing its report, and it prints its own report and exits with
// status 1 instead of letting the process die of the signal.
using test::kAddressSanitizer;

bool sanitizerTakes(int sig) {
    return kAddressSanitizer && (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE);
}

constexpr const char* kVersion = "9.8.7-test";

struct ChildRun {
    pid_t pid = -1;
    int status = 0;
    long long startedAt = 0; // seconds since 1970, around the run
    long long endedAt = 0;
};

// The clock the handler reads (time() may lag it by a tick).
long long nowSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

// Forks a child that runs `prepare`, installs the reporter writing to `folder`, then `crash`es.
ChildRun crashInChild(const fs::path& folder, void (*crash)(), void (*prepare)() = nullptr) {
    ChildRun run;
    run.startedAt = nowSeconds();
    std::fflush(nullptr);
    run.pid = ::fork();
    if (run.pid == 0) {
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        if (prepare != nullptr) {
            prepare();
        }
        CrashReporter::install(folder, kVersion);
        crash();
        ::_exit(0); // survived the crash: the parent sees a clean exit
    }
    ::waitpid(run.pid, &run.status, 0);
    run.endedAt = nowSeconds();
    return run;
}

void expectDiedOf(int status, int sig) {
    if (sanitizerTakes(sig)) {
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    } else {
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), sig);
    }
}

std::vector<fs::path> reportsIn(const fs::path& folder) {
    std::vector<fs::path> reports;
    for (const auto& name : test::folderEntries(folder)) {
        if (name.starts_with("crash-")) {
            reports.push_back(folder / name);
        }
    }
    return reports;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string gmtimeText(long long seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// An address that is never mapped, and not null, which the undefined-behaviour sanitizer would
// catch before the fault.
std::uintptr_t volatile unmapped = 0x10;
void writeToUnmappedAddress() {
    *reinterpret_cast<int volatile*>(unmapped) = 1;
}
void callAbort() {
    std::abort();
}
volatile bool keepRecursing = true;
int recurse(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    return keepRecursing ? recurse(depth + 1) + frame[0] : frame[0];
}
void overflowTheStack() {
    recurse(0);
}
void trap() {
    __builtin_trap();
}
void raiseBusError() {
    // Sent rather than faulted: returning from the handler would not fault again.
    ::raise(SIGBUS);
}

TEST(CrashReporter, ACrashWritesAReportAndTheProcessStillDiesOfTheSignal) {
    struct Case {
        const char* what;
        void (*crash)();
        int signal;
        const char* name;
        const char* detail; // a line the report must hold
    };
    const Case cases[] = {
        {"write to an unmapped address", writeToUnmappedAddress, SIGSEGV, "SIGSEGV",
         "fault address: 0x10\n"},
        {"abort()", callAbort, SIGABRT, "SIGABRT", "sent by process: "},
        {"stack overflow", overflowTheStack, SIGSEGV, "SIGSEGV", "fault address: 0x"},
        {"trap instruction", trap, SIGILL, "SIGILL", "fault address: 0x"},
        {"bus error raised by the process", raiseBusError, SIGBUS, "SIGBUS", "sent by process: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::ScratchFolder state;
        const fs::path folder = state.path() / "vantri" / "crashes";
        const ChildRun run = crashInChild(folder, c.crash);
        expectDiedOf(run.status, c.signal);

        const auto reports = reportsIn(folder);
        ASSERT_EQ(reports.size(), 1u);
        const std::string report = readFile(reports[0]);
        EXPECT_TRUE(report.starts_with("Vantri crash report\n")) << report;
        EXPECT_NE(
            report.find("signal: " + std::string(c.name) + " (" + std::to_string(c.signal) + ")\n"),
            std::string::npos)
            << report;
        EXPECT_NE(report.find(std::string("version: ") + kVersion + "\n"), std::string::npos);
        EXPECT_NE(report.find(c.detail), std::string::npos) << report;

        // The time, in seconds and as UTC text, agrees with the clock and with the file name.
        std::smatch time;
        ASSERT_TRUE(std::regex_search(
            report, time, std::regex(R"(\ntime: (\S+) \((\d+) seconds since 1970\)\n)")))
            << report;
        const long long seconds = std::stoll(time[2]);
        EXPECT_GE(seconds, run.startedAt);
        EXPECT_LE(seconds, run.endedAt);
        EXPECT_EQ(time[1].str(), gmtimeText(seconds));
        std::string compact = time[1].str();
        std::erase(compact, '-');
        std::erase(compact, ':');
        EXPECT_EQ(reports[0].filename().string(),
                  "crash-" + compact + "-" + std::to_string(run.pid) + ".txt");

        // Several frames: the handler's, the signal trampoline, the crashing code and its callers.
        const auto backtrace = report.find("\nbacktrace:\n");
        ASSERT_NE(backtrace, std::string::npos) << report;
        std::istringstream frames(report.substr(backtrace + 12));
        int frameLines = 0;
        for (std::string line; std::getline(frames, line);) {
            frameLines += line.find("[0x") != std::string::npos ? 1 : 0;
        }
        EXPECT_GE(frameLines, 5) << report;
    }
}

void installRecordingHandler() {
    struct sigaction action {};
    action.sa_flags = SA_SIGINFO;
    action.sa_sigaction = [](int, siginfo_t* info, void*) {
        ::_exit(info->si_addr == reinterpret_cast<void*>(0x10) ? 42 : 43);
    };
    ::sigaction(SIGSEGV, &action, nullptr);
}
TEST(CrashReporter, TheHandlerThatWasThereBeforeGetsTheFaultWithItsAddress) {
    test::ScratchFolder state;
    const ChildRun run =
        crashInChild(state.path(), writeToUnmappedAddress, installRecordingHandler);
    ASSERT_TRUE(WIFEXITED(run.status)) << "status " << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 42) << "the earlier handler saw another address";
    const auto reports = reportsIn(state.path());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(readFile(reports[0]).find("fault address: 0x10\n"), std::string::npos);
}

TEST(CrashReporter, WithoutAWritableFolderTheProcessStillDiesOfTheSignal) {
    test::ScratchFolder state;
    const fs::path file = state.path() / "a-file";
    std::ofstream(file) << "not a folder";
    const ChildRun run = crashInChild(file / "crashes", callAbort);
    expectDiedOf(run.status, SIGABRT);
    EXPECT_EQ(test::folderEntries(state.path()), std::set<std::string>{"a-file"});
}

TEST(CrashReporter, UtcTextAgreesWithTheCLibraryAcrossCenturiesAndLeapDays) {
    for (const long long seconds : {0LL, -1LL, 951782399LL, 951782400LL, 4107542399LL, 4107542400LL,
                                    253402300799LL, -11644473600LL}) {
        EXPECT_EQ(CrashReporter::utcText(seconds).data(), gmtimeText(seconds)) << seconds;
    }
    // Every day from 1900 to 2400, at a time of day that moves through the day.
    for (long long day = -25567; day < 157054; ++day) {
        const long long seconds = day * 86400 + (day * 3607) % 86400;
        ASSERT_EQ(CrashReporter::utcText(seconds).data(), gmtimeText(seconds)) << seconds;
    }
}

// A report file as the handler names it, `minutes` minutes into 2026-12-12.
fs::path writeReport(const fs::path& folder, int minutes, bool announced) {
    char name[64];
    std::snprintf(name, sizeof name, "crash-20261212T%02d%02d00Z-%d%s", minutes / 60, minutes % 60,
                  1000 + minutes, announced ? ".seen.txt" : ".txt");
    std::ofstream(folder / name) << "Vantri crash report\n" << name << '\n';
    return folder / name;
}

TEST(CrashReporter, TheNextLaunchAnnouncesAReportOnceInOneLine) {
    test::ScratchFolder state;
    const fs::path folder = state.path() / "crashes";
    crashInChild(folder, callAbort);
    const auto reports = reportsIn(folder);
    ASSERT_EQ(reports.size(), 1u);
    const std::string content = readFile(reports[0]);

    std::ostringstream first;
    const auto announced = CrashReporter::announceWaitingReports(folder, first);
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(first.str(), "vantri: a crash report from a previous run is waiting in " +
                               announced[0].string() + ": please send it to the developers\n");
    EXPECT_EQ(readFile(announced[0]), content); // the report itself, under the name announced
    EXPECT_EQ(reportsIn(folder), announced);

    std::ostringstream second;
    EXPECT_TRUE(CrashReporter::announceWaitingReports(folder, second).empty());
    EXPECT_EQ(second.str(), "");
    EXPECT_EQ(reportsIn(folder), announced);
}

TEST(CrashReporter, SeveralWaitingReportsMakeOneLineAndOtherFilesAreLeftAlone) {
    test::ScratchFolder state;
    const fs::path& folder = state.path();
    writeReport(folder, 1, true);
    writeReport(folder, 2, false);
    writeReport(folder, 3, false);
    const fs::path newest = writeReport(folder, 4, false);
    std::ofstream(folder / "notes.txt") << "mine";
    std::ofstream(folder / "crash-core.log") << "mine";
    fs::create_directory(folder / "crash-folder.txt");

    std::ostringstream out;
    const auto announced = CrashReporter::announceWaitingReports(folder, out);
    ASSERT_EQ(announced.size(), 3u);
    EXPECT_EQ(announced.back().filename(), "crash-20261212T000400Z-1004.seen.txt");
    EXPECT_EQ(out.str(), "vantri: 3 crash reports from previous runs are waiting in " +
                             folder.string() +
                             " (the newest is crash-20261212T000400Z-1004.seen.txt): please send "
                             "them to the developers\n");
    EXPECT_EQ(test::folderEntries(folder),
              (std::set<std::string>{
                  "crash-20261212T000100Z-1001.seen.txt", "crash-20261212T000200Z-1002.seen.txt",
                  "crash-20261212T000300Z-1003.seen.txt", "crash-20261212T000400Z-1004.seen.txt",
                  "crash-core.log", "crash-folder.txt", "notes.txt"}));
    EXPECT_FALSE(fs::exists(newest));

    std::ostringstream missing;
    EXPECT_TRUE(CrashReporter::announceWaitingReports(folder / "nowhere", missing).empty());
    EXPECT_EQ(missing.str(), "");
}

TEST(CrashReporter, OnlyTheNewestAnnouncedReportsAreKept) {
    test::ScratchFolder state;
    const fs::path& folder = state.path();
    for (int minute = 1; minute <= 25; ++minute) {
        writeReport(folder, minute, true);
    }
    writeReport(folder, 30, false);
    writeReport(folder, 31, false);

    std::ostringstream out;
    EXPECT_EQ(CrashReporter::announceWaitingReports(folder, out).size(), 2u);
    const auto left = test::folderEntries(folder);
    EXPECT_EQ(left.size(), CrashReporter::kKeptReports);
    // The oldest went: 2 new ones and the newest 18 of the 25 stay.
    EXPECT_EQ(*left.begin(), "crash-20261212T000800Z-1008.seen.txt");
    EXPECT_TRUE(left.contains("crash-20261212T003100Z-1031.seen.txt"));
}

} // namespace
} // namespace vantri

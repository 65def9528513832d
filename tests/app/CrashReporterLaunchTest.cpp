// The crash reporter in the real vantri program. Nothing in the program calls it, so a crash of the
// executable that leaves a report under its --home shows that it installed itself as the program
// was loaded and followed the home; the next launches announce the report once. The program is
// held still on the settings file's lock (`defaults write` waits for it) and sent the signal there.
#include "tests/support/Sanitizers.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vantri {
namespace {

namespace fs = std::filesystem;

// AddressSanitizer keeps a SIGSEGV handler of its own; the reporter hands the signal on to it
// after writing its report, and it exits with status 1 instead of letting the process die of it.
using test::kAddressSanitizer;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether `pid` waits for a lock, as /proc/locks says ("1: -> FLOCK ADVISORY WRITE <pid> ...").
bool waitsForALock(pid_t pid) {
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, arrow, kind, mode, access, holder;
        fields >> number >> arrow >> kind >> mode >> access >> holder;
        if (arrow == "->" && holder == std::to_string(pid)) {
            return true;
        }
    }
    return false;
}

// What the program wrote on standard error, its exit status, for a run under `home` with the
// user's own state folder at `userState`.
struct CommandRun {
    int status = -1;
    std::string err;
};
CommandRun vantri(const fs::path& home, const fs::path& userState, const std::string& args) {
    const std::string command =
        "XDG_STATE_HOME='" + userState.string() + "' " + std::string(VANTRI_EXECUTABLE) + " " +
        (home.empty() ? "" : "--home '" + home.string() + "' ") + args + " 2>&1 >/dev/null";
    CommandRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    std::array<char, 4096> buffer{};
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
        run.err.append(buffer.data(), n);
    }
    run.status = ::pclose(pipe);
    return run;
}

TEST(CrashReporterLaunch, TheProgramReportsItsCrashUnderItsHomeAndTheNextLaunchSaysSoOnce) {
    for (const int sig : {SIGSEGV, SIGABRT}) {
        SCOPED_TRACE(sig);
        test::ScratchFolder home;
        test::ScratchFolder userState;
        test::ScratchFolder output;
        const fs::path settings = home.path() / ".config" / "vantri";
        fs::create_directories(settings);
        const int lock =
            ::open((settings / "defaults.json.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(lock, 0);
        ASSERT_EQ(::flock(lock, LOCK_EX), 0);

        const fs::path errFile = output.path() / "stderr.txt";
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            ::setenv("XDG_STATE_HOME", userState.path().c_str(), 1);
            const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(err, STDERR_FILENO);
            ::execl(VANTRI_EXECUTABLE, "vantri", "--home", home.path().c_str(), "defaults", "write",
                    "crash.test", "value", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_GT(pid, 0);
        int status = 0;
        bool waiting = false;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!waiting && std::chrono::steady_clock::now() < giveUp &&
               ::waitpid(pid, &status, WNOHANG) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            waiting = waitsForALock(pid);
        }
        if (!waiting) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            FAIL() << "vantri never waited for the settings lock: " << readFile(errFile);
        }
        ::kill(pid, sig);
        ::waitpid(pid, &status, 0);
        ::close(lock);
        if (kAddressSanitizer && sig == SIGSEGV) {
            EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        } else {
            ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
            EXPECT_EQ(WTERMSIG(status), sig);
        }

        // The report is under the home the command line named; the user's own folder is
        // untouched.
        const fs::path crashes = home.path() / ".local" / "state" / "vantri" / "crashes";
        const auto names = test::folderEntries(crashes);
        ASSERT_EQ(names.size(), 1u) << readFile(errFile);
        const fs::path report = crashes / *names.begin();
        EXPECT_EQ(report.filename().string().find("crash-"), 0u);
        EXPECT_TRUE(report.string().ends_with("-" + std::to_string(pid) + ".txt")) << report;
        EXPECT_TRUE(test::folderEntries(userState.path()).empty());
        const std::string text = readFile(report);
        EXPECT_NE(text.find(std::string("version: ") + VANTRI_VERSION + "\n"), std::string::npos)
            << text;
        EXPECT_NE(text.find("sent by process: " + std::to_string(::getpid()) + "\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("(main+0x"), std::string::npos) << "frames are named: " << text;
        EXPECT_NE(readFile(errFile).find("a report is in " + report.string() + "\n"),
                  std::string::npos);

        const CommandRun first = vantri(home.path(), userState.path(), "defaults read");
        EXPECT_EQ(first.status, 0);
        const fs::path announced = report.parent_path() / (report.stem().string() + ".seen.txt");
        EXPECT_EQ(first.err, "vantri: a crash report from a previous run is waiting in " +
                                 announced.string() + ": please send it to the developers\n");
        EXPECT_EQ(readFile(announced), text);
        EXPECT_EQ(vantri(home.path(), userState.path(), "defaults read").err, "");
    }
}

TEST(CrashReporterLaunch, WithoutAHomeOnTheCommandLineTheUsersStateFolderIsTheOne) {
    test::ScratchFolder userState;
    const fs::path crashes = userState.path() / "vantri" / "crashes";
    fs::create_directories(crashes);
    std::ofstream(crashes / "crash-20261212T101010Z-4242.txt") << "Vantri crash report\n";

    const CommandRun first = vantri({}, userState.path(), "--version");
    EXPECT_EQ(first.err, "vantri: a crash report from a previous run is waiting in " +
                             (crashes / "crash-20261212T101010Z-4242.seen.txt").string() +
                             ": please send it to the developers\n");
    EXPECT_EQ(vantri({}, userState.path(), "--version").err, "");
}

} // namespace
} // namespace vantri

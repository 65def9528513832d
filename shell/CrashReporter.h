// The crash reporter: when the program dies of a fatal signal it writes a short report (the
// signal, a backtrace, the version, the time) into a folder of crash reports, and the next launch
// says on standard error that one is waiting. The vantri executable installs it as it is loaded
// (CrashReporterRegistrar.cpp); nothing else in the program calls it.
//
// Reports are named crash-<UTC time>-<pid>.txt. Announcing one renames it to
// crash-<UTC time>-<pid>.seen.txt, so that each is announced once whichever launch gets to it
// first; of the announced ones, the newest kKeptReports are kept.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <ostream>
#include <span>
#include <string_view>
#include <vector>

namespace vantri {

class CrashReporter {
public:
    CrashReporter() = delete;

    // SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP and SIGSYS.
    static std::span<const int> reportedSignals();

    // $XDG_STATE_HOME/vantri/crashes, or under the home set with setHomeOverride.
    static std::filesystem::path defaultFolder();

    // Installs the handlers of the reported signals. They run on an alternate signal stack of the
    // calling thread, so that a stack overflow on that thread is reported too (other threads
    // report every other crash). Reports go to `folder`, made now when missing unless
    // `makeFolder` is false, and carry `version`. After the report, the handler that was in place
    // before takes the signal (the default one: the process dies of it, with a core dump when the
    // user allows them). A second call changes the folder and version only.
    static void install(const std::filesystem::path& folder, std::string_view version,
                        bool makeFolder = true);
    static bool isInstalled();

    // Where the next report goes; made now when missing. Safe while another thread may crash.
    static void setFolder(const std::filesystem::path& folder);
    static std::filesystem::path folder();

    // Tells `out`, in one line, of the reports in `folder` that no launch has announced yet and
    // marks them announced; older announced reports beyond kKeptReports are removed. A missing
    // folder has nothing waiting. Returns the announced reports by their new names, oldest first.
    static std::vector<std::filesystem::path>
    announceWaitingReports(const std::filesystem::path& folder, std::ostream& out);

    static constexpr std::size_t kKeptReports = 20;

    // Seconds since 1970 as UTC text, 2026-12-12T21:10:32Z, the way a report gives its time:
    // without allocating or locking, as a crash handler must.
    static std::array<char, 32> utcText(long long seconds);
};

} // namespace vantri

// Installs the crash reporter as the program is loaded, before main runs, so that it covers the
// whole run without the program calling it. Nothing refers to this file: it is linked in as an
// object file (the vantri_crash_reporter object library), which the linker keeps whole, where an
// archive member nobody refers to would be left out.
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/Paths.h"
#include "shell/CrashReporter.h"

#include <exception>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <variant>

namespace vantri {
namespace {

// Messages go out through write(): before main, this file's stream objects may not be ready yet.
void say(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

void announceWaitingReports() {
    std::ostringstream line;
    CrashReporter::announceWaitingReports(CrashReporter::folder(), line);
    say(line.str());
}

// Whether the command line moves the home (`--home DIR` or `--home=DIR`). Then the folder known
// now is not the run's: the reports waiting are looked for, and the folder made, only once the
// home has moved, so that a run under another home leaves the user's own folders alone.
bool movesHome(int argc, char** argv) {
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") {
            break;
        }
        if (argument == "--home" || argument.starts_with("--home=")) {
            return true;
        }
    }
    return false;
}

std::string bundleVersion() {
    const auto version = NSBundle::mainBundle().objectForInfoDictionaryKey(kCFBundleVersionKey);
    const auto* text = version ? std::get_if<std::string>(&*version) : nullptr;
    return text ? *text : "(unknown version)";
}

void installAtLoad(int argc, char** argv, char** /*environment*/) {
    try {
        const bool homeMoves = movesHome(argc, argv);
        CrashReporter::install(CrashReporter::defaultFolder(), bundleVersion(), !homeMoves);
        addHomeOverrideObserver([] {
            CrashReporter::setFolder(CrashReporter::defaultFolder());
            announceWaitingReports();
        });
        if (!homeMoves) {
            announceWaitingReports();
        }
    } catch (const std::exception& e) {
        say(std::string("vantri: crash reports are off for this run: ") + e.what() + "\n");
    }
}

// glibc calls the functions listed in .init_array with the program's arguments, which the
// constructor of a static object would not see.
[[gnu::used, gnu::section(".init_array")]] void (*registrar)(int, char**, char**) = installAtLoad;

} // namespace
} // namespace vantri

// The vantri program: the measuring app's entry point and its small command-line tools.
#include "app/AccuracyCommand.h"
#include "app/DefaultsCommand.h"
#include "app/PrivacyCommand.h"
#include "app/RunCommand.h"
#include "app/WindowRun.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/Paths.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <string>

int main(int argc, char** argv) {
    using namespace vantri;

    CLI::App app{"Vantri: an augmented-reality tape measure", "vantri"};
    app.set_version_flag("--version", [] {
        const auto version = NSBundle::mainBundle().objectForInfoDictionaryKey(kCFBundleVersionKey);
        const auto* text = version ? std::get_if<std::string>(&*version) : nullptr;
        return std::string("vantri ") + (text ? *text : "(unknown version)");
    });
    std::string home;
    app.add_option("--home", home,
                   "Keep settings, logs and pictures under this folder instead of the user's")
        ->check(CLI::ExistingDirectory);
    app.parse_complete_callback([&home] {
        if (!home.empty()) {
            setHomeOverride(home);
        }
    });

    // Without a command the app opens in its window; these shape it.
    WindowRunOptions window;
    addWindowOptions(app, window);

    addDefaultsCommand(app);
    addPrivacyCommand(app);
    addRunCommand(app);
    addRecordCommand(app);
    addReplayCommand(app);
    addAccuracyCommand(app);

    try {
        app.parse(argc, argv);
    } catch (const CLI::RuntimeError& e) {
        return e.get_exit_code(); // the command has already said what went wrong
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }
    if (app.get_subcommands().empty()) {
        return runWindow(window, std::cout, std::cerr);
    }
    return 0;
}

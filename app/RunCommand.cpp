#include "app/RunCommand.h"

#include "app/ScriptRunner.h"
#include "platform/foundation/NSBundle.h"

#include <unistd.h>

#include <iostream>
#include <memory>
#include <string>

namespace vantri {

void addRunCommand(CLI::App& app) {
    struct Options {
        bool headless = false;
        std::string script;
        std::string out;
        std::string world;
        std::optional<std::uint64_t> seed;
    };
    auto options = std::make_shared<Options>();
    CLI::App* run = app.add_subcommand("run", "Run the measuring app");
    run->add_flag("--headless", options->headless,
                  "Without a window: from a script, in a simulated room");
    run->add_option("--script", options->script, "The script to run (with --headless)");
    run->add_option("--out", options->out,
                    "Where the transcript, the pictures and the contact sheet go (with "
                    "--headless; made when missing)");
    run->add_option("--world", options->world,
                    "The room to run in, instead of the one the script names");
    run->add_option("--seed", options->seed, "The tracker's seed, instead of the script's");
    run->final_callback([options] {
        if (!options->headless) {
            std::cerr << "vantri run: the desktop window is not available in this build; run "
                         "a script headless: vantri run --headless --script FILE --out DIR\n";
            throw CLI::RuntimeError(2);
        }
        if (options->script.empty() || options->out.empty()) {
            std::cerr << "vantri run --headless: needs --script FILE and --out DIR\n";
            throw CLI::RuntimeError(2);
        }
        // Without its images, texts and rooms the app would run and show nothing right.
        if (const std::string error = NSBundle::mainBundleError(); !error.empty()) {
            std::cerr << "vantri run: " << error << '\n';
            throw CLI::RuntimeError(2);
        }
        ScriptRunOptions run;
        run.script = options->script;
        run.out = options->out;
        if (!options->world.empty()) {
            run.world = options->world;
        }
        run.seed = options->seed;
        run.progress = ::isatty(STDERR_FILENO) ? &std::cerr : nullptr;
        run.report = &std::cout;
        run.errors = &std::cerr;
        const int status = runScript(run).status;
        if (status != 0) {
            throw CLI::RuntimeError(status);
        }
    });
}

} // namespace vantri

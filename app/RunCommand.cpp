#include "app/RunCommand.h"

#include "app/ScriptRunner.h"
#include "app/WindowRun.h"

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
        WindowRunOptions window;
    };
    auto options = std::make_shared<Options>();
    CLI::App* run = app.add_subcommand(
        "run", "Run the measuring app: in a window, or from a script with --headless");
    run->add_flag("--headless", options->headless,
                  "Without a window: from a script, in a simulated room");
    run->add_option("--script", options->script, "The script to run (with --headless)");
    run->add_option("--out", options->out,
                    "Where the transcript, the pictures and the contact sheet go (with "
                    "--headless; made when missing)");
    addWindowOptions(*run, options->window);
    run->final_callback([options, run] {
        if (!options->headless) {
            if (!options->script.empty() || !options->out.empty()) {
                std::cerr << "vantri run: --script and --out run a script without a window: "
                             "add --headless\n";
                throw CLI::RuntimeError(2);
            }
            const int status = runWindow(options->window, std::cout, std::cerr);
            if (status != 0) {
                throw CLI::RuntimeError(status);
            }
            return;
        }
        if (options->window.anyGiven(*run)) {
            std::cerr << "vantri run --headless: --screen, --zoom and --report-frames are for the "
                         "window; a script's room sets its screen\n";
            throw CLI::RuntimeError(2);
        }
        if (options->script.empty() || options->out.empty()) {
            std::cerr << "vantri run --headless: needs --script FILE and --out DIR\n";
            throw CLI::RuntimeError(2);
        }
        ScriptRunOptions script;
        script.script = options->script;
        script.out = options->out;
        if (!options->window.world.empty()) {
            script.world = options->window.world;
        }
        script.seed = options->window.seed;
        script.progress = ::isatty(STDERR_FILENO) ? &std::cerr : nullptr;
        script.report = &std::cout;
        script.errors = &std::cerr;
        const int status = runScript(script).status;
        if (status != 0) {
            throw CLI::RuntimeError(status);
        }
    });
}

} // namespace vantri

#include "app/RunCommand.h"

#include "app/ScriptRunner.h"
#include "platform/foundation/JsonFields.h"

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
        std::optional<std::string> profile;
        std::optional<std::string> noiseOnly;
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
    run->add_option("--profile", options->profile,
                    "The tracker's noise profile (" + trackingProfileNamesText() +
                        "), instead of the script's or the world's");
    run->add_option("--noise-only", options->noiseOnly,
                    "Of the profile's noise, only this source (" + noiseSourceNamesText() + ")");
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
        if (options->profile && !trackingProfile(*options->profile)) {
            std::cerr << "vantri run: --profile: there is no tracking profile "
                      << shortQuoted(*options->profile) << "; the profiles are "
                      << trackingProfileNamesText() << '\n';
            throw CLI::RuntimeError(2);
        }
        std::optional<SimNoiseSource> noiseOnly;
        if (options->noiseOnly) {
            noiseOnly = noiseSourceNamed(*options->noiseOnly);
            if (!noiseOnly) {
                std::cerr << "vantri run: --noise-only: there is no noise source "
                          << shortQuoted(*options->noiseOnly) << "; the sources are "
                          << noiseSourceNamesText() << '\n';
                throw CLI::RuntimeError(2);
            }
        }
        ScriptRunOptions run;
        run.script = options->script;
        run.out = options->out;
        if (!options->world.empty()) {
            run.world = options->world;
        }
        run.seed = options->seed;
        run.profile = options->profile;
        run.onlyNoiseSource = noiseOnly;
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

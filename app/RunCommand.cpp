#include "app/RunCommand.h"

#include "app/NoiseOptions.h"
#include "app/ScriptRunner.h"
#include "app/WindowRun.h"
#include "platform/foundation/NSBundle.h"

#include <unistd.h>

#include <iostream>
#include <memory>
#include <string>

namespace vantri {

namespace {

// Puts the command line's noise choice into `run`, or says what is wrong and ends with status 2.
void applyNoise(const NoiseOptions& noise, ScriptRunOptions& run, std::string_view command) {
    const auto resolved = noise.resolve(command, std::cerr);
    if (!resolved) {
        throw CLI::RuntimeError(2);
    }
    run.profile = noise.profile;
    run.onlyNoiseSource = resolved->onlySource;
}

} // namespace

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
            std::cerr << "vantri run --headless: --screen, --zoom, --camera-resolution and "
                         "--report-frames are for the window; a script's room sets its screen\n";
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
        ScriptRunOptions script;
        script.script = options->script;
        script.out = options->out;
        if (!options->window.world.empty()) {
            script.world = options->window.world;
        }
        script.seed = options->window.seed;
        if (!options->window.record.empty()) {
            script.record = options->window.record;
        }
        applyNoise(options->window.noise, script, "run");
        script.progress = ::isatty(STDERR_FILENO) ? &std::cerr : nullptr;
        script.report = &std::cout;
        script.errors = &std::cerr;
        const int status = runScript(script).status;
        if (status != 0) {
            throw CLI::RuntimeError(status);
        }
    });
}

void addRecordCommand(CLI::App& app) {
    struct Options {
        std::string script;
        std::string session;
        std::string out;
        std::string world;
        std::optional<std::uint64_t> seed;
        NoiseOptions noise;
    };
    auto options = std::make_shared<Options>();
    CLI::App* record = app.add_subcommand(
        "record", "Run the app headless from a script and record the session it tracks, with "
                  "every touch, for vantri replay");
    record->add_option("--script", options->script, "The script to run");
    record->add_option("--session", options->session,
                       "The session file to write (kept as FILE.partial until the run ends)");
    record->add_option("--out", options->out,
                       "Where the transcript, the pictures and the contact sheet go (made when "
                       "missing)");
    record->add_option("--world", options->world,
                       "The room to run in, instead of the one the script names");
    record->add_option("--seed", options->seed, "The tracker's seed, instead of the script's");
    options->noise.addTo(*record);
    record->final_callback([options] {
        if (options->script.empty() || options->session.empty() || options->out.empty()) {
            std::cerr << "vantri record: needs --script FILE, --session FILE and --out DIR\n";
            throw CLI::RuntimeError(2);
        }
        ScriptRunOptions run;
        run.script = options->script;
        run.out = options->out;
        run.record = options->session;
        if (!options->world.empty()) {
            run.world = options->world;
        }
        run.seed = options->seed;
        applyNoise(options->noise, run, "record");
        run.progress = ::isatty(STDERR_FILENO) ? &std::cerr : nullptr;
        run.report = &std::cout;
        run.errors = &std::cerr;
        const int status = runScript(run).status;
        if (status != 0) {
            throw CLI::RuntimeError(status);
        }
    });
}

void addReplayCommand(CLI::App& app) {
    struct Options {
        std::string session;
        std::string out;
        std::string world;
        std::string record;
    };
    auto options = std::make_shared<Options>();
    CLI::App* replay = app.add_subcommand(
        "replay", "Run the app headless on a recorded session: its frames and touches at their "
                  "recorded times");
    replay->add_option("session", options->session, "The session file to play");
    replay->add_option("--out", options->out,
                       "Where the transcript goes (and photos the app saves; made when missing)");
    replay->add_option("--world", options->world,
                       "The room to show and judge the measurements in, instead of the one the "
                       "session names");
    replay->add_option("--record", options->record,
                       "Record the replayed session again into this file");
    replay->final_callback([options] {
        if (options->session.empty() || options->out.empty()) {
            std::cerr << "vantri replay: needs a session FILE and --out DIR\n";
            throw CLI::RuntimeError(2);
        }
        ReplayRunOptions run;
        run.session = options->session;
        run.out = options->out;
        if (!options->world.empty()) {
            run.world = options->world;
        }
        if (!options->record.empty()) {
            run.record = options->record;
        }
        run.progress = ::isatty(STDERR_FILENO) ? &std::cerr : nullptr;
        run.report = &std::cout;
        run.errors = &std::cerr;
        const int status = replaySession(run).status;
        if (status != 0) {
            throw CLI::RuntimeError(status);
        }
    });
}

} // namespace vantri

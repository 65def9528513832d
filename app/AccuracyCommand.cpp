#include "app/AccuracyCommand.h"

#include "app/AccuracyReport.h"
#include "app/AccuracyRun.h"
#include "app/WorkerPool.h"
#include "backends/sim/SimTrackingProfiles.h"
#include "backends/sim/SimWorldFile.h"
#include "platform/foundation/JsonFields.h"
#include "platform/foundation/Paths.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

namespace vantri {

namespace {

// What `--quick` runs: two rooms (one with planes to find, one with bare walls), the profiles
// with goals and the ideal one, two seeds and the two distances the phones were measured from.
const std::vector<std::string> kQuickRooms{"living-room", "office"};
const std::vector<std::string> kQuickProfiles{"ideal", "depth-phone", "camera-phone"};
constexpr std::size_t kQuickSeeds = 2;
const std::vector<double> kQuickDistances{1.0, 2.0};
const std::vector<double> kDistances{0.5, 1.0, 2.0, 4.0};
constexpr std::size_t kSeeds = 20;

std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> items;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        item.erase(0, item.find_first_not_of(" \t"));
        item.erase(item.find_last_not_of(" \t") + 1);
        if (!item.empty()) {
            items.push_back(item);
        }
    }
    return items;
}

std::string metres(double d) {
    std::ostringstream out;
    out << d;
    return out.str();
}

std::string duration(double seconds) {
    if (!std::isfinite(seconds)) {
        return "?";
    }
    const long s = std::lround(seconds);
    return s >= 60 ? std::to_string(s / 60) + "m" + std::to_string(s % 60) + "s"
                   : std::to_string(s) + "s";
}

// Runs done, the rate and the time left: a bar redrawn in place on a terminal, otherwise a line
// now and then.
class Progress {
public:
    Progress(std::ostream& out, bool terminal, std::size_t total)
        : out_(out), terminal_(terminal), total_(total), start_(Clock::now()), last_(start_) {}

    void update(std::size_t done, std::size_t failed) {
        const auto now = Clock::now();
        const double elapsed = std::chrono::duration<double>(now - start_).count();
        const double since = std::chrono::duration<double>(now - last_).count();
        const bool finished = done >= total_;
        if (!finished && since < (terminal_ ? 0.2 : 10.0)) {
            return;
        }
        last_ = now;
        const double perMinute = elapsed > 0 ? static_cast<double>(done) * 60.0 / elapsed : 0.0;
        const double left =
            done > 0 ? elapsed / static_cast<double>(done) * static_cast<double>(total_ - done)
                     : NAN;
        std::ostringstream line;
        if (terminal_) {
            constexpr std::size_t kWidth = 30;
            const std::size_t filled = total_ ? kWidth * done / total_ : kWidth;
            line << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, '.') << "] ";
        }
        line << done << "/" << total_ << " sessions";
        if (failed > 0) {
            line << " (" << failed << " failed)";
        }
        char rate[32];
        std::snprintf(rate, sizeof rate, "%.1f", perMinute);
        line << ", " << rate << " per minute, "
             << (finished ? "done in " + duration(elapsed) : "about " + duration(left) + " left");
        out_ << line.str() << (terminal_ ? (finished ? "\n" : "   ") : "\n") << std::flush;
    }

private:
    using Clock = std::chrono::steady_clock;
    std::ostream& out_;
    bool terminal_;
    std::size_t total_;
    Clock::time_point start_, last_;
};

struct Options {
    std::string rooms, profiles, distances, out = "accuracy-report";
    std::optional<std::size_t> seeds, jobs;
    bool quick = false, isolateNoise = false;
};

// The application time a script takes, a little over: what a worker needs at least.
double plannedSeconds(const Script& script) {
    double seconds = 0;
    for (const auto& step : script.steps) {
        if (const auto* wait = std::get_if<WaitStep>(&step)) {
            seconds += wait->seconds;
        } else if (const auto* aim = std::get_if<AimStep>(&step)) {
            seconds += aim->seconds;
        } else {
            seconds += 0.2;
        }
    }
    return seconds;
}

int runAccuracy(const Options& options) {
    // What to run, checked in full before anything starts.
    const std::vector<std::string> known = builtInSimWorldNames();
    std::vector<std::string> rooms =
        options.rooms.empty() ? (options.quick ? kQuickRooms : known) : splitList(options.rooms);
    for (const auto& room : rooms) {
        if (std::find(known.begin(), known.end(), room) == known.end()) {
            std::cerr << "vantri accuracy: no built-in room is called \"" << room
                      << "\"; the rooms are " << listedText(known, "and") << "\n";
            return 2;
        }
    }
    std::vector<std::string> profiles;
    if (options.profiles.empty()) {
        if (options.quick) {
            profiles = kQuickProfiles;
        } else {
            for (const auto name : trackingProfileNames()) {
                profiles.emplace_back(name);
            }
        }
    } else {
        profiles = splitList(options.profiles);
    }
    if (options.isolateNoise &&
        std::find(profiles.begin(), profiles.end(), "ideal") == profiles.end()) {
        // What each noise source costs is told against the app's own error, which only the
        // ideal profile shows.
        profiles.insert(profiles.begin(), "ideal");
        std::cerr << "vantri accuracy: --isolate-noise runs the ideal profile too, as the "
                     "baseline\n";
    }
    for (const auto& profile : profiles) {
        if (!trackingProfile(profile)) {
            std::cerr << "vantri accuracy: no tracking profile is called \"" << profile
                      << "\"; the profiles are " << trackingProfileNamesText() << "\n";
            return 2;
        }
    }
    std::vector<double> distances = options.quick ? kQuickDistances : kDistances;
    if (!options.distances.empty()) {
        distances.clear();
        for (const auto& item : splitList(options.distances)) {
            char* end = nullptr;
            const double d = std::strtod(item.c_str(), &end);
            if (end == item.c_str() || *end != '\0' || !(d >= 0.1 && d <= 20.0)) {
                std::cerr << "vantri accuracy: --distances: \"" << item
                          << "\" is not a distance from 0.1 to 20 m\n";
                return 2;
            }
            distances.push_back(d);
        }
    }
    const std::size_t seeds = options.seeds.value_or(options.quick ? kQuickSeeds : kSeeds);
    const std::size_t jobs =
        options.jobs.value_or(std::max(1u, std::thread::hardware_concurrency()));
    if (rooms.empty() || profiles.empty() || distances.empty() || seeds == 0 || jobs == 0) {
        std::cerr << "vantri accuracy: nothing to run: give at least one room, profile, "
                     "distance, seed and job\n";
        return 2;
    }

    // The report's folder before the runs, so that hours of runs never end in nowhere to write.
    {
        std::error_code made;
        std::filesystem::create_directories(options.out, made);
        if (made || !std::filesystem::is_directory(options.out)) {
            std::cerr << "vantri accuracy: " << options.out << ": the report folder cannot be made"
                      << (made ? ": " + made.message() : std::string()) << "\n";
            return 2;
        }
    }

    // Every room's plan at every distance, to know its cases and what it skips.
    AccuracyResults results;
    results.rooms = rooms;
    results.profiles = profiles;
    results.distances = distances;
    results.seeds = seeds;
    results.isolateNoise = options.isolateNoise;
    results.quick = options.quick;
    results.jobs = jobs;
    std::map<std::pair<std::string, double>, AccuracyPlan> plans;
    double longest = 0;
    for (const auto& room : rooms) {
        const auto path = defaultSimWorldPath().parent_path() / (room + ".json");
        SimWorldLoad load = loadSimWorld(path);
        if (!load.world) {
            std::cerr << "vantri accuracy: " << load.error << "\n";
            return 2;
        }
        for (const double d : distances) {
            AccuracyPlan plan = planAccuracyRun(*load.world, path.string(), d);
            for (const auto& s : plan.skipped) {
                results.skipped.push_back({room, d, s.what, s.why});
            }
            for (const auto& c : plan.cases) {
                longest = std::max(longest, plannedSeconds(c.script));
            }
            plans.emplace(std::make_pair(room, d), std::move(plan));
        }
    }

    struct Run {
        AccuracyJob job;
        std::string name;
    };
    std::vector<Run> runs;
    for (const auto& room : rooms) {
        for (const auto& profile : profiles) {
            std::vector<std::string> noises{""};
            if (options.isolateNoise && profile != "ideal") {
                for (const auto source : allNoiseSources()) {
                    noises.emplace_back(noiseSourceName(source));
                }
            }
            for (const auto& noise : noises) {
                for (std::size_t seed = 1; seed <= seeds; ++seed) {
                    for (const double d : distances) {
                        const AccuracyPlan& plan = plans.at({room, d});
                        for (std::size_t i = 0; i < plan.cases.size(); ++i) {
                            AccuracyJob job{room,    plan.cases[i].script.world.value_or(""),
                                            profile, noise,
                                            seed,    d,
                                            i};
                            std::string name = room + ": " + plan.cases[i].what + ", " + profile +
                                               (noise.empty() ? "" : " (" + noise + " only)") +
                                               ", seed " + std::to_string(seed) + ", " + metres(d) +
                                               " m";
                            runs.push_back({std::move(job), std::move(name)});
                        }
                    }
                }
            }
        }
    }
    results.runs = runs.size();

    // The workers keep their settings in a scratch folder of their own, never the user's.
    std::string scratch =
        (std::filesystem::temp_directory_path() / "vantri-accuracy-XXXXXX").string();
    if (::mkdtemp(scratch.data()) == nullptr) {
        std::cerr << "vantri accuracy: no scratch folder for the workers: " << std::strerror(errno)
                  << "\n";
        return 1;
    }
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    WorkerPool pool(
        {ec ? std::string("vantri") : self.string(), "accuracy-worker", "--scratch", scratch}, jobs,
        120.0 + 2.0 * longest);
    std::vector<std::string> lines;
    for (const auto& run : runs) {
        lines.push_back(accuracyJobLine(run.job));
    }

    Progress progress(std::cerr, ::isatty(STDERR_FILENO) != 0, runs.size());
    std::size_t done = 0;
    std::vector<std::optional<AccuracyRecord>> answered(runs.size());
    const auto start = std::chrono::steady_clock::now();
    pool.run(
        lines,
        [&](std::size_t index, const std::string& line) {
            ++done;
            const Run& run = runs[index];
            std::string error;
            const auto answer = parseAccuracyAnswer(line, &error);
            const AccuracyCase& c =
                plans.at({run.job.room, run.job.distance}).cases.at(run.job.caseIndex);
            if (!answer || !answer->error.empty()) {
                results.failures.push_back({run.name, !answer ? error : answer->error});
            } else {
                ++results.runsFinished;
                results.sessionSeconds += answer->sessionSeconds;
                answered[index] = AccuracyRecord{run.job.room,
                                                 run.job.profile,
                                                 run.job.onlyNoise,
                                                 run.job.seed,
                                                 run.job.distance,
                                                 c.what,
                                                 c.kind,
                                                 c.truth,
                                                 answer->result.value,
                                                 answer->result.hitKind};
            }
            progress.update(done, results.failures.size());
        },
        [&](std::size_t index, const std::string& why) {
            ++done;
            results.failures.push_back({runs[index].name, why});
            progress.update(done, results.failures.size());
        });
    results.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::filesystem::remove_all(scratch, ec);

    // Answers come in the order the workers finish; the report lists them in the order asked.
    for (auto& record : answered) {
        if (record) {
            results.records.push_back(std::move(*record));
        }
    }
    std::sort(results.failures.begin(), results.failures.end(),
              [](const auto& a, const auto& b) { return a.run < b.run; });

    const std::string written = writeAccuracyReport(results, options.out);
    if (!written.empty()) {
        std::cerr << "vantri accuracy: " << written << "\n";
        return 1;
    }
    for (const auto& f : results.failures) {
        std::cerr << "vantri accuracy: " << f.run << ": " << f.why << "\n";
    }
    char figures[160];
    std::snprintf(figures, sizeof figures, "%.1f sessions per minute, %.1fx real time per worker",
                  results.sessionsPerMinute(), results.realTimeFactor());
    std::cout << "Accuracy report: " << (std::filesystem::path(options.out) / "report.md").string()
              << " (" << results.runsFinished << " of " << results.runs << " sessions, "
              << results.failures.size() << " failed; " << figures << ")\n";
    return results.failures.empty() ? 0 : 1;
}

// The worker: jobs on standard input, answers on standard output. The app prints to standard
// output now and then, so the answers keep the real one to themselves and everything else goes
// to standard error.
int runWorker(const std::string& scratch) {
    std::string home = (std::filesystem::path(scratch) / "worker-XXXXXX").string();
    if (scratch.empty() || ::mkdtemp(home.data()) == nullptr) {
        std::cerr << "vantri accuracy-worker: needs --scratch with a folder it can write to\n";
        return 2;
    }
    setHomeOverride(home);
    std::fflush(stdout);
    const int answers = ::dup(STDOUT_FILENO);
    FILE* out = answers >= 0 ? ::fdopen(answers, "w") : nullptr;
    if (out == nullptr || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        std::cerr << "vantri accuracy-worker: cannot set up its output\n";
        return 2;
    }
    runAccuracyWorker(std::cin, [out](const std::string& line) {
        std::fputs(line.c_str(), out);
        std::fputc('\n', out);
        std::fflush(out);
    });
    std::fclose(out);
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return 0;
}

} // namespace

void addAccuracyCommand(CLI::App& app) {
    auto options = std::make_shared<Options>();
    CLI::App* accuracy = app.add_subcommand(
        "accuracy", "Measure the built-in rooms headless, many times over, and report how far "
                    "the app measures from the truth");
    accuracy->add_option("--rooms", options->rooms,
                         "Rooms to run, separated by commas (default: every built-in room)");
    accuracy->add_option("--profiles", options->profiles,
                         "Tracking profiles, separated by commas (default: all of them)");
    accuracy->add_option("--seeds", options->seeds, "Seeds for each case (default: 20)")
        ->check(CLI::PositiveNumber);
    accuracy->add_option("--distances", options->distances,
                         "Distances from the camera in metres, separated by commas (default: "
                         "0.5,1,2,4)");
    accuracy->add_option("--jobs", options->jobs, "Worker processes (default: one per core)")
        ->check(CLI::PositiveNumber);
    accuracy->add_flag("--quick", options->quick,
                       "A first look in under a minute: two rooms, three profiles, two seeds, "
                       "1 and 2 m");
    accuracy->add_option("--out", options->out,
                         "Where the report goes (default: accuracy-report; made when missing)");
    accuracy->add_flag("--isolate-noise", options->isolateNoise,
                       "Also run every profile with each of its noise sources alone");
    accuracy->final_callback([options] {
        const int status = runAccuracy(*options);
        if (status != 0) {
            throw CLI::RuntimeError(status);
        }
    });

    auto scratch = std::make_shared<std::string>();
    CLI::App* worker = app.add_subcommand("accuracy-worker", "");
    worker->group(""); // started by `accuracy`, not by people
    worker->add_option("--scratch", *scratch, "Where the worker keeps its settings");
    worker->final_callback([scratch] {
        const int status = runWorker(*scratch);
        if (status != 0) {
            throw CLI::RuntimeError(status);
        }
    });
}

} // namespace vantri

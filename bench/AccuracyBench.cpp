// One accuracy session as a worker runs it: the app launched headless in the living room, one
// length measured from 1 m with a profile's noise, no pictures. Reports sessions a second and
// the real-time factor (simulated seconds per wall second) for one worker.
#include "app/AccuracyPlan.h"
#include "app/ScriptRunner.h"
#include "backends/sim/SimWorldFile.h"
#include "platform/foundation/Paths.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace vantri {
namespace {

void BM_AccuracySession(benchmark::State& state, const char* profile) {
    // Settings and logs go to a scratch home, never the user's.
    std::string home = (std::filesystem::temp_directory_path() / "vantri-bench-XXXXXX").string();
    if (::mkdtemp(home.data()) == nullptr) {
        throw std::runtime_error("no scratch home");
    }
    setHomeOverride(home);
    const auto path = defaultSimWorldPath();
    SimWorldLoad load = loadSimWorld(path);
    if (!load.world) {
        throw std::runtime_error(load.error);
    }
    const AccuracyPlan plan = planAccuracyRun(*load.world, path.string(), 1.0);
    const auto table = std::find_if(plan.cases.begin(), plan.cases.end(), [](const auto& c) {
        return c.what == "table.top corner0 to corner1";
    });
    if (table == plan.cases.end()) {
        throw std::runtime_error("the living room's table is not in the plan");
    }
    ScriptRunOptions options;
    options.world = path;
    options.profile = profile;
    double simulated = 0;
    std::uint64_t seed = 1;
    for (auto _ : state) {
        options.seed = seed++;
        const ScriptRunResult result = runScript(table->script, options);
        if (result.status != 0 || result.measurements.empty()) {
            state.SkipWithError("the session did not measure");
            break;
        }
        simulated += result.sessionSeconds;
    }
    state.counters["sessions_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["realtime_factor"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
}
BENCHMARK_CAPTURE(BM_AccuracySession, ideal, "ideal")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AccuracySession, camera_phone, "camera-phone")->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vantri

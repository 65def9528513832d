// Per-frame cost of simulated world tracking in the built-in living room: the tracker's whole
// work for one frame (probes, tracking state, plane growth, feature points, pose jitter) at the
// usual feature point budgets, with the camera moving along the room's path.
#include "backends/sim/SimTrackingSource.h"
#include "backends/sim/SimWorldFile.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>

namespace vantri {
namespace {

const SimWorld& livingRoom() {
    static const SimWorldLoad load = loadSimWorld(defaultSimWorldPath());
    if (!load.world) {
        std::cerr << load.error << "\n";
        std::abort();
    }
    return *load.world;
}

void BM_SimFrame(benchmark::State& state) {
    SimWorld world = livingRoom();
    world.tracking.featurePoints = static_cast<int>(state.range(0));
    SimTrackingSource source(world);
    ARWorldTrackingConfiguration configuration;
    configuration.setPlaneDetection(ARPlaneDetection::horizontal);
    source.run(configuration, ARSessionRunOptionResetTracking);
    double t = 0.0;
    // Past initialising, so planes are being tracked as in a measuring session.
    for (int i = 0; i < 60; ++i) {
        source.nextFrame(t += 1.0 / 60.0);
    }
    std::size_t points = 0;
    for (auto _ : state) {
        TrackingResult result = source.nextFrame(t += 1.0 / 60.0);
        points += result.frame->rawFeaturePoints()->count();
        benchmark::DoNotOptimize(result);
    }
    state.counters["points"] =
        benchmark::Counter(static_cast<double>(points) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SimFrame)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vantri

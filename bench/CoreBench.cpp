// Formatting runs for every label on every frame; the polygon area runs on every frame of an
// area measurement, so it must stay cheap and grow linearly with the corners.
#include "core/MeasurementUnit.h"
#include "core/PlaneDetector.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace vantri {
namespace {

void BM_formattedString(benchmark::State& state) {
    const MeasurementUnit values[] = {
        {0.0123f, false}, {0.456f, false}, {3.21f, false}, {12.5f, true}};
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& v = values[i++ % 4];
        benchmark::DoNotOptimize(v.formattedString(Unit::Case(i % 4)));
    }
}
BENCHMARK(BM_formattedString);

// A slightly noisy polygon on a tilted plane, corners on an ellipse in the user's order.
std::vector<SCNVector3> polygon(int corners) {
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0.0f, 0.002f);
    std::vector<SCNVector3> points;
    for (int i = 0; i < corners; ++i) {
        const float angle = 2.0f * 3.1415925f * static_cast<float>(i) / static_cast<float>(corners);
        const float x = 1.2f * std::cos(angle);
        const float z = 0.8f * std::sin(angle);
        points.push_back({x, 0.75f + 0.1f * x + noise(rng), z});
    }
    return points;
}

void BM_polygonArea(benchmark::State& state) {
    const auto corners = polygon(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(polygonArea(corners));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_polygonArea)->Arg(4)->Arg(10)->Arg(100)->Arg(1000)->Complexity(benchmark::oN);

} // namespace
} // namespace vantri

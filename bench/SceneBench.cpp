// Per-frame costs of the scene objects: stretching a length, stretching an area of growing
// size, and moving the focus square.
#include "bench/BenchCamera.h"
#include "platform/ar/ARSCNView.h"
#include "platform/foundation/MainQueue.h"
#include "scene/FocusSquare.h"
#include "scene/LineNode.h"
#include "scene/LineSetNode.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace vantri {
namespace {

using bench::deskCamera;

// A hand that is not quite still: positions that wander by a few centimetres.
SCNVector3 aim(int i) {
    return {0.3f + 0.002f * static_cast<float>(i % 11), 0.75f,
            -0.4f - 0.003f * static_cast<float>(i % 7)};
}

struct Stage {
    Stage() {
        MainQueue::main().setClock(clock);
        MainQueue::main().runUntilIdle();
    }
    ~Stage() {
        clock->advance(1.0e6);
        MainQueue::main().runUntilIdle();
    }
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(0.0);
    std::shared_ptr<ARSCNView> view = std::make_shared<ARSCNView>(CGRectMake(0, 0, 375, 812));
    std::optional<ARCamera> camera = deskCamera();
};

void BM_LineNodeUpdatePosition(benchmark::State& state) {
    Stage stage;
    LineNode line(stage.view, {0, 0.75f, 0}, UIColor::greenColor(), UIColor::redColor());
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(line.updatePosition(aim(i++), stage.camera, Unit::centimeter));
    }
}
BENCHMARK(BM_LineNodeUpdatePosition)->Unit(benchmark::kMicrosecond);

void BM_LineSetNodeUpdatePosition(benchmark::State& state) {
    Stage stage;
    const int corners = static_cast<int>(state.range(0));
    // Corners on a circle of 1 m, the last one still being aimed at.
    LineSetNode area(stage.view, {1.0f, 0.75f, 0});
    for (int k = 1; k < corners; ++k) {
        const float a = 6.2831853f * static_cast<float>(k) / static_cast<float>(corners);
        area.updatePosition({std::cos(a), 0.75f, -std::sin(a)}, stage.camera, Unit::centimeter);
        area.addLine();
    }
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(area.updatePosition(aim(i++), stage.camera, Unit::centimeter));
    }
    state.counters["edges"] = static_cast<double>(area.lines().size());
}
BENCHMARK(BM_LineSetNodeUpdatePosition)
    ->ArgName("corners")
    ->Arg(3)
    ->Arg(20)
    ->Arg(100)
    ->Unit(benchmark::kMicrosecond);

void BM_FocusSquareUpdate(benchmark::State& state) {
    Stage stage;
    auto square = std::make_shared<FocusSquare>();
    stage.view->scene()->rootNode()->addChildNode(square);
    const bool onPlane = state.range(0) != 0;
    const auto anchor = onPlane ? std::make_shared<const ARPlaneAnchor>(
                                      1, SCNMatrix4Identity, SCNVector3{}, SCNVector3{2, 0, 2})
                                : nullptr;
    int i = 0;
    for (auto _ : state) {
        square->update(aim(i++), anchor, stage.camera);
    }
}
BENCHMARK(BM_FocusSquareUpdate)->ArgName("plane")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace vantri

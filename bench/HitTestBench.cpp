// Per-frame costs of finding the surface under a screen point: the feature cone test over
// clouds of growing size, and the whole query with and without a detected plane under it.
#include "bench/BenchCamera.h"
#include "hittest/FeatureHitTest.h"
#include "hittest/WorldPosition.h"
#include "platform/ar/ARSCNView.h"
#include "platform/ar/TrackingSource.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace vantri {
namespace {

constexpr CGPoint kCentre{187.5, 406.0};

// Feature points as a tracker reports them: spread over the view, 0.3 to 4 m away, a few of
// them close to the centre ray.
std::vector<SCNVector3> cloudInView(const ARCamera& camera, int count) {
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> x(0.0f, 375.0f);
    std::uniform_real_distribution<float> y(0.0f, 812.0f);
    std::uniform_real_distribution<float> depth(0.3f, 4.0f);
    std::vector<SCNVector3> points;
    points.reserve(static_cast<std::size_t>(count));
    const SCNVector3 eye = camera.position();
    for (int i = 0; i < count; ++i) {
        const SCNVector3 d = camera.rayDirection({x(rng), y(rng)}, camera.viewportSize());
        points.push_back(eye + d * depth(rng));
    }
    return points;
}

using bench::deskCamera;

// Hands out one fixed frame.
class FixedSource final : public TrackingSource {
public:
    explicit FixedSource(ARFrameRef frame) : frame_(std::move(frame)) {}
    void run(const ARWorldTrackingConfiguration&, ARSessionRunOptions) override {}
    void pause() override {}
    TrackingResult nextFrame(double) override { return {frame_, std::nullopt}; }

private:
    ARFrameRef frame_;
};

std::unique_ptr<ARSCNView> viewShowing(ARFrameRef frame) {
    auto view = std::make_unique<ARSCNView>(CGRectMake(0, 0, 375, 812));
    view->session()->setTrackingSource(std::make_shared<FixedSource>(std::move(frame)));
    view->session()->runWithConfiguration({}, ARSessionRunOptionResetTracking);
    view->session()->update(1.0);
    return view;
}

void BM_FeatureHitTest(benchmark::State& state) {
    const ARCamera camera = deskCamera();
    const auto points = cloudInView(camera, static_cast<int>(state.range(0)));
    const ScreenRay ray{camera.position(), camera.rayDirection(kCentre, camera.viewportSize())};
    for (auto _ : state) {
        auto results = featureHitTest(ray, points, 5.0f, 0.1f, 3.0f, 1);
        benchmark::DoNotOptimize(results);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FeatureHitTest)->Arg(500)->Arg(5000)->Arg(50000)->Unit(benchmark::kMicrosecond);

void BM_WorldPosition(benchmark::State& state) {
    const bool withPlane = state.range(0) != 0;
    const ARCamera camera = deskCamera();
    std::vector<ARAnchorRef> anchors;
    if (withPlane) {
        SCNMatrix4 onTable;
        onTable.at(1, 3) = 0.75f;
        anchors.push_back(
            std::make_shared<ARPlaneAnchor>(1, onTable, SCNVector3{}, SCNVector3{4.0f, 0, 4.0f}));
    }
    auto cloud =
        std::make_shared<ARPointCloud>(cloudInView(camera, 500), std::vector<std::uint64_t>{});
    const auto view =
        viewShowing(std::make_shared<ARFrame>(1.0, camera, std::move(cloud), std::move(anchors)));
    if (withPlane != worldPosition(*view, kCentre).planeAnchor.operator bool()) {
        state.SkipWithError("the plane is not where the benchmark expects it");
        return;
    }
    for (auto _ : state) {
        auto result = worldPosition(*view, kCentre);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_WorldPosition)->ArgName("plane")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace vantri

// One frame of the measuring screen's work on the main thread: the focus square moved to the
// surface under the centre and the measurement in progress stretched to it, with a dense point
// cloud in the frame and a large area being laid.
#include "backends/sim/SimCameraMotion.h"
#include "backends/sim/SimTrackingSource.h"
#include "backends/sim/SimWorldFile.h"
#include "platform/ar/ARSession.h"
#include "platform/foundation/MainQueue.h"
#include "platform/ui/UIWindow.h"
#include "screen/VantriViewController.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace vantri {
namespace {

const SCNVector3 kCameraPosition{0.0f, 1.45f, 1.1f};
const SCNVector3 kTableMiddle{0.0f, 0.75f, -0.3f};

SimPose aimAt(const SCNVector3& target) {
    return {kCameraPosition, simLookAtAngles(kCameraPosition, target)};
}

// The screen over the living room, its session fed by the simulated tracker with
// `featurePoints` points a frame, stepped frame by frame on a manual clock.
struct ScreenStage {
    explicit ScreenStage(int featurePoints) {
        MainQueue::main().setClock(clock);
        SimWorldLoad load = loadSimWorld(defaultSimWorldPath());
        if (!load.world) {
            throw std::runtime_error(load.error);
        }
        load.world->tracking.featurePoints = featurePoints;
        auto world = std::make_shared<SimWorld>(*load.world);
        auto motion = camera;
        ARSession::setDefaultTrackingSourceFactory(
            [world, motion] { return std::make_shared<SimTrackingSource>(*world, motion); });
        screen = std::make_shared<VantriViewController>();
        window->setRootViewController(screen);
        window->makeKeyAndVisible(); // loads the screen's view and lets it appear
        // Past the tracker's start, with the table detected.
        for (int i = 0; i < 45; ++i) {
            frame();
        }
    }
    ~ScreenStage() {
        ARSession::setDefaultTrackingSourceFactory({});
        window.reset();
        screen.reset();
        clock->advance(1.0e6);
        MainQueue::main().runUntilIdle();
    }

    void frame() {
        clock->advance(1.0 / 60.0);
        const double t = clock->now();
        screen->sceneView()->updateTracking(t);
        MainQueue::main().runUntilIdle();
        screen->sceneView()->commitScene(t);
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(0.0);
    std::shared_ptr<SimLiveCamera> camera = std::make_shared<SimLiveCamera>(aimAt(kTableMiddle));
    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>();
    std::shared_ptr<VantriViewController> screen;
};

void BM_ScreenFrameUpdate(benchmark::State& state) {
    ScreenStage stage(static_cast<int>(state.range(0)));
    auto& screen = *stage.screen;
    const int corners = static_cast<int>(state.range(1));
    screen.changeMeasureMode(*screen.menuButton().measurement);
    // Corners on a circle of 25 cm round the table's middle, each aimed at and placed.
    for (int k = 0; k < corners; ++k) {
        const float a = 6.2831853f * static_cast<float>(k) / static_cast<float>(corners);
        stage.camera->setPose(
            aimAt(kTableMiddle + SCNVector3{0.25f * std::cos(a), 0.0f, 0.25f * std::sin(a)}));
        stage.frame();
        stage.frame();
        screen.placeAction(*screen.placeButton());
    }
    stage.camera->setPose(aimAt(kTableMiddle));
    stage.frame();
    if (!screen.lineSet() ||
        screen.lineSet()->lines().size() != static_cast<std::size_t>(corners)) {
        state.SkipWithError("the area was not laid: no surface under the centre");
        return;
    }
    // Each iteration is one new frame, the hand wandering by a few millimetres, so nothing the
    // screen draws repeats from the frame before. Only the screen's own update is timed; the
    // delegate is taken off so that the tracking half posts nothing of the screen's.
    screen.sceneView()->setDelegate({});
    std::size_t points = 0;
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        stage.camera->setPose(
            aimAt(kTableMiddle + SCNVector3{0.002f * static_cast<float>(i % 11), 0.0f,
                                            -0.003f * static_cast<float>(i % 7)}));
        ++i;
        stage.frame();
        if (const auto frame = screen.sceneView()->session()->currentFrame();
            frame && frame->rawFeaturePoints()) {
            points = frame->rawFeaturePoints()->count();
        }
        state.ResumeTiming();
        screen.updateFocusSquare();
        screen.updateMeasurement();
    }
    state.counters["points"] = static_cast<double>(points);
    state.counters["edges"] = static_cast<double>(screen.lineSet()->lines().size());
}
BENCHMARK(BM_ScreenFrameUpdate)
    ->ArgNames({"features", "corners"})
    ->Args({5000, 20})
    ->Args({500, 3})
    ->Iterations(1000) // each one also tracks a frame, untimed, which costs far more
    ->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace vantri

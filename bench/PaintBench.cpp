// The 2-D overlay of a phone screen (375 x 812 points at scale 2: 750 x 1624 pixels) with the
// result label, the buttons, the open menu and an alert, painted and laid over a camera frame,
// as every rendered frame does.
#include "backends/paint/OverlayPainter.h"
#include "platform/foundation/MainQueue.h"
#include "tests/backends/paint/ScreenMockup.h"

#include <benchmark/benchmark.h>

namespace vantri {
namespace {

struct PaintFixture {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(100.0);
    std::unique_ptr<testing::ScreenMockup> screen;
    std::shared_ptr<UIImage> frame;
    OverlayPainter painter;

    PaintFixture() {
        MainQueue::main().setClock(clock);
        UIImage::setNamedImageScale(2.0);
        screen = std::make_unique<testing::ScreenMockup>();
        screen->openMenu();
        screen->presentAlert(false);
        clock->advance(5.0); // every animation has ended
        MainQueue::main().runUntilIdle();
        frame = testing::mockupCameraFrame(750, 1624, 2.0);
    }
};

void BM_PaintOverlay(benchmark::State& state) {
    PaintFixture f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.painter.paint(*f.screen->window, 2.0));
    }
}
BENCHMARK(BM_PaintOverlay)->Unit(benchmark::kMillisecond);

void BM_CompositeOverFrame(benchmark::State& state) {
    PaintFixture f;
    const auto overlay = f.painter.paint(*f.screen->window, 2.0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(UIImageCompositeOver(*overlay, *f.frame));
    }
}
BENCHMARK(BM_CompositeOverFrame)->Unit(benchmark::kMillisecond);

void BM_PaintAndComposite(benchmark::State& state) {
    PaintFixture f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            f.painter.paintOver(*f.frame, *f.screen->window, UIAnimationTime()));
    }
}
BENCHMARK(BM_PaintAndComposite)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vantri

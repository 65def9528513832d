// Long runs of the per-frame updates: a measurement in progress is redrawn every frame for as
// long as the user aims, so nothing may pile up in the scene or in memory.
#include "scene/LineNode.h"
#include "scene/LineSetNode.h"

#include "tests/scene/SceneObjectTestSupport.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cmath>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime's allocator interface; GCC does not ship its header.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace vantri {
namespace {

// Bytes the program holds on the heap now. The sanitizer keeps freed blocks in quarantine, so
// under it the resident size says nothing; ask its allocator instead.
std::size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

class SceneSoakTest : public testing::SceneObjectTest {};

TEST_F(SceneSoakTest, HundredThousandUpdatesLeaveTheSceneAndTheHeapAsTheyWere) {
    constexpr int kUpdates = 100000;
    constexpr int kWarmUp = 2000;
    constexpr std::size_t kSlack = 256 * 1024;
    const ARCamera camera = testing::cameraAt({0, 1.4f, 0.8f}, {-0.6f, 0.2f, 0});

    auto line = std::make_unique<LineNode>(view, SCNVector3{0, 0.75f, 0}, UIColor::greenColor(),
                                           UIColor::redColor());
    // An area of 20 corners on a circle, still being stretched.
    auto area = std::make_unique<LineSetNode>(view, SCNVector3{1, 0.75f, 0});
    for (int i = 1; i < 20; ++i) {
        const float a = 6.2831853f * i / 20.0f;
        area->updatePosition({std::cos(a), 0.75f, -std::sin(a)}, camera, Unit::centimeter);
        area->addLine();
    }
    ASSERT_EQ(area->lines().size(), 20u);

    const auto wobble = [](int i) {
        return SCNVector3{0.001f * static_cast<float>(i % 17), 0.75f,
                          -0.5f - 0.001f * static_cast<float>(i % 23)};
    };
    std::size_t children = 0;
    std::size_t heap = 0;
    float lastArea = 0.0f;
    for (int i = 0; i < kUpdates; ++i) {
        const SCNVector3 p = wobble(i);
        line->updatePosition(p, camera, Unit::centimeter);
        lastArea = area->updatePosition(p, camera, Unit::centimeter);
        if (i % 500 == 0) {
            stepTo(i * (1.0 / 60.0)); // the view's per-frame scene step
        }
        if (i == kWarmUp) {
            children = rootChildren();
            heap = heapInUse();
        }
    }
    EXPECT_EQ(rootChildren(), children);
    EXPECT_EQ(rootChildrenOfKind<CylinderLine>(), 1 + 21);
    EXPECT_EQ(rootTargets(), 1 + 21);
    EXPECT_LE(heapInUse(), heap + kSlack) << "grew from " << heap << " to " << heapInUse();
    EXPECT_GT(lastArea, 2.0f);

    line.reset();
    area.reset();
    EXPECT_EQ(rootChildren(), 0u);
}

} // namespace
} // namespace vantri

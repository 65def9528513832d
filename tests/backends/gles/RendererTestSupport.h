// A headless renderer over the living room for the renderer's tests: fixed cameras, frames
// built from a scene, and where a world point lands in the picture.
#pragma once

#include "backends/headless/HeadlessRenderer.h"
#include "backends/sim/SimCameraMotion.h"
#include "backends/sim/SimWorldFile.h"
#include "platform/scenegraph/SCNScene.h"
#include "tests/backends/sim/SimTestRig.h"
#include "tests/support/GoldenImage.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

namespace vantri::testing {

// The living room as the renderer holds it, shared by every test of the program.
inline std::shared_ptr<const SimWorld> livingRoomWorld() {
    static const auto world = std::make_shared<const SimWorld>(livingRoom());
    return world;
}

// llvmpipe draws the same picture every run; the margin allows for another Mesa or LLVM build
// rounding a shade differently along edges and in filtered textures.
constexpr GoldenTolerance kRendererTolerance{16, 0.003};

inline void expectMatchesGolden(const UIImage& actual, const std::string& name) {
    testing::expectMatchesGolden(actual, name, kRendererTolerance);
}

// The phone's screen in points, and a picture of half its size, small enough to keep the
// references light.
constexpr CGSize kScreen{375.0, 812.0};
constexpr int kPictureWidth = 187;
constexpr int kPictureHeight = 406;

inline ARCamera cameraAt(const SCNVector3& position, const SCNVector3& target) {
    const SimPose pose{position, simLookAtAngles(position, target)};
    return ARCamera(pose.transform(), ARTrackingState::normal, ARTrackingStateReason::none,
                    ARCamera::kDefaultVerticalFieldOfView, kScreen);
}

// Where the user stands at the start of the living room's path, looking at the table.
inline ARCamera tableCamera() {
    return cameraAt({0.0f, 1.45f, 1.1f}, {0.0f, 0.75f, -0.3f});
}

using Pixel = std::array<int, 4>;

class RendererGLTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = HeadlessRenderer::create();
        ASSERT_TRUE(made.renderer) << "no headless OpenGL ES 3: " << made.error;
        renderer = made.renderer;
        ASSERT_TRUE(livingRoomWorld()) << "the living room does not load";
        renderer->setWorld(livingRoomWorld());
    }

    GLFrame frameOf(const ARCamera& camera, const SCNScene* scene = nullptr,
                    int width = kPictureWidth, int height = kPictureHeight) const {
        GLFrame frame;
        frame.camera = camera;
        frame.viewportSize = kScreen;
        frame.pixelWidth = width;
        frame.pixelHeight = height;
        if (scene) {
            frame.drawList = scene->commitDrawList(0.0);
        }
        return frame;
    }

    std::shared_ptr<UIImage> draw(const GLFrame& frame) {
        auto image = renderer->render(frame);
        EXPECT_TRUE(image) << renderer->lastError();
        return image;
    }

    // The pixel a world point projects to in a picture drawn from `frame`.
    static std::array<int, 2> pixelOf(const GLFrame& frame, const SCNVector3& world) {
        const SCNVector3 p = frame.camera.projectPoint(world, frame.viewportSize);
        return {static_cast<int>(std::floor(p.x * frame.pixelWidth / frame.viewportSize.width)),
                static_cast<int>(std::floor(p.y * frame.pixelHeight / frame.viewportSize.height))};
    }

    static Pixel pixel(const UIImage& image, std::array<int, 2> at) {
        const auto p = image.pixelAt(at[0], at[1]);
        EXPECT_TRUE(p) << "(" << at[0] << ", " << at[1] << ") lies outside the picture";
        return p ? Pixel{(*p)[0], (*p)[1], (*p)[2], (*p)[3]} : Pixel{-1, -1, -1, -1};
    }

    std::shared_ptr<HeadlessRenderer> renderer;
};

// Within `tolerance` on every colour channel.
inline ::testing::AssertionResult colourNear(const Pixel& p, const Pixel& expected,
                                             int tolerance = 3) {
    for (int c = 0; c < 3; ++c) {
        if (std::abs(p[c] - expected[c]) > tolerance) {
            return ::testing::AssertionFailure()
                   << "pixel (" << p[0] << ", " << p[1] << ", " << p[2] << ") is not ("
                   << expected[0] << ", " << expected[1] << ", " << expected[2] << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace vantri::testing

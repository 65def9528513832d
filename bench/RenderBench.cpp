// Frame time of the headless renderer on the living room, read-back included: the picture,
// a finished length and an area in progress (markers, lines, labels) and 500 feature points.
#include "backends/headless/HeadlessRenderer.h"
#include "backends/sim/SimCameraMotion.h"
#include "backends/sim/SimWorldFile.h"
#include "platform/scenegraph/SCNNode.h"
#include "platform/scenegraph/SCNScene.h"
#include "platform/scenegraph/SCNText.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>

namespace vantri {
namespace {

std::shared_ptr<SCNNode> sphereAt(const SCNVector3& p) {
    auto sphere = SCNSphere::sphereWithRadius(0.0025);
    sphere->firstMaterial()->diffuse().setContents(UIColor::whiteColor());
    sphere->firstMaterial()->setLightingModelName(SCNLightingModelConstant);
    auto node = SCNNode::nodeWithGeometry(sphere);
    node->setPosition(p);
    return node;
}

std::shared_ptr<SCNNode> lineBetween(const SCNVector3& a, const SCNVector3& b) {
    auto cylinder = SCNCylinder::cylinderWithRadius(0.001, (b - a).length());
    cylinder->setRadialSegmentCount(16);
    cylinder->firstMaterial()->diffuse().setContents(UIColor::whiteColor());
    cylinder->firstMaterial()->setLightingModelName(SCNLightingModelConstant);
    auto node = SCNNode::nodeWithGeometry(cylinder);
    node->setPosition((a + b) * 0.5f);
    const SCNVector3 d = b - a;
    node->setEulerAngles({0, std::atan2(-d.z, d.x), -1.5707963f});
    return node;
}

std::shared_ptr<SCNNode> labelAt(const SCNVector3& p, const char* string) {
    auto text = SCNText::textWithString(string, 0.1);
    text->setFont(UIFont::systemFontOfSize(16.0));
    text->firstMaterial()->diffuse().setContents(UIColor::whiteColor());
    text->firstMaterial()->setLightingModelName(SCNLightingModelConstant);
    auto node = SCNNode::nodeWithGeometry(text);
    node->setScale({0.002f, 0.002f, 0.002f});
    node->setPosition(p);
    return node;
}

struct Rig {
    std::shared_ptr<HeadlessRenderer> renderer;
    SCNScene scene;
    std::shared_ptr<const ARPointCloud> points;
    ARCamera camera;

    Rig() {
        auto made = HeadlessRenderer::create();
        if (!made.renderer) {
            std::fprintf(stderr, "no headless renderer: %s\n", made.error.c_str());
            return;
        }
        renderer = made.renderer;
        auto load = loadSimWorld(defaultSimWorldPath());
        if (load.world) {
            renderer->setWorld(std::make_shared<const SimWorld>(std::move(*load.world)));
        }
        const SCNVector3 eye{0.0f, 1.45f, 1.1f};
        const SimPose pose{eye, simLookAtAngles(eye, {0.0f, 0.75f, -0.3f})};
        camera = ARCamera(pose.transform(), ARTrackingState::normal, ARTrackingStateReason::none);

        const SCNVector3 corners[] = {{-0.4f, 0.75f, -0.1f},
                                      {0.3f, 0.75f, -0.1f},
                                      {0.3f, 0.75f, -0.5f},
                                      {-0.4f, 0.75f, -0.5f}};
        for (int i = 0; i < 4; ++i) {
            scene.rootNode()->addChildNode(sphereAt(corners[i]));
            scene.rootNode()->addChildNode(lineBetween(corners[i], corners[(i + 1) % 4]));
        }
        scene.rootNode()->addChildNode(labelAt({-0.1f, 0.78f, -0.1f}, "70.0cm"));
        scene.rootNode()->addChildNode(labelAt({-0.1f, 0.78f, -0.3f}, "0.28m^2"));

        std::mt19937 rng(7);
        std::uniform_real_distribution<float> x(-0.6f, 0.6f), z(-0.7f, 0.1f);
        std::vector<SCNVector3> cloud;
        for (int i = 0; i < 500; ++i) {
            cloud.push_back({x(rng), 0.75f, z(rng)});
        }
        points = std::make_shared<ARPointCloud>(cloud, std::vector<std::uint64_t>(cloud.size()));
    }
};

Rig& rig() {
    static Rig r;
    return r;
}

// The room at range(2) pixels a point (the desktop window's camera resolution; 0: the frame's
// own), the content at the frame's full resolution.
void BM_RenderFrame(benchmark::State& state) {
    Rig& r = rig();
    if (!r.renderer) {
        state.SkipWithError("no headless OpenGL ES 3");
        return;
    }
    r.renderer->setCameraResolution(static_cast<double>(state.range(2)));
    GLFrame frame;
    frame.camera = r.camera;
    frame.viewportSize = ARCamera::kDefaultViewportSize;
    frame.pixelWidth = static_cast<int>(state.range(0));
    frame.pixelHeight = static_cast<int>(state.range(1));
    frame.featurePoints = r.points;
    double t = 0.0;
    // The first frame at a size makes its framebuffer and compiles the drawing code for it.
    r.renderer->render(frame);
    for (auto _ : state) {
        frame.drawList = r.scene.commitDrawList(t);
        t += 1.0 / 60.0;
        auto image = r.renderer->render(frame);
        if (!image) {
            state.SkipWithError(r.renderer->lastError().c_str());
            return;
        }
        benchmark::DoNotOptimize(image);
    }
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderFrame)
    ->ArgNames({"w", "h", "cameraPixelsPerPoint"})
    ->Args({375, 812, 0})
    ->Args({750, 1624, 0})
    ->Args({750, 1624, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace vantri

// Per-frame costs of the scene graph: rebuilding a measurement's line, stepping running
// actions, and committing the frame's draw list for the renderer.
#include "platform/foundation/MainQueue.h"
#include "platform/scenegraph/SCNScene.h"
#include "platform/scenegraph/SCNText.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace vantri {
namespace {

// The nodes a length measurement replaces on every frame: a target at B, and a node at A that
// looks at it, holding an alignment node that holds the cylinder.
std::shared_ptr<SCNNode> buildLine(SCNNode& root, SCNVector3 a, SCNVector3 b,
                                   std::shared_ptr<SCNNode>& targetOut) {
    const float height = (b - a).length();
    auto line = SCNNode::node();
    line->setPosition(a);
    auto target = SCNNode::node();
    target->setPosition(b);
    root.addChildNode(target);
    auto align = SCNNode::node();
    align->setEulerAngles({1.5707964f, 0, 0});
    auto cylinder = SCNCylinder::cylinderWithRadius(0.001, height);
    cylinder->setRadialSegmentCount(16);
    cylinder->firstMaterial()->diffuse().setContents(UIColor::whiteColor());
    auto body = SCNNode::nodeWithGeometry(cylinder);
    body->setPosition({0, -height * 0.5f, 0});
    align->addChildNode(body);
    line->addChildNode(align);
    line->setConstraints({SCNLookAtConstraint::lookAtConstraintWithTarget(target)});
    root.addChildNode(line);
    targetOut = std::move(target);
    return line;
}

void BM_LineRebuild(benchmark::State& state) {
    auto scene = SCNScene::scene();
    std::shared_ptr<SCNNode> target;
    auto line = buildLine(*scene->rootNode(), {0, 0, 0}, {0.3f, 0, -0.2f}, target);
    float x = 0.0f;
    for (auto _ : state) {
        line->removeFromParentNode();
        target->removeFromParentNode();
        x += 0.001f;
        line = buildLine(*scene->rootNode(), {0, 0, 0}, {x, 0.1f, -0.5f}, target);
    }
    benchmark::DoNotOptimize(line);
}
BENCHMARK(BM_LineRebuild)->Unit(benchmark::kMicrosecond);

void BM_Advance1000Actions(benchmark::State& state) {
    auto clock = std::make_shared<ManualClock>(0.0);
    MainQueue::main().setClock(clock);
    auto scene = SCNScene::scene();
    for (int i = 0; i < 1000; ++i) {
        auto node = SCNNode::nodeWithGeometry(SCNPlane::planeWithWidth(0.5, 0.018));
        scene->rootNode()->addChildNode(node);
        // Half pulse like the focus square, half flash a colour with a custom step.
        if (i % 2 == 0) {
            auto down = SCNAction::fadeOpacityTo(0.4, 0.5);
            auto up = SCNAction::fadeOpacityTo(1.0, 0.5);
            down->setTimingMode(SCNActionTimingMode::easeInEaseOut);
            up->setTimingMode(SCNActionTimingMode::easeInEaseOut);
            node->runAction(SCNAction::repeatActionForever(SCNAction::sequence({down, up})),
                            "pulse");
        } else {
            node->runAction(SCNAction::repeatActionForever(
                SCNAction::customActionWithDuration(0.175, [](SCNNode& n, double elapsed) {
                    const double p = elapsed / 0.175 - 0.5;
                    n.geometry()->firstMaterial()->diffuse().setContents(
                        UIColor::colorWithRedGreenBlueAlpha(1.0, p * p * 2.8 + 0.3, 0.0, 1.0));
                })));
        }
    }
    double t = 0.0;
    for (auto _ : state) {
        t += 1.0 / 60.0;
        scene->updateAtTime(t);
    }
    MainQueue::main().setClock(std::make_shared<SteadyClock>());
}
BENCHMARK(BM_Advance1000Actions)->Unit(benchmark::kMicrosecond);

// A busy scene: 100 finished lengths (two markers, a line, a label each) and 100 occlusion
// planes, 500 drawn nodes in all.
void BM_Commit500Nodes(benchmark::State& state) {
    auto scene = SCNScene::scene();
    auto& root = *scene->rootNode();
    for (int i = 0; i < 100; ++i) {
        const SCNVector3 a{0.01f * i, 0.0f, -0.5f};
        const SCNVector3 b{0.01f * i + 0.2f, 0.05f, -0.7f};
        for (const SCNVector3& p : {a, b}) {
            auto sphere = SCNSphere::sphereWithRadius(1.0);
            sphere->firstMaterial()->setLightingModelName(SCNLightingModelConstant);
            auto marker = SCNNode::nodeWithGeometry(sphere);
            marker->setScale({0.0025f, 0.0025f, 0.0025f});
            marker->setPosition(p);
            root.addChildNode(marker);
        }
        std::shared_ptr<SCNNode> target;
        buildLine(root, a, b, target);
        auto text = SCNText::textWithString("20.6cm", 0.1);
        text->setFont(UIFont::systemFontOfSize(16, UIFontWeightBold));
        auto label = SCNNode::nodeWithGeometry(text);
        label->setScale({0.002f, 0.002f, 0.002f});
        label->setPosition((a + b) * 0.5f + SCNVector3{0, 0.03f, 0});
        root.addChildNode(label);
        auto anchor = SCNNode::node();
        auto occlusion = SCNNode::nodeWithGeometry(SCNPlane::planeWithWidth(0.45, 0.25));
        occlusion->geometry()->firstMaterial()->setColorBufferWriteMask(SCNColorMaskNone);
        occlusion->setTransform(SCNMatrix4MakeRotation(-1.5707963f, 1, 0, 0));
        anchor->addChildNode(occlusion);
        root.addChildNode(anchor);
    }
    double t = 0.0;
    std::size_t items = 0;
    for (auto _ : state) {
        t += 1.0 / 60.0;
        const auto list = scene->commitDrawList(t);
        items = list->items.size();
        benchmark::DoNotOptimize(list.get());
    }
    state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(BM_Commit500Nodes)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace vantri

/*
 * Exercises the scene layer that sits on top of nodes: keyframe animations that override a node's
 * model values only in its presentation, look-at constraints solved when a presented world
 * transform is read, and the immutable draw lists a scene commits for rendering. Each test builds
 * nodes on the fixture's scene and samples them at times measured from kStart, so animation
 * progress is the sample time minus kStart. The last test hands committed lists through an
 * SCNDrawListExchange to a second thread while the main thread keeps editing, committing and
 * publishing.
 */
#include "platform/scenegraph/SCNScene.h"
#include "platform/scenegraph/SCNText.h"

#include "SceneTestSupport.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace vantri {
namespace {

using testing::attachedNode;
using testing::kStart;
using SceneTest = testing::SceneTest;

// Compares each component against an absolute tolerance, 1e-5 unless a test passes a looser or
// tighter one.
void expectNear(const SCNVector3& a, const SCNVector3& b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// Five values at five key times make four intervals, so there is one timing function per interval.
// With a 0.7 s duration the key times 0.25, 0.5 and 0.75 fall at 0.175 s, 0.35 s and 0.525 s. The
// repeated 0.1955 holds the scale flat through the whole second interval.
std::shared_ptr<CAKeyframeAnimation> scaleBounce(const std::string& keyPath) {
    auto a = CAKeyframeAnimation::animationWithKeyPath(keyPath);
    a->setValues({0.17, 0.1955, 0.1955, 0.15995301, 0.1649});
    a->setKeyTimes({0.0, 0.25, 0.5, 0.75, 1.0});
    const auto easeOut = CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseOut);
    const auto linear = CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionLinear);
    const auto easeInOut =
        CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut);
    a->setTimingFunctions({easeOut, linear, easeOut, easeInOut});
    a->setDuration(0.7);
    return a;
}

TEST_F(SceneTest, KeyframeScaleLiesOverTheModelScaleWhileItRuns) {
    auto square = attachedNode(*scene);
    square->setScale({0.17f, 0.17f, 0.17f});
    // Each axis gets its own animation stored under its own path as the key, which is why three
    // keys are expected.
    for (const char* path : {"transform.scale.x", "transform.scale.y", "transform.scale.z"}) {
        square->addAnimation(scaleBounce(path), path);
    }
    EXPECT_EQ(square->animationKeys().size(), 3u);
    struct Sample {
        double at;
        float scale;
    };
    // 0.28 s is key time 0.4, inside the flat second interval, so it reads 0.1955 whatever the
    // timing there. 0.525 s is key time 0.75 and reads the fourth value exactly.
    const Sample samples[] = {
        {0.0, 0.17f}, {0.175, 0.1955f}, {0.28, 0.1955f}, {0.35, 0.1955f}, {0.525, 0.15995301f}};
    for (const Sample& s : samples) {
        const SCNVector3 scale = square->presentation(kStart + s.at).scale;
        expectNear(scale, {s.scale, s.scale, s.scale}, 1e-6f);
    }
    // Between key times: eased in and out over the last interval, so its middle is halfway.
    EXPECT_NEAR(square->presentation(kStart + 0.6125).scale.y, (0.15995301f + 0.1649f) / 2, 1e-6f);
    // The model is untouched; once over, the animation is gone and the model shows again.
    EXPECT_EQ(square->scale().x, 0.17f);
    // The duration ends at 0.7 s; after stepping there the presented scale is the model's 0.17
    // again and no animation keys remain.
    stepTo(kStart + 0.7);
    EXPECT_EQ(square->presentation(kStart + 0.7).scale.x, 0.17f);
    EXPECT_TRUE(square->animationKeys().empty());
}

TEST_F(SceneTest, KeyframeAnimationsAreCopiedReplacedByKeyAndCheckedForPath) {
    auto node = attachedNode(*scene);
    auto a = scaleBounce("transform.scale.x");
    node->addAnimation(a, "bounce");
    a->setValues({5.0, 5.0}); // the node runs its own copy
    // 0.175 s is key time 0.25 of the stored copy, giving 0.1955; the 5.0 values set on the
    // caller's object afterwards have no effect.
    EXPECT_NEAR(node->presentation(kStart + 0.175).scale.x, 0.1955f, 1e-6f);

    auto fade = CAKeyframeAnimation::animationWithKeyPath("opacity");
    fade->setValues({0.0, 1.0});
    fade->setDuration(1.0);
    node->addAnimation(fade, "bounce"); // same key: replaces the scale animation
    // With the scale animation replaced, scale.x reads the default model scale of 1.
    EXPECT_EQ(node->presentation(kStart + 0.175).scale.x, 1.0f);
    // The fade sets no key times or timing functions; at 0.25 s of 1 s it reads 0.25, a straight
    // interpolation from 0 to 1.
    EXPECT_NEAR(node->presentation(kStart + 0.25).opacity, 0.25, 1e-6);

    // Neither a w rotation component nor a q scale component is accepted, so the key "odd" ends up
    // holding no animation.
    node->addAnimation(CAKeyframeAnimation::animationWithKeyPath("transform.rotation.w"), "odd");
    node->addAnimation(CAKeyframeAnimation::animationWithKeyPath("transform.scale.q"), "odd");
    EXPECT_EQ(node->animationForKey("odd"), nullptr);
    node->removeAnimationForKey("bounce");
    // With the fade removed, opacity falls back to the model value of 1.
    EXPECT_EQ(node->presentation(kStart + 0.25).opacity, 1.0);
}

struct LookCase {
    SCNVector3 from;
    SCNVector3 to;
};

// The cases include targets straight along -z and +z and straight up and down, so the check covers
// directions where the usual up vector lies along the line of sight.
TEST_F(SceneTest, LookAtTurnsMinusZTowardsTheTarget) {
    const LookCase cases[] = {
        {{0, 0, 0}, {1, 0, 0}},    {{0.1f, 0.2f, -0.3f}, {-0.4f, 0.25f, 0.6f}},
        {{0, 0, 0}, {0, 0, -2}},   {{0, 0, 0}, {0, 0, 2}},
        {{0, 0, 0}, {0, 1.5f, 0}}, {{0.3f, 1, 0.3f}, {0.3f, -1, 0.3f}}, // straight up, down
    };
    for (const LookCase& c : cases) {
        auto target = attachedNode(*scene);
        target->setPosition(c.to);
        auto node = attachedNode(*scene);
        node->setPosition(c.from);
        // A scale of 2 makes the forward vector's length show whether the constraint keeps the
        // node's scale.
        node->setScale({2, 2, 2});
        node->setConstraints({SCNLookAtConstraint::lookAtConstraintWithTarget(target)});
        const SCNMatrix4 world = node->presentationWorldTransform(kStart);
        const SCNVector3 forward = world.transformVector({0, 0, -1});
        expectNear(forward.normalized(), (c.to - c.from).normalized());
        EXPECT_NEAR(forward.length(), 2.0f, 1e-5f); // scale kept
        expectNear(world.translation(), c.from);
        const SCNVector3 x = world.transformVector({1, 0, 0});
        const SCNVector3 y = world.transformVector({0, 1, 0});
        EXPECT_NEAR(x.dot(y), 0.0f, 1e-5f);
        // A non-negative world y for local y means the node is kept upright wherever the target
        // allows it.
        EXPECT_GE(y.y, -1e-6f); // upright where it can be
    }
}

TEST_F(SceneTest, LookAtLeavesTheNodeAloneWithoutAUsableTarget) {
    auto node = attachedNode(*scene);
    node->setEulerAngles({0.3f, 0, 0});
    auto target = attachedNode(*scene);
    node->setConstraints({SCNLookAtConstraint::lookAtConstraintWithTarget(target)});
    // Neither node has been moved, so the target sits exactly on the node and gives no direction
    // to look along.
    const SCNMatrix4 own = node->worldTransform();
    // Target on the node itself: no direction.
    const SCNMatrix4 same = node->presentationWorldTransform(kStart);
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(same.m[i], own.m[i], 1e-6f);
    }
    // Target gone: the constraint holds it weakly and does nothing.
    target->removeFromParentNode();
    target.reset();
    // With the target destroyed, the presented transform must match the node's own transform
    // exactly, not just within a tolerance.
    EXPECT_TRUE(node->presentationWorldTransform(kStart) == own);
}

// A line from A to B built as the measuring code builds it: a node at A that looks at a target
// at B, holding a cylinder turned to run along its -z axis.
std::shared_ptr<SCNNode> lineBetween(SCNNode& parent, SCNVector3 a, SCNVector3 b) {
    // The cylinder's height is the distance from A to B.
    const float height = (b - a).length();
    auto line = SCNNode::node();
    line->setPosition(a);
    auto target = SCNNode::node();
    target->setPosition(b);
    parent.addChildNode(target);
    auto align = SCNNode::node();
    // A quarter turn about x lays the cylinder's local +y along the line node's +z.
    align->setEulerAngles({1.5707964f, 0, 0});
    auto cylinder = SCNCylinder::cylinderWithRadius(0.001, height);
    cylinder->setRadialSegmentCount(16);
    cylinder->firstMaterial()->diffuse().setContents(UIColor::whiteColor());
    auto body = SCNNode::nodeWithGeometry(cylinder);
    // Shifting the body down by half its height puts its +y end at the line node's origin, A.
    // After the turn its -y end sits at z = -height, and the constraint points -z at B.
    body->setPosition({0, -height * 0.5f, 0});
    align->addChildNode(body);
    line->addChildNode(align);
    line->setConstraints({SCNLookAtConstraint::lookAtConstraintWithTarget(target)});
    parent.addChildNode(line);
    return line;
}

TEST_F(SceneTest, DrawListPlacesALineBetweenItsEnds) {
    const SCNVector3 a{0.1f, 0.0f, -0.5f};
    const SCNVector3 b{0.4f, 0.2f, -0.9f};
    lineBetween(*scene->rootNode(), a, b);
    const auto list = scene->commitDrawList(kStart);
    // Only the cylinder has geometry; the line, align and target nodes add nothing, so exactly one
    // item is drawn.
    ASSERT_EQ(list->items.size(), 1u);
    const SCNDrawItem& item = list->items[0];
    const auto& shape = std::get<SCNCylinderShape>(item.geometry->shape);
    EXPECT_EQ(shape.radialSegmentCount, 16);
    // The cylinder's ends (local y = ±height/2) land on A and B.
    expectNear(item.worldTransform.transformPoint({0, shape.height * 0.5f, 0}), a);
    expectNear(item.worldTransform.transformPoint({0, -shape.height * 0.5f, 0}), b);
    EXPECT_EQ(item.geometry->materials.at(0)->diffuse, UIColor::whiteColor());
}

TEST_F(SceneTest, DrawListSkipsHiddenAndInvisibleAndSortsByRenderingOrder) {
    auto root = scene->rootNode();
    auto make = [](int order, double opacity) {
        auto n = SCNNode::nodeWithGeometry(SCNSphere::sphereWithRadius(1));
        n->setRenderingOrder(order);
        n->setOpacity(opacity);
        return n;
    };
    auto onTop = make(2, 1.0);
    auto plain = make(0, 0.5);
    auto child = make(0, 0.5);
    auto hidden = make(0, 1.0);
    auto underHidden = make(0, 1.0);
    auto clear = make(0, 0.0);
    auto underClear = make(0, 1.0);
    auto early = make(-1, 1.0);
    root->addChildNode(onTop);
    root->addChildNode(plain);
    plain->addChildNode(child);
    root->addChildNode(hidden);
    hidden->setHidden(true);
    hidden->addChildNode(underHidden);
    root->addChildNode(clear);
    clear->addChildNode(underClear);
    root->addChildNode(early);

    // Of the eight geometry nodes, hidden and the node under it are left out. clear, at opacity 0,
    // is left out, and so is underClear even though its own opacity is 1. early (order -1) comes
    // first and onTop (order 2) last, with plain and child, both order 0, between them.
    const auto list = scene->commitDrawList(kStart);
    ASSERT_EQ(list->items.size(), 4u);
    EXPECT_EQ(list->items[0].renderingOrder, -1);
    EXPECT_EQ(list->items[1].opacity, 0.5f);  // plain
    EXPECT_EQ(list->items[2].opacity, 0.25f); // child: its own times its parent's
    EXPECT_EQ(list->items[3].renderingOrder, 2);
}

TEST_F(SceneTest, ACommittedListNeverChangesAndUnchangedGeometryIsShared) {
    auto text = SCNText::textWithString("--", 0.1);
    auto label = SCNNode::nodeWithGeometry(text);
    scene->rootNode()->addChildNode(label);
    const auto first = scene->commitDrawList(kStart);
    // Nothing changed between the two commits, so both lists point to the same geometry snapshot.
    const auto again = scene->commitDrawList(kStart + 0.1);
    EXPECT_EQ(first->items[0].geometry, again->items[0].geometry); // no copy per frame

    text->setString("12.3cm");
    text->firstMaterial()->diffuse().setContents(UIColor::blackColor());
    label->setPosition({1, 0, 0});
    // The string, colour and position are changed after the first commit; the first list must
    // still show "--", white and the origin.
    const auto changed = scene->commitDrawList(kStart + 0.2);
    EXPECT_EQ(std::get<SCNTextShape>(first->items[0].geometry->shape).string, "--");
    EXPECT_EQ(first->items[0].geometry->materials[0]->diffuse, UIColor::whiteColor());
    EXPECT_EQ(first->items[0].worldTransform.translation(), SCNVector3Zero);
    const auto& shape = std::get<SCNTextShape>(changed->items[0].geometry->shape);
    EXPECT_EQ(shape.string, "12.3cm");
    // The committed text shape carries the same layout that the text geometry computed.
    EXPECT_EQ(shape.layout, text->layout());
    EXPECT_EQ(changed->items[0].geometry->materials[0]->diffuse, UIColor::blackColor());
}

TEST_F(SceneTest, OcclusionMaterialWritesDepthOnly) {
    auto plane = SCNPlane::planeWithWidth(0.45, 0.25);
    auto material = SCNMaterial::material();
    material->setColorBufferWriteMask(SCNColorMaskNone);
    material->setDoubleSided(true);
    // The null entry is dropped, which leaves one material.
    plane->setMaterials({material, nullptr});
    EXPECT_EQ(plane->materials().size(), 1u);
    scene->rootNode()->addChildNode(SCNNode::nodeWithGeometry(plane));
    const auto list = scene->commitDrawList(kStart);
    const SCNMaterialSnapshot& m = *list->items.at(0).geometry->materials.at(0);
    EXPECT_EQ(m.colorBufferWriteMask, SCNColorMaskNone);
    // A colour mask of none still leaves depth writes on, so the plane hides what lies behind it
    // without being seen.
    EXPECT_TRUE(m.writesToDepthBuffer);
    EXPECT_TRUE(m.doubleSided);
}

// The main thread keeps editing and committing while a render thread reads whatever list was
// published last. Run under ThreadSanitizer by `make test-tsan`.
TEST_F(SceneTest, ThreadedRendererReadsCommittedListsWhileTheSceneChanges) {
    SCNDrawListExchange exchange;
    std::atomic<bool> done{false};
    std::atomic<long> itemsSeen{0};
    // The reader spins until told to stop. latest() can be empty before the first publish, and the
    // sums only make the reader touch every material and string it receives.
    std::thread renderer([&] {
        while (!done) {
            if (const auto list = exchange.latest()) {
                for (const auto& item : list->items) {
                    itemsSeen += item.geometry->materials.size();
                    if (const auto* text = std::get_if<SCNTextShape>(&item.geometry->shape)) {
                        itemsSeen += static_cast<long>(text->string.size() > 0);
                    }
                }
            }
        }
    });
    auto text = SCNText::textWithString("--", 0.1);
    auto label = attachedNode(*scene);
    label->setGeometry(text);
    for (int frame = 0; frame < 300; ++frame) {
        const double t = kStart + frame / 60.0;
        // A new line is added every frame, and every tenth frame all root children except the
        // label are removed, so nodes keep appearing and being detached while lists are read.
        lineBetween(*scene->rootNode(), {0, 0, 0}, {0.01f * frame, 0.1f, -0.5f});
        text->setString(std::to_string(frame) + "cm");
        text->firstMaterial()->diffuse().setContents(
            UIColor::colorWithWhiteAlpha(frame / 300.0, 1));
        scene->updateAtTime(t);
        // Each frame's list is committed only after updateAtTime has run for that frame's time,
        // then published for the reader.
        exchange.publish(scene->commitDrawList(t));
        if (frame % 10 == 0) {
            for (const auto& child : scene->rootNode()->childNodes()) {
                if (child != label) {
                    child->removeFromParentNode();
                }
            }
        }
    }
    done = true;
    renderer.join();
    // After the join the last published list is still available, and it holds at least the label.
    EXPECT_GT(exchange.latest()->items.size(), 0u);
}

} // namespace
} // namespace vantri

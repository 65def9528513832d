#include "platform/scenegraph/SCNNode.h"
#include "platform/scenegraph/SCNText.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantri {
namespace {

constexpr float kHalfPi = 1.5707963f;

void expectNear(const SCNVector3& a, const SCNVector3& b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

std::shared_ptr<SCNNode> named(const std::string& name) {
    auto n = SCNNode::node();
    n->setName(name);
    return n;
}

TEST(SCNNodeTree, KeepsChildrenInOrderAndFindsNamesAnywhereBelow) {
    auto root = named("root");
    auto a = named("a");
    auto b = named("b");
    auto deep = named("deep");
    auto twin = named("b"); // same name, deeper and later
    root->addChildNode(a);
    root->addChildNode(b);
    a->addChildNode(deep);
    deep->addChildNode(twin);

    const auto children = root->childNodes();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0], a);
    EXPECT_EQ(children[1], b);
    EXPECT_EQ(a->parentNode(), root);

    EXPECT_EQ(root->childNodeWithName("deep", false), nullptr);
    EXPECT_EQ(root->childNodeWithName("deep", true), deep);
    EXPECT_EQ(root->childNodeWithName("b", true), twin); // depth first: a's subtree comes first
    EXPECT_EQ(root->childNodeWithName("b", false), b);
    EXPECT_EQ(root->childNodeWithName("missing", true), nullptr);
}

TEST(SCNNodeTree, DetachingTwiceDoesNothingAndReaddingMovesToTheEnd) {
    auto root = SCNNode::node();
    auto a = SCNNode::node();
    auto b = SCNNode::node();
    root->addChildNode(a);
    root->addChildNode(b);

    a->removeFromParentNode();
    EXPECT_EQ(a->parentNode(), nullptr);
    EXPECT_EQ(root->childNodes(), std::vector<std::shared_ptr<SCNNode>>{b});
    a->removeFromParentNode();
    EXPECT_EQ(root->childNodes().size(), 1u);

    // Adding a child that already has a parent takes it from there; no node is listed twice.
    root->addChildNode(a);
    root->addChildNode(b);
    EXPECT_EQ(root->childNodes(), (std::vector<std::shared_ptr<SCNNode>>{a, b}));
    auto other = SCNNode::node();
    other->addChildNode(a);
    EXPECT_EQ(root->childNodes(), std::vector<std::shared_ptr<SCNNode>>{b});
    EXPECT_EQ(a->parentNode(), other);
}

TEST(SCNNodeTree, RefusesLoopsAndSurvivesItsParentAndItsOnlyOwner) {
    auto root = SCNNode::node();
    auto child = SCNNode::node();
    auto grandchild = SCNNode::node();
    root->addChildNode(child);
    child->addChildNode(grandchild);
    grandchild->addChildNode(root); // would make a loop
    child->addChildNode(child);
    child->addChildNode(nullptr);
    EXPECT_EQ(root->parentNode(), nullptr);
    EXPECT_EQ(child->childNodes().size(), 1u);

    // Detaching a node whose parent held the only reference must not touch freed memory.
    std::weak_ptr<SCNNode> watch = grandchild;
    SCNNode* raw = grandchild.get();
    grandchild.reset();
    raw->removeFromParentNode();
    EXPECT_TRUE(watch.expired());

    // A parent that goes away leaves its children detached, not dangling.
    root.reset();
    EXPECT_EQ(child->parentNode(), nullptr);
    child->removeFromParentNode();
}

// A node that builds its own children in its constructor, as scene objects do.
class Assembly : public SCNNode {
public:
    Assembly() {
        auto part = SCNNode::node();
        part->setName("part");
        part->setPosition({0, 1, 0});
        addChildNode(part);
    }
};

TEST(SCNNodeTree, ChildrenAddedInAConstructorKnowTheirParentAfterwards) {
    auto assembly = std::make_shared<Assembly>();
    auto part = assembly->childNodeWithName("part", false);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->parentNode(), assembly);
    assembly->setPosition({2, 0, 0});
    expectNear(part->worldPosition(), {2, 1, 0});
    part->removeFromParentNode();
    EXPECT_TRUE(assembly->childNodes().empty());
}

TEST(SCNNodeTransform, WorldValuesReflectWhatWasJustSet) {
    auto root = SCNNode::node();
    auto parent = SCNNode::node();
    auto child = SCNNode::node();
    root->addChildNode(parent);
    parent->addChildNode(child);
    parent->setPosition({1, 0, 0});
    parent->setEulerAngles({0, kHalfPi, 0}); // local x turns to world -z
    parent->setScale({2, 2, 2});
    child->setPosition({1, 0, 0});
    expectNear(child->worldPosition(), {1, 0, -2});

    child->setWorldPosition({0, 0, 0});
    expectNear(child->position(), {0, 0, -0.5f});
    expectNear(child->worldPosition(), {0, 0, 0});
    expectNear(child->convertPosition({0, 0, 0}, root.get()), {0, 0, 0});
    expectNear(root->convertPosition({1, 0, -2}, parent.get()), {1, 0, 0});
}

TEST(SCNNodeTransform, EachWayOfTurningAgrees) {
    auto a = SCNNode::node();
    auto b = SCNNode::node();
    auto c = SCNNode::node();
    a->setEulerAngles({-kHalfPi, 0, 0});
    b->setRotation({1, 0, 0, -kHalfPi});
    c->setTransform(SCNMatrix4MakeRotation(-kHalfPi, 1, 0, 0));
    for (const auto& n : {a, b, c}) {
        // A plane laid out in x-y ends up in x-z: local +y points to -z.
        expectNear(n->transform().transformVector({0, 1, 0}), {0, 0, -1});
    }
    EXPECT_EQ(a->eulerAngles(), (SCNVector3{-kHalfPi, 0, 0})); // as set
    expectNear(b->eulerAngles(), {-kHalfPi, 0, 0});
    // The same turn may come back as the opposite axis and angle.
    const SCNVector4 r = c->rotation();
    expectNear(SCNVector3{r.x, r.y, r.z} * r.w, {-kHalfPi, 0, 0});
}

TEST(SCNNodeTransform, SettingAMatrixThenAPositionKeepsTheRotation) {
    auto n = SCNNode::node();
    n->setTransform(SCNMatrix4MakeTranslation(5, 5, 5) * SCNMatrix4MakeRotation(-kHalfPi, 1, 0, 0) *
                    SCNMatrix4MakeScale(2, 2, 2));
    expectNear(n->position(), {5, 5, 5});
    expectNear(n->scale(), {2, 2, 2});
    n->setPosition({0.1f, -0.01f, -0.2f});
    expectNear(n->transform().transformVector({0, 1, 0}), {0, 0, -2});
    expectNear(n->transform().translation(), {0.1f, -0.01f, -0.2f});
}

TEST(SCNNodeTransform, PivotMovesTheGeometryAgainstThePosition) {
    auto n = SCNNode::nodeWithGeometry(SCNPlane::planeWithWidth(2, 1));
    n->setPivot(SCNMatrix4MakeTranslation(1, 0.5f, 0)); // the plane's top-right corner
    n->setPosition({3, 3, 0});
    n->setScale({2, 2, 2});
    expectNear(n->worldTransform().transformPoint({1, 0.5f, 0}), {3, 3, 0});
    expectNear(n->worldTransform().transformPoint({-1, -0.5f, 0}), {-1, 1, 0});
    expectNear(n->worldPosition(), {3, 3, 0});
    // A pivot that cannot be inverted is ignored rather than collapsing the node.
    n->setPivot(SCNMatrix4MakeScale(0, 1, 1));
    expectNear(n->worldTransform().transformPoint({1, 0, 0}), {5, 3, 0});
}

TEST(SCNNodeBounds, GeometriesAreCentredAndChildrenCount) {
    struct Case {
        std::shared_ptr<SCNGeometry> geometry;
        SCNBoundingBox box;
    };
    const Case cases[] = {
        {SCNSphere::sphereWithRadius(1.0), {{-1, -1, -1}, {1, 1, 1}}},
        {SCNCylinder::cylinderWithRadius(0.1, 2.0), {{-0.1f, -1, -0.1f}, {0.1f, 1, 0.1f}}},
        {SCNPlane::planeWithWidth(0.45, 0.25), {{-0.225f, -0.125f, 0}, {0.225f, 0.125f, 0}}},
        // A negative size (a plane anchor smaller than its margin) still gives an ordered box.
        {SCNPlane::planeWithWidth(-0.02, 0.25), {{-0.01f, -0.125f, 0}, {0.01f, 0.125f, 0}}},
    };
    for (const Case& c : cases) {
        const auto box = SCNNode::nodeWithGeometry(c.geometry)->boundingBox();
        expectNear(box.min, c.box.min);
        expectNear(box.max, c.box.max);
    }
    EXPECT_EQ(SCNNode::node()->boundingBox(), SCNBoundingBox{});

    auto parent = SCNNode::node();
    auto child = SCNNode::nodeWithGeometry(SCNSphere::sphereWithRadius(1.0));
    child->setPosition({5, 0, 0});
    child->setScale({0.5f, 0.5f, 0.5f});
    parent->addChildNode(child);
    const auto box = parent->boundingBox();
    expectNear(box.min, {4.5f, -0.5f, -0.5f});
    expectNear(box.max, {5.5f, 0.5f, 0.5f});
}

TEST(SCNNodeBounds, TextBoxFollowsTheStringJustSet) {
    auto text = SCNText::textWithString("--", 0.1);
    text->setFont(UIFont::systemFontOfSize(16, UIFontWeightBold));
    auto label = SCNNode::nodeWithGeometry(text);

    const SCNBoundingBox dashes = label->boundingBox();
    text->setString("12.3cm");
    const SCNBoundingBox value = label->boundingBox();
    text->setString("123.45cm");
    const SCNBoundingBox longer = label->boundingBox();

    EXPECT_EQ(value.min, SCNVector3Zero);
    EXPECT_GT(value.max.x, dashes.max.x);
    EXPECT_GT(longer.max.x, value.max.x);
    // Height is the font's line height whatever the characters, so labels do not bob.
    EXPECT_EQ(dashes.max.y, value.max.y);
    EXPECT_GT(value.max.y, 16.0f);
    EXPECT_LT(value.max.y, 16.0f * 1.5f);
    EXPECT_FLOAT_EQ(value.max.z, 0.1f);

    text->setString("");
    EXPECT_EQ(label->boundingBox(), SCNBoundingBox{});
}

} // namespace
} // namespace vantri

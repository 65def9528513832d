/*
 * Checks LineSetNode, which measures a polygon as a chain of LineNode edges. The constructor
 * starts one edge at the first corner. updatePosition drags the current edge's end and, from the
 * second edge on, a closing edge from the first corner to that point, and returns the polygon's
 * area. addLine fixes the current edge and starts the next. The tests follow what each step adds
 * to or removes from the view's root node, the area and length labels and where they sit, and what
 * is left after the node is destroyed.
 */
#include "scene/LineSetNode.h"

#include "core/MeasurementUnit.h"
#include "core/PlaneDetector.h"
#include "platform/scenegraph/SCNText.h"

#include "tests/scene/SceneObjectTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vantri {
namespace {

using testing::cameraAt;
using testing::expectNear;

class LineSetNodeTest : public testing::SceneObjectTest {
protected:
    // Reads the text a label shows; the node's geometry has to be an SCNText.
    static std::string labelString(const SCNNode& node) {
        return std::dynamic_pointer_cast<SCNText>(node.geometry())->string();
    }
    // Only the first edge's two end markers are checked for blue.
    static void expectMarkerColours(const LineSetNode& area) {
        for (const auto& marker : {area.lines()[0]->startNode(), area.lines()[0]->endNode()}) {
            EXPECT_EQ(marker->geometry()->firstMaterial()->diffuse().contents(),
                      UIColor::blueColor());
        }
    }
    // Lays the corners in order: the area starts at the first, each further one is reached by
    // one update and fixed with addLine.
    std::unique_ptr<LineSetNode> areaThrough(const std::vector<SCNVector3>& corners) {
        auto area = std::make_unique<LineSetNode>(view, corners.front());
        for (std::size_t i = 1; i < corners.size(); ++i) {
            // No camera is given, so no label is turned. For example, corners {c0, c1} give two
            // edges: c0 to c1, which is fixed, and a new one that starts at c1.
            area->updatePosition(corners[i], std::nullopt, Unit::meter);
            area->addLine();
        }
        return area;
    }
};

TEST_F(LineSetNodeTest, WithOneEdgeItStretchesButShowsNoArea) {
    const SCNVector3 c0{0, 0.75f, 0};
    LineSetNode area(view, c0);
    ASSERT_EQ(area.lines().size(), 1u);
    EXPECT_EQ(&area.currentNode(), area.lines()[0].get());
    EXPECT_FALSE(area.closeNode());
    EXPECT_EQ(rootChildren(), 1u) << "the first corner's marker";
    EXPECT_EQ(area.lines()[0]->startNode()->parentNode(), root());
    expectMarkerColours(area);

    // One edge makes no polygon: the update returns 0, and the area label stays hidden and out of
    // the scene.
    EXPECT_EQ(area.updatePosition({0.4f, 0.75f, 0}, std::nullopt, Unit::meter), 0.0f);
    EXPECT_TRUE(area.textNode()->isHidden());
    EXPECT_FALSE(area.textNode()->hasParent());
    EXPECT_EQ(area.lines()[0]->endNode()->position(), SCNVector3(0.4f, 0.75f, 0));
}

TEST_F(LineSetNodeTest, ClosesThePolygonThroughTheCurrentPositionAndLabelsItsArea) {
    const SCNVector3 c0{0, 0.75f, 0};
    const SCNVector3 c1{0.6f, 0.75f, 0};
    const SCNVector3 e{0.6f, 0.75f, -0.4f};
    auto area = areaThrough({c0, c1});
    ASSERT_EQ(area->lines().size(), 2u);
    ASSERT_TRUE(area->closeNode());
    EXPECT_EQ(area->lines()[1]->startNode()->position(), c1);
    EXPECT_EQ(area->closeNode()->startNode()->position(), c0);
    EXPECT_EQ(area->closeNode()->startNode()->parentNode(), root());

    const float value = area->updatePosition(e, std::nullopt, Unit::centimeter);
    // C1, E and C0 form a right triangle with legs 0.6 and 0.4, so its area is 0.5 × 0.6 × 0.4 =
    // 0.12 square metres.
    EXPECT_NEAR(value, 0.12f, 1e-5f);
    const std::vector<SCNVector3> corners{c1, e, c0};
    // Exact equality with polygonArea over C1, E, C0 fixes the order in which the corners are
    // summed: the current edge's start, then the aimed point, then the first corner.
    EXPECT_EQ(value, std::fabs(polygonArea(corners)));
    EXPECT_EQ(labelString(*area->textNode()),
              (MeasurementUnit{value, true}.formattedString(Unit::centimeter)));
    EXPECT_FALSE(area->textNode()->isHidden());
    EXPECT_EQ(area->textNode()->parentNode(), root());
    const SCNVector3 centroid = (c1 + e + c0) * (1.0f / 3.0f);
    // The centroid (0.4, 0.75, −0.1333), raised 5 mm, gives (0.4, 0.755, −0.1333).
    expectNear(area->textNode()->position(), centroid + SCNVector3(0, 0.005f, 0), 1e-6f);
    const auto text = std::dynamic_pointer_cast<SCNText>(area->textNode()->geometry());
    EXPECT_EQ(text->font(), UIFont::boldSystemFontOfSize(10));
    EXPECT_EQ(area->textNode()->scale(), SCNVector3(0.002f, 0.002f, 0.002f));

    // The closing edge runs from C0 to E and shows its own length.
    const LineNode& close = *area->closeNode();
    EXPECT_EQ(close.endNode()->position(), e);
    EXPECT_EQ(labelString(*close.textNode()),
              (MeasurementUnit{(e - c0).length(), false}.formattedString(Unit::centimeter)));
}

TEST_F(LineSetNodeTest, TheAreaIsNeverNegativeWhicheverWayTheCornersTurn) {
    const std::vector<SCNVector3> square{{0, 0, 0}, {0.5f, 0, 0}, {0.5f, 0, -0.5f}};
    const SCNVector3 last{0, 0, -0.5f};
    auto forward = areaThrough(square);
    // Corners (0, 0), (0.5, 0), (0.5, −0.5) and (0, −0.5) in x–z make a 0.5 m square, so the area
    // is 0.25.
    EXPECT_NEAR(forward->updatePosition(last, std::nullopt, Unit::meter), 0.25f, 1e-5f);
    forward.reset();
    // The same square, walked the other way round; the returned area is still positive 0.25.
    auto backward = areaThrough({square[0], last, square[2]});
    EXPECT_NEAR(backward->updatePosition(square[1], std::nullopt, Unit::meter), 0.25f, 1e-5f);
}

TEST_F(LineSetNodeTest, AddLineReplacesTheClosingEdgeWhole) {
    auto area = areaThrough({{0, 0, 0}, {0.5f, 0, 0}});
    area->updatePosition({0.5f, 0, -0.3f}, std::nullopt, Unit::meter);
    const LineNode* oldClose = area->closeNode();
    ASSERT_TRUE(oldClose);
    const std::vector<std::shared_ptr<SCNNode>> oldNodes{oldClose->startNode(), oldClose->endNode(),
                                                         oldClose->lineNode(), oldClose->textNode(),
                                                         oldClose->lineNode()->target()};

    // With a closing edge showing, addLine takes all five of its nodes out of the scene rather
    // than reusing any of them.
    area->addLine();
    for (const auto& node : oldNodes) {
        EXPECT_FALSE(node->hasParent());
    }
    // There are now two fixed edges and a new current one.
    ASSERT_EQ(area->lines().size(), 3u);
    // This update builds a fresh closing edge from the first corner to (0, 0, −0.3).
    area->updatePosition({0, 0, -0.3f}, std::nullopt, Unit::meter);
    // Each of 3 edges and the one closing edge: two markers, label, line and target.
    EXPECT_EQ(rootChildren(), 4u * 5u + 1u) << "four LineNodes and the area label";
    // Each LineNode brings one CylinderLine and one target: three edges plus the closing one.
    EXPECT_EQ(rootChildrenOfKind<CylinderLine>(), 4);
    EXPECT_EQ(rootTargets(), 4);
}

TEST_F(LineSetNodeTest, AddLineBeforeTheFirstUpdateIsIgnored) {
    // The current edge's end has never moved: it would start the next edge at the origin.
    const SCNVector3 c0{1, 0.75f, -1};
    LineSetNode area(view, c0);
    area.addLine();
    EXPECT_EQ(area.lines().size(), 1u);
    EXPECT_FALSE(area.closeNode());
    // Only the first corner's marker is still in the scene.
    EXPECT_EQ(rootChildren(), 1u);

    // Also for the edge an accepted addLine has just started.
    area.updatePosition({1.4f, 0.75f, -1}, std::nullopt, Unit::meter);
    area.addLine();
    // This second addLine comes before the edge it would fix has moved, so it is dropped.
    area.addLine();
    ASSERT_EQ(area.lines().size(), 2u);
    // The triangle (1, −1), (1.4, −1), (1.4, −1.5) in x–z has area 0.5 × 0.4 × 0.5 = 0.1.
    EXPECT_NEAR(area.updatePosition({1.4f, 0.75f, -1.5f}, std::nullopt, Unit::meter), 0.1f, 1e-5f);
}

TEST_F(LineSetNodeTest, TheAreaLabelKeepsItsOrientationWhileTheEdgeLabelsTurn) {
    auto area = areaThrough({{0, 0, 0}, {0.5f, 0, 0}});
    const ARCamera camera = cameraAt({0, 1.2f, 0.8f}, {-0.7f, 1.1f, 0});
    area->updatePosition({0.5f, 0, -0.4f}, camera, Unit::meter);
    // The area label is never turned toward the camera, while both edge labels take the y angle
    // 1.1 passed to cameraAt.
    EXPECT_EQ(area->textNode()->orientation(), SCNQuaternionIdentity);
    EXPECT_NEAR(area->currentNode().textNode()->eulerAngles().y, 1.1f, 1e-5f);
    EXPECT_NEAR(area->closeNode()->textNode()->eulerAngles().y, 1.1f, 1e-5f);
}

TEST_F(LineSetNodeTest, DroppingAnUnfinishedAreaLeavesNothingInTheScene) {
    auto area = areaThrough({{0, 0, 0}, {0.5f, 0, 0}, {0.5f, 0, -0.5f}});
    area->updatePosition({0, 0, -0.5f}, std::nullopt, Unit::meter);
    ASSERT_EQ(area->textNode()->parentNode(), root());
    const auto label = area->textNode();
    // Destroying the node partway through a measurement takes every edge node and the area label
    // off the root.
    area.reset();
    EXPECT_EQ(rootChildren(), 0u);
    EXPECT_FALSE(label->hasParent());
}

} // namespace
} // namespace vantri

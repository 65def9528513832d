/*
 * Checks LineNode, which draws one measurement under the view's scene root: a green start marker,
 * a red end marker, a text label, and a CylinderLine aimed at a separate target node. Construction
 * attaches only the start marker; each updatePosition averages the end over the last eight points,
 * swaps in a new line and target, rewrites the label with the formatted length, places it above
 * the midpoint and, only when given a camera, turns it to the camera-facing yaw. Removal detaches
 * everything and may be repeated, destruction removes too, and with a null view lengths are still
 * returned while nothing is attached.
 */
#include "scene/LineNode.h"

#include "core/MeasurementUnit.h"
#include "platform/scenegraph/SCNText.h"
#include "scene/CameraFacingYaw.h"

#include "tests/scene/SceneObjectTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vantri {
namespace {

using testing::cameraAt;
using testing::expectNear;

class LineNodeTest : public testing::SceneObjectTest {
protected:
    // Green start and red end markers; with the fixture's view, nodes attach under its scene root.
    std::unique_ptr<LineNode> makeLine(const SCNVector3& start) {
        return std::make_unique<LineNode>(view, start, UIColor::greenColor(), UIColor::redColor());
    }
    // The label's geometry read as SCNText.
    static const SCNText& labelText(const LineNode& line) {
        return *std::dynamic_pointer_cast<SCNText>(line.textNode()->geometry());
    }
};

// A marker is a unit sphere scaled by 0.0025, so its radius is 0.0025 in world units, unlit and
// double sided.
void expectMarker(const SCNNode& node, const UIColor& color) {
    const auto sphere = std::dynamic_pointer_cast<SCNSphere>(node.geometry());
    ASSERT_TRUE(sphere);
    EXPECT_EQ(sphere->radius(), 1.0);
    EXPECT_EQ(node.scale(), SCNVector3(0.0025f, 0.0025f, 0.0025f));
    const auto material = sphere->firstMaterial();
    EXPECT_EQ(material->diffuse().contents(), color);
    EXPECT_EQ(material->lightingModelName(), SCNLightingModelConstant);
    EXPECT_TRUE(material->isDoubleSided());
}

TEST_F(LineNodeTest, StartsWithOnlyTheStartMarkerInTheScene) {
    const SCNVector3 start{0.1f, 0.75f, -0.3f};
    const auto line = makeLine(start);

    // Only the start marker is in the scene; the end marker waits unattached at the origin, the
    // label is unattached, and there is no line yet.
    ASSERT_EQ(rootChildren(), 1u);
    EXPECT_EQ(root()->childNodes()[0], line->startNode());
    EXPECT_EQ(line->startNode()->position(), start);
    expectMarker(*line->startNode(), UIColor::greenColor());
    expectMarker(*line->endNode(), UIColor::redColor());
    EXPECT_FALSE(line->endNode()->hasParent());
    EXPECT_EQ(line->endNode()->position(), SCNVector3Zero);
    EXPECT_FALSE(line->textNode()->hasParent());
    EXPECT_FALSE(line->lineNode());
    EXPECT_TRUE(line->recentFocusSquarePositions().empty());

    const SCNText& text = labelText(*line);
    // Before any update the label shows a placeholder, centred, truncated in the middle and scaled
    // by 0.002.
    EXPECT_EQ(text.string(), "--");
    EXPECT_FLOAT_EQ(static_cast<float>(text.extrusionDepth()), 0.1f);
    EXPECT_EQ(text.alignmentMode(), kCAAlignmentCenter);
    EXPECT_EQ(text.truncationMode(), kCATruncationMiddle);
    EXPECT_EQ(text.firstMaterial()->diffuse().contents(), UIColor::whiteColor());
    EXPECT_TRUE(text.firstMaterial()->isDoubleSided());
    EXPECT_EQ(line->textNode()->scale(), SCNVector3(0.002f, 0.002f, 0.002f));
}

TEST_F(LineNodeTest, TheFirstUpdateDrawsMarkerLabelAndOneCylinderFromStartToThePoint) {
    const SCNVector3 start{0.1f, 0.75f, -0.3f};
    const SCNVector3 p{0.4f, 0.75f, -0.7f};
    const auto line = makeLine(start);
    // From start to p is (0.3, 0, -0.4), length 0.5 m, which formats in centimetres as 50cm.
    const float length = line->updatePosition(p, std::nullopt, Unit::centimeter);

    const float expected = (p - start).length();
    EXPECT_NEAR(length, expected, 1e-6f);
    EXPECT_EQ(line->endNode()->position(), p);
    EXPECT_EQ(line->endNode()->parentNode(), root());
    EXPECT_EQ(line->textNode()->parentNode(), root());
    EXPECT_EQ(labelText(*line).string(),
              (MeasurementUnit{length, false}.formattedString(Unit::centimeter)));
    EXPECT_EQ(labelText(*line).string(), "50cm");
    EXPECT_EQ(labelText(*line).font(), UIFont::systemFontOfSize(16, UIFontWeightBold));

    // Start, end, label, the line and its look-at target.
    EXPECT_EQ(rootChildren(), 5u);
    // Exactly one CylinderLine, placed at the start, with its target at p.
    EXPECT_EQ(rootChildrenOfKind<CylinderLine>(), 1);
    const auto& cylinderLine = line->lineNode();
    ASSERT_TRUE(cylinderLine);
    EXPECT_EQ(cylinderLine->parentNode(), root());
    EXPECT_EQ(cylinderLine->position(), start);
    EXPECT_EQ(cylinderLine->target()->position(), p);
    EXPECT_EQ(cylinderLine->target()->parentNode(), root());

    // The cylinder as drawn, its constraint applied, runs from the start to p.
    const auto body = cylinderLine->childNodes().at(0)->childNodes().at(0);
    // The cylinder is the CylinderLine's grandchild; its height equals the length, with a 1 mm
    // radius and 16 sides.
    const auto cylinder = std::dynamic_pointer_cast<SCNCylinder>(body->geometry());
    ASSERT_TRUE(cylinder);
    EXPECT_NEAR(cylinder->height(), expected, 1e-6);
    EXPECT_NEAR(cylinder->radius(), 0.001, 1e-9);
    EXPECT_EQ(cylinder->radialSegmentCount(), 16);
    EXPECT_EQ(cylinder->firstMaterial()->diffuse().contents(), UIColor::whiteColor());
    // The presentation transform includes the look-at constraint; the cylinder runs along its
    // local y, so +half maps to the start and -half to p.
    const SCNMatrix4 drawn = body->presentationWorldTransform(clock->now());
    const float half = static_cast<float>(cylinder->height()) * 0.5f;
    expectNear(drawn.transformPoint({0, half, 0}), start, 1e-5f, "cylinder top");
    expectNear(drawn.transformPoint({0, -half, 0}), p, 1e-5f, "cylinder bottom");
}

TEST_F(LineNodeTest, TheEndFollowsTheMeanOfTheLastEightPositions) {
    const SCNVector3 start{0, 0, 0};
    const auto line = makeLine(start);
    std::vector<SCNVector3> points;
    // Nine points; the ninth update pushes points[0] out of the eight-point window.
    for (int i = 1; i <= 9; ++i) {
        points.push_back({0.1f * i, 0.01f * (i % 3), -0.05f * i});
    }
    float length = 0.0f;
    for (int i = 0; i < 9; ++i) {
        length = line->updatePosition(points[i], std::nullopt, Unit::meter);
        if (i < 8) {
            // Fewer than eight so far: the mean of all of them.
            SCNVector3 sum;
            for (int j = 0; j <= i; ++j) {
                sum += points[j];
            }
            expectNear(line->endNode()->position(), sum * (1.0f / (i + 1)), 1e-6f);
        }
    }
    // After nine updates the window is points[1] through points[8]; with the start at the origin,
    // the returned length is the mean's own length.
    SCNVector3 sum;
    for (int j = 1; j <= 8; ++j) {
        sum += points[j];
    }
    const SCNVector3 mean = sum * (1.0f / 8.0f);
    ASSERT_EQ(line->recentFocusSquarePositions().size(), 8u);
    EXPECT_EQ(line->recentFocusSquarePositions().front(), points[1]);
    expectNear(line->endNode()->position(), mean, 1e-6f);
    EXPECT_NEAR(length, mean.length(), 1e-6f);
    EXPECT_EQ(labelText(*line).string(),
              (MeasurementUnit{length, false}.formattedString(Unit::meter)));
    // The line's target follows the smoothed end, not the raw point.
    EXPECT_EQ(line->lineNode()->target()->position(), line->endNode()->position());
}

TEST_F(LineNodeTest, TheLabelStandsCentredAboveTheMidpointAndTurnsOnlyWithACamera) {
    const SCNVector3 start{0.2f, 0.7f, -0.4f};
    const auto line = makeLine(start);
    // A camera 1.4 m up, tilted down 0.6 rad, well short of the heading blend.
    const ARCamera camera = cameraAt({0, 1.4f, 0.6f}, {-0.6f, 0.8f, 0});
    const SCNVector3 p{-0.3f, 0.74f, -0.9f};
    line->updatePosition(p, camera, Unit::inch);

    const auto& label = line->textNode();
    // The label sits 3 cm above the midpoint of start and end.
    expectNear(label->position(),
               {(p.x + start.x) * 0.5f, (p.y + start.y) * 0.5f + 0.03f, (p.z + start.z) * 0.5f},
               1e-6f);
    const SCNBoundingBox box = label->boundingBox();
    ASSERT_GT(box.max.x - box.min.x, 0.0f);
    // The pivot is shifted by half the box's width, its full height and half its depth.
    const SCNMatrix4 pivot = SCNMatrix4MakeTranslation(
        (box.max.x - box.min.x) * 0.5f, box.max.y - box.min.y, (box.max.z - box.min.z) * 0.5f);
    EXPECT_EQ(label->pivot(), pivot);
    const float yaw = cameraFacingYaw(camera);
    // Turned about y alone, by the camera-facing yaw.
    EXPECT_NEAR(label->eulerAngles().y, yaw, 1e-5f);
    EXPECT_NEAR(label->eulerAngles().x, 0.0f, 1e-6f);

    // Without a camera the label keeps its turn; everything else still moves.
    const SCNQuaternion before = label->orientation();
    const SCNVector3 q{0.5f, 0.7f, -0.4f};
    line->updatePosition(q, std::nullopt, Unit::inch);
    EXPECT_EQ(label->orientation(), before);
    // Only two samples so far, so the end is their mean.
    EXPECT_EQ(line->endNode()->position(), (p + q) * 0.5f);
}

// Looking down at a length on the floor with the phone upright, before, inside and past the
// tilts where the label's heading blends over to the screen's: seen through the camera, the
// text's baseline runs level and left to right across the screen, and its front (the text's +z
// face) is turned squarely towards the camera. The screen heading the blend ends on equals the
// camera's own heading only straight down; on the way there it is within about 2.3 degrees,
// hence the bound.
TEST_F(LineNodeTest, SeenFromAboveTheLabelReadsLevelAndFacesTheCamera) {
    // Three degrees in radians: the bound on the baseline's tilt on screen and on the front's
    // angle away from the eye.
    const float kLevel = 3.0f * 3.1415927f / 180.0f;
    const SCNVector3 eye{0.3f, 1.4f, 0.4f};
    const CGSize screen = ARCamera::kDefaultViewportSize;
    // -0.8 comes before the blend, which runs from about 1.021 to 1.178 rad of downward tilt, -1.1
    // falls inside it, and -1.3 and -1.45 lie past it.
    for (const float pitch : {-0.8f, -1.1f, -1.3f, -1.45f}) {
        for (const float heading : {0.8f, -2.3f, 3.0f}) {
            SCOPED_TRACE(::testing::Message() << "pitch " << pitch << ", heading " << heading);
            const ARCamera camera = cameraAt(eye, {pitch, heading, 0});
            // A 40 cm length on the floor, its midpoint at the centre of the view.
            const SCNVector3 ahead =
                camera.rayDirection({screen.width / 2, screen.height / 2}, screen);
            // The ray through the screen centre meets the floor y = 0 at eye + ahead * t with t =
            // -eye.y / ahead.y, positive because the ray points down.
            const SCNVector3 middle = eye + ahead * (-eye.y / ahead.y);
            // Start and end lie 0.2 m either side of that point along world x.
            const auto line = makeLine(middle - SCNVector3{0.2f, 0, 0});
            line->updatePosition(middle + SCNVector3{0.2f, 0, 0}, camera, Unit::centimeter);

            const auto& label = line->textNode();
            const SCNText& text = labelText(*line);
            // A single text line, whose baseline ends are mapped to world space on the front face,
            // at z equal to the extrusion depth.
            ASSERT_EQ(text.layout().lines.size(), 1u);
            const SCNTextLine& baseline = text.layout().lines[0];
            const float front = static_cast<float>(text.extrusionDepth());
            const SCNVector3 left =
                label->convertPosition({baseline.x, baseline.baseline, front}, nullptr);
            const SCNVector3 right = label->convertPosition(
                {baseline.x + baseline.width, baseline.baseline, front}, nullptr);
            // projectPoint gives screen x and y with depth in z; both ends must lie in front of
            // the camera, within depth 0 to 1, and inside the screen.
            const SCNVector3 a = camera.projectPoint(left);
            const SCNVector3 b = camera.projectPoint(right);
            for (const SCNVector3& end : {a, b}) {
                ASSERT_GT(end.z, 0.0f);
                ASSERT_LT(end.z, 1.0f);
                ASSERT_GE(end.x, 0.0f);
                ASSERT_LE(end.x, screen.width);
                ASSERT_GE(end.y, 0.0f);
                ASSERT_LE(end.y, screen.height);
            }
            // The ends must be at least 20 points apart left to right, and the baseline within 3
            // degrees of horizontal on screen.
            EXPECT_GT(b.x - a.x, 20.0f) << "the baseline reads left to right";
            EXPECT_LT(std::fabs(std::atan2(b.y - a.y, b.x - a.x)), kLevel) << "and is level";

            // The label stands upright, so its front's normal is level; so is the way to the eye.
            const SCNVector3 normal = (label->convertPosition({0, 0, front + 1.0f}, nullptr) -
                                       label->convertPosition({0, 0, front}, nullptr))
                                          .normalized();
            const SCNVector3 centre = (left + right) * 0.5f;
            // The horizontal direction from the text's centre to the eye; the front's normal must
            // be within 3 degrees of it.
            const SCNVector3 towardsEye =
                SCNVector3{eye.x - centre.x, 0, eye.z - centre.z}.normalized();
            EXPECT_NEAR(normal.y, 0.0f, 1e-5f);
            EXPECT_GT(normal.dot(towardsEye), std::cos(kLevel)) << "the front faces the camera";
        }
    }
}

TEST_F(LineNodeTest, KeepsExactlyOneLineAndOneTargetWhileFollowing) {
    const auto line = makeLine({0, 0.7f, 0});
    // Keeps every line drawn so far, to check later that each replaced one and its target were
    // detached.
    std::vector<std::shared_ptr<CylinderLine>> replaced;
    for (int i = 0; i < 30; ++i) {
        line->updatePosition({0.01f * i, 0.7f, -0.02f * i}, std::nullopt, Unit::centimeter);
        replaced.push_back(line->lineNode());
        // After each update: start, end, label, one line and one target.
        EXPECT_EQ(rootChildren(), 5u) << i;
        EXPECT_EQ(rootChildrenOfKind<CylinderLine>(), 1) << i;
        EXPECT_EQ(rootTargets(), 1) << i;
    }
    // The last line is the current one and stays attached.
    replaced.pop_back();
    for (const auto& old : replaced) {
        EXPECT_FALSE(old->hasParent());
        EXPECT_FALSE(old->target()->hasParent());
    }
}

TEST_F(LineNodeTest, RemovingDetachesEverythingOnceAndDestroyingRemoves) {
    // Never updated: only the start marker was attached.
    auto fresh = makeLine({0, 0, -1});
    // A second line stays in the scene throughout, to show removal touches only its own nodes.
    const auto other = makeLine({1, 0, -1});
    // Removing twice leaves only the other line's start marker.
    fresh->removeFromScene();
    EXPECT_EQ(rootChildren(), 1u);
    EXPECT_EQ(root()->childNodes()[0], other->startNode());
    fresh->removeFromScene();
    EXPECT_EQ(rootChildren(), 1u);

    auto line = makeLine({0, 0, 0});
    line->updatePosition({0.3f, 0, 0}, std::nullopt, Unit::meter);
    line->updatePosition({0.3f, 0.1f, 0}, std::nullopt, Unit::meter);
    // The other line's start plus this line's start, end, label, line and target.
    EXPECT_EQ(rootChildren(), 6u);
    line->removeFromScene();
    EXPECT_EQ(rootChildren(), 1u);
    line->removeFromScene();
    EXPECT_EQ(rootChildren(), 1u);

    auto dropped = makeLine({0, 0, 0});
    dropped->updatePosition({0.3f, 0, 0}, std::nullopt, Unit::meter);
    EXPECT_EQ(rootChildren(), 6u);
    // Destroying the LineNode removes its nodes as removeFromScene does.
    dropped.reset();
    EXPECT_EQ(rootChildren(), 1u);
    EXPECT_EQ(root()->childNodes()[0], other->startNode());
}

TEST_F(LineNodeTest, WithoutAViewItMeasuresButAttachesNothing) {
    // A null view: the 3-4-5 triangle gives length 0.5, nothing gets a parent, and the root has no
    // children at all.
    LineNode line(nullptr, {0, 0, 0}, UIColor::greenColor(), UIColor::redColor());
    EXPECT_NEAR(line.updatePosition({0.3f, 0.4f, 0}, std::nullopt, Unit::meter), 0.5f, 1e-6f);
    EXPECT_FALSE(line.startNode()->hasParent());
    EXPECT_FALSE(line.endNode()->hasParent());
    EXPECT_FALSE(line.textNode()->hasParent());
    EXPECT_EQ(rootChildren(), 0u);
}

} // namespace
} // namespace vantri

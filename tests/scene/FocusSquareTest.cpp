/*
 * Checks the focus square scene object against timed expectations: its invisible, open starting
 * state and the layout of its eight segments and fill plane, its unlit on-top materials, the
 * close-and-open cycle driven by update calls with or without a plane anchor, the one-time flash
 * per plane, the eight-position averaging, the camera-distance scale and heading, and a full run
 * over the simulated living room. The fixture attaches each square under the scene root and
 * advances the shared clock one frame at a time, so actions and completion blocks fire at the
 * times the assertions name. The times passed to runUntil are seconds after kStartTime.
 */
#include "scene/FocusSquare.h"

#include "backends/sim/SimTrackingSource.h"
#include "backends/sim/SimWorldFile.h"
#include "hittest/WorldPosition.h"
#include "platform/runloop/ARSteppedDriver.h"
#include "platform/scenegraph/SCNGeometry.h"
#include "scene/CameraFacingYaw.h"

#include "tests/scene/SceneObjectTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vantri {
namespace {

using testing::cameraAt;
using testing::expectNear;
using testing::kStartTime;

// One 60 Hz frame: the step runUntil takes, and the small margin added past an animation's end so
// its completion has run.
constexpr double kFrame = 1.0 / 60.0;

// Builds a plane anchor with identity transform, zero centre and the given extent in x and z.
// Calling it again with the same identifier makes a separate object, which the flash test expects
// the square to treat as the plane it already visited.
std::shared_ptr<const ARPlaneAnchor> anchorNumber(ARAnchorIdentifier id, float extent = 1.0f) {
    return std::make_shared<ARPlaneAnchor>(id, SCNMatrix4Identity, SCNVector3{},
                                           SCNVector3{extent, 0, extent});
}

// Expected size and in-square position of one named segment; expectSegments always checks z
// against 0.
struct SegmentPlace {
    const char* name;
    float width, height, x, y;
};

// s1 ... s8 closed, as laid out, and open: 0.2 long and 0.15 nearer their corners.
constexpr SegmentPlace kClosed[] = {
    {"s1", 0.5f, 0.018f, -0.241f, -0.491f}, {"s2", 0.5f, 0.018f, 0.241f, -0.491f},
    {"s3", 0.018f, 0.5f, -0.5f, -0.25f},    {"s4", 0.018f, 0.5f, 0.5f, -0.25f},
    {"s5", 0.018f, 0.5f, -0.5f, 0.25f},     {"s6", 0.018f, 0.5f, 0.5f, 0.25f},
    {"s7", 0.5f, 0.018f, -0.241f, 0.491f},  {"s8", 0.5f, 0.018f, 0.241f, 0.491f}};
// Each open segment keeps its outer end at the corner: s1 closed spans x from -0.491 to 0.009, and
// open from -0.491 to -0.291.
constexpr SegmentPlace kOpen[] = {
    {"s1", 0.2f, 0.018f, -0.391f, -0.491f}, {"s2", 0.2f, 0.018f, 0.391f, -0.491f},
    {"s3", 0.018f, 0.2f, -0.5f, -0.4f},     {"s4", 0.018f, 0.2f, 0.5f, -0.4f},
    {"s5", 0.018f, 0.2f, -0.5f, 0.4f},      {"s6", 0.018f, 0.2f, 0.5f, 0.4f},
    {"s7", 0.2f, 0.018f, -0.391f, 0.491f},  {"s8", 0.2f, 0.018f, 0.391f, 0.491f}};

class FocusSquareTest : public testing::SceneObjectTest {
protected:
    // Attaching to the scene root lets the square's actions and animations run as the clock steps.
    std::shared_ptr<FocusSquare> makeSquare() {
        auto square = std::make_shared<FocusSquare>();
        root()->addChildNode(square);
        return square;
    }
    // Steps frame by frame, as the view's loop does, so completion blocks run on time.
    void runUntil(double t) {
        // Steps whole frames while the next one still lands on or before t, with 1e-9 slack
        // against rounding in the summed frame times, then a last stepTo(t) lands exactly on t.
        // From the start, runUntil(0.2) takes twelve frame steps, the twelfth already at about
        // 0.2.
        while (clock->now() - kStartTime + kFrame <= t + 1e-9) {
            stepTo(clock->now() - kStartTime + kFrame);
        }
        stepTo(t);
    }
    // Finds each segment by name anywhere below the square; the reference dynamic_cast throws if a
    // segment's geometry is not an SCNPlane, so a wrong shape fails the test instead of being
    // read.
    static void expectSegments(const FocusSquare& square, const SegmentPlace (&places)[8]) {
        for (const auto& place : places) {
            const auto node = square.childNodeWithName(place.name, true);
            ASSERT_TRUE(node) << place.name;
            const auto& plane = dynamic_cast<const SCNPlane&>(*node->geometry());
            EXPECT_NEAR(plane.width(), place.width, 1e-6) << place.name;
            EXPECT_NEAR(plane.height(), place.height, 1e-6) << place.name;
            expectNear(node->position(), {place.x, place.y, 0}, 1e-6f, place.name);
        }
    }
    // Reads the diffuse contents of the named segment's first material; it assumes the segment,
    // its geometry and its material all exist.
    static UIColor segmentColour(const FocusSquare& square, const char* name = "s1") {
        return *square.childNodeWithName(name, true)
                    ->geometry()
                    ->firstMaterial()
                    ->diffuse()
                    .contents();
    }
    // The fill plane's node opacity, which stays 0 except while a flash runs.
    static double fillOpacity(const FocusSquare& square) {
        return square.childNodeWithName("fillPlane", true)->opacity();
    }
};

TEST_F(FocusSquareTest, StartsInvisibleAndOpensFromTheClosedSizeThenPulses) {
    const auto square = makeSquare();
    // Invisible yet already open, with no position history and no visited planes.
    EXPECT_EQ(square->opacity(), 0.0);
    EXPECT_TRUE(square->isOpen());
    EXPECT_FALSE(square->isAnimating());
    EXPECT_FALSE(square->lastPosition());
    EXPECT_FALSE(square->lastPositionOnPlane());
    EXPECT_TRUE(square->recentFocusSquarePositions().empty());
    EXPECT_TRUE(square->anchorsOfVisitedPlanes().empty());

    ASSERT_EQ(square->childNodes().size(), 1u);
    const auto& node = square->squareNode();
    EXPECT_EQ(square->childNodes()[0], node);
    // A quarter turn about x lays the square's planes flat on a horizontal surface.
    EXPECT_EQ(node->eulerAngles(), SCNVector3(1.5707963f, 0, 0));
    std::vector<std::string> names;
    for (const auto& child : node->childNodes()) {
        names.push_back(child->name());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8",
                                               "fillPlane"}));
    ASSERT_TRUE(square->segments());

    // Opening: the model is open at once, the drawn square gets there in 0.175 s.
    expectSegments(*square, kOpen);
    // The model scale is set at once; the presentation starts at 0.97 of it and reaches 0.17
    // within 0.2 s, while s1 is still drawn at its closed place.
    EXPECT_EQ(node->scale(), SCNVector3(0.17f, 0.17f, 0.17f));
    EXPECT_NEAR(node->presentation(clock->now()).scale.x, 0.17f * 0.97f, 1e-6f);
    const auto s1 = square->childNodeWithName("s1", true);
    EXPECT_NEAR(s1->presentation(clock->now()).position.x, -0.241f, 1e-6f);
    // The pulse starts only once the opening has finished.
    EXPECT_FALSE(node->actionForKey("pulse"));
    runUntil(0.2);
    EXPECT_NEAR(node->presentation(clock->now()).scale.x, 0.17f, 1e-6f);
    EXPECT_TRUE(node->actionForKey("pulse"));
    runUntil(0.7);
    // Half a second into the pulse the opacity has fallen to about 0.4.
    EXPECT_NEAR(node->opacity(), 0.4, 0.05) << "half a second into the pulse";
}

TEST_F(FocusSquareTest, SegmentsAndFillPlaneAreUnlitAndDrawnOnTop) {
    const auto square = makeSquare();
    const auto fill = square->childNodeWithName("fillPlane", true);
    const auto& fillPlane = dynamic_cast<const SCNPlane&>(*fill->geometry());
    // The fill plane is 0.973 across, centred, and transparent until a flash.
    EXPECT_NEAR(fillPlane.width(), 0.973, 1e-6);
    EXPECT_NEAR(fillPlane.height(), 0.973, 1e-6);
    EXPECT_EQ(fill->opacity(), 0.0);
    EXPECT_EQ(fill->position(), SCNVector3Zero);

    // Rendering order 2 on the square and every child, with depth reads off, draws them over the
    // scene.
    EXPECT_EQ(square->squareNode()->renderingOrder(), 2);
    for (const auto& child : square->squareNode()->childNodes()) {
        EXPECT_EQ(child->renderingOrder(), 2) << child->name();
        const auto& materials = child->geometry()->materials();
        ASSERT_EQ(materials.size(), 1u);
        const auto& m = *materials[0];
        // Only the fill plane uses the light colour; the segments use the main one, in both
        // diffuse and emission.
        const UIColor colour = child->name() == "fillPlane" ? FocusSquare::focusSquareColorLight
                                                            : FocusSquare::focusSquareColor;
        EXPECT_EQ(m.diffuse().contents(), colour) << child->name();
        EXPECT_EQ(m.emission().contents(), colour) << child->name();
        EXPECT_EQ(m.ambient().contents(), UIColor::blackColor());
        EXPECT_EQ(m.lightingModelName(), SCNLightingModelConstant);
        EXPECT_TRUE(m.isDoubleSided());
        EXPECT_FALSE(m.readsFromDepthBuffer());
    }
    // Pins one component of the colour constant, so a change to it shows up here.
    EXPECT_NEAR(FocusSquare::focusSquareColor.green, 0.82882756, 1e-7);
}

TEST_F(FocusSquareTest, ClosesOverAPlaneRefusesToReopenWhileClosingAndOpensAfterwards) {
    const auto square = makeSquare();
    // Waits past the 0.175 s opening so the close starts from rest.
    runUntil(0.3);
    const SCNVector3 p{0.2f, 0.75f, -0.3f};
    const auto node = square->squareNode();

    // Over a plane, update closes at once in the model: opacity jumps to 0.99, the pulse is
    // removed and three scale animations, one per axis, are added under their key paths.
    square->update(p, anchorNumber(1), std::nullopt);
    EXPECT_FALSE(square->isOpen());
    EXPECT_TRUE(square->isAnimating());
    EXPECT_EQ(square->lastPositionOnPlane(), p);
    EXPECT_EQ(square->lastPosition(), p);
    EXPECT_FALSE(node->actionForKey("pulse"));
    EXPECT_EQ(node->opacity(), 0.99);
    EXPECT_EQ(node->animationKeys().size(), 3u);
    for (const char* key : {"transform.scale.x", "transform.scale.y", "transform.scale.z"}) {
        const auto animation = node->animationForKey(key);
        ASSERT_TRUE(animation) << key;
        EXPECT_EQ(animation->keyPath(), key);
    }
    // The segments close only after the opacity step, 0.35 s in.
    expectSegments(*square, kOpen);

    // Off the plane while closing: refused, the square stays closed.
    runUntil(0.6);
    // Update without an anchor records the position but, mid-close, leaves the square closed and
    // lastPositionOnPlane at p.
    const SCNVector3 q{0.4f, 0.7f, -0.5f};
    square->update(q, nullptr, std::nullopt);
    EXPECT_FALSE(square->isOpen());
    EXPECT_TRUE(square->isAnimating());
    EXPECT_EQ(square->lastPosition(), q);
    EXPECT_EQ(square->lastPositionOnPlane(), p);

    // Past the opacity step the segments are still closing: the close is not over, and leaving
    // the plane still does not reopen the square.
    runUntil(0.3 + 0.45);
    EXPECT_TRUE(square->isAnimating());
    square->update(q, nullptr, std::nullopt);
    EXPECT_FALSE(square->isOpen());

    // 0.35 + 0.175 s after the close the segments are closed and the square is at rest.
    runUntil(0.3 + 0.525 + 2 * kFrame);
    // Two frames after 0.3 + 0.35 + 0.175 the close has finished and the segments are in their
    // closed places.
    EXPECT_FALSE(square->isAnimating());
    expectSegments(*square, kClosed);

    // Closed: close is refused (no new animations), open is not.
    runUntil(1.2);
    // With no animations left, close(true) on a closed square must add none and start no fill
    // action.
    ASSERT_TRUE(node->animationKeys().empty());
    square->close(true);
    EXPECT_TRUE(node->animationKeys().empty());
    EXPECT_FALSE(square->childNodeWithName("fillPlane", true)->hasActions());
    EXPECT_FALSE(square->isAnimating());

    // Off a plane after the close, the square opens at once and its segments jump to their open
    // places.
    square->update(q, nullptr, std::nullopt);
    EXPECT_TRUE(square->isOpen());
    expectSegments(*square, kOpen);
    // Open: open again changes nothing.
    square->open();
    expectSegments(*square, kOpen);
    EXPECT_EQ(node->scale(), SCNVector3(0.17f, 0.17f, 0.17f));
    // The pulse is back 0.3 s after reopening, well past the 0.175 s opening.
    runUntil(1.5);
    EXPECT_TRUE(node->actionForKey("pulse"));
}

TEST_F(FocusSquareTest, TheCloseAnimationBouncesTheScale) {
    // Five keyframes a quarter apart over 0.7 s give four 0.175 s legs, each with its own timing
    // function. The values are 0.17 scaled by 1, 1.15, 1.15, 0.97 squared and 0.97: 0.17 * 1.15 =
    // 0.1955 and 0.17 * 0.9409 = 0.15995301.
    const auto animation = FocusSquare::scaleAnimation("transform.scale.y");
    EXPECT_EQ(animation->keyPath(), "transform.scale.y");
    EXPECT_EQ(animation->duration(), 0.7);
    EXPECT_EQ(animation->keyTimes(), (std::vector<double>{0.0, 0.25, 0.5, 0.75, 1.0}));
    const std::vector<float> values{0.17f, 0.1955f, 0.1955f, 0.15995301f, 0.1649f};
    ASSERT_EQ(animation->values().size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Compared as floats, so the values above must match bit for bit.
        EXPECT_EQ(static_cast<float>(animation->values()[i]), values[i]) << i;
    }
    const auto name = [](CAMediaTimingFunctionName n) {
        return CAMediaTimingFunction::functionWithName(n);
    };
    EXPECT_EQ(animation->timingFunctions(),
              (std::vector<CAMediaTimingFunction>{
                  name(kCAMediaTimingFunctionEaseOut), name(kCAMediaTimingFunctionLinear),
                  name(kCAMediaTimingFunctionEaseOut), name(kCAMediaTimingFunctionEaseInEaseOut)}));
}

TEST_F(FocusSquareTest, FlashesOnlyTheFirstTimeItLandsOnAPlane) {
    const auto square = makeSquare();
    runUntil(0.3);
    // Hue 0.1333 at full and at 0.3 saturation; with brightness 1 the smallest channel of the pale
    // colour is 1 - 0.3 = 0.7, checked on blue.
    const UIColor full = UIColor::colorWithHueSaturationBrightnessAlpha(0.1333, 1.0, 1.0, 1.0);
    const UIColor pale = UIColor::colorWithHueSaturationBrightnessAlpha(0.1333, 0.3, 1.0, 1.0);
    EXPECT_NEAR(pale.blue, 0.7, 1e-9);

    // Lands on plane 1 at 0.3: the segments start closing at 0.65 and finish at 0.825.
    square->update({0, 0.75f, 0}, anchorNumber(1), std::nullopt); // at 0.3
    // At 0.8 the flash has not begun; half way through the next 0.175 s (0.825 + 0.0875) the fill
    // is at 0.25 and the segments pale, and a frame after 1.0 both are back.
    runUntil(0.3 + 0.5);
    EXPECT_EQ(fillOpacity(*square), 0.0);
    EXPECT_EQ(segmentColour(*square), FocusSquare::focusSquareColor);
    runUntil(0.3 + 0.525 + 0.0875);
    EXPECT_NEAR(fillOpacity(*square), 0.25, 1e-6);
    for (const char* name : {"s1", "s5", "s8"}) {
        const UIColor c = segmentColour(*square, name);
        EXPECT_NEAR(c.red, pale.red, 1e-6);
        EXPECT_NEAR(c.green, pale.green, 1e-6);
        EXPECT_NEAR(c.blue, pale.blue, 1e-6);
    }
    runUntil(0.3 + 0.7 + kFrame);
    EXPECT_NEAR(fillOpacity(*square), 0.0, 1e-9);
    EXPECT_EQ(segmentColour(*square), full) << "the flash ends at full saturation";

    // Open elsewhere, then back onto the same plane (a later report of it): no flash.
    square->update({0.5f, 0.7f, 0}, nullptr, std::nullopt);
    ASSERT_TRUE(square->isOpen());
    runUntil(1.5);
    // A new anchor object with id 1 and extent 2 closes the square but starts no action on the
    // fill or any segment, and adds no visited plane.
    square->update({0, 0.75f, 0}, anchorNumber(1, 2.0f), std::nullopt);
    EXPECT_FALSE(square->isOpen());
    EXPECT_FALSE(square->childNodeWithName("fillPlane", true)->hasActions());
    const auto segments = square->segments();
    ASSERT_TRUE(segments);
    for (const auto& segment : *segments) {
        EXPECT_FALSE(segment->hasActions());
    }
    EXPECT_EQ(square->anchorsOfVisitedPlanes().size(), 1u);

    // A plane it has not been on yet flashes again.
    runUntil(2.5);
    square->update({0.5f, 0.7f, 0}, nullptr, std::nullopt);
    runUntil(3.0);
    // Reopened at 2.5, then on plane 2 at 3.0: the fill gets an action right away and the visited
    // set grows to two.
    square->update({0, 0, 0}, anchorNumber(2), std::nullopt);
    EXPECT_TRUE(square->childNodeWithName("fillPlane", true)->hasActions());
    EXPECT_EQ(square->anchorsOfVisitedPlanes().size(), 2u);
}

TEST_F(FocusSquareTest, FollowsTheMeanOfTheLastEightPositions) {
    const auto square = makeSquare();
    const SCNVector3 p{0.123f, 0.456f, -0.789f};
    // A single sample puts the square exactly on it.
    square->update(p, nullptr, std::nullopt);
    EXPECT_EQ(square->position(), p);

    std::vector<SCNVector3> points;
    // Eight more samples push the first out: the history holds exactly these eight, and the
    // position is their mean.
    for (int i = 0; i < 8; ++i) {
        points.push_back({0.1f * i, 0.75f, -0.03f * i * i});
        square->update(points.back(), nullptr, std::nullopt);
    }
    ASSERT_EQ(square->recentFocusSquarePositions(), points);
    SCNVector3 sum;
    for (const auto& point : points) {
        sum += point;
    }
    expectNear(square->position(), sum * (1.0f / 8.0f), 1e-6f);
}

TEST_F(FocusSquareTest, GrowsWithTheCameraDistanceAndTurnsWithItsHeading) {
    struct Case {
        float distance;
        float scale;
    };
    const SCNVector3 p{0.3f, 0.75f, -0.4f};
    // The camera looks straight down from the given height above p, so distance is the vertical
    // gap; 0.7 m gives scale 1, nearer shrinks it and 2 m grows it to 1.325.
    for (const Case c : {Case{0.35f, 0.5f}, Case{0.7f, 1.0f}, Case{2.0f, 1.325f}}) {
        const auto square = makeSquare();
        const ARCamera camera = cameraAt(p + SCNVector3(0, c.distance, 0), {-1.5707963f, 0.4f, 0});
        square->update(p, nullptr, camera);
        EXPECT_NEAR(square->scale().x, c.scale, 1e-5f) << c.distance;
        EXPECT_EQ(square->scale().x, square->scale().z);
        // An axis-angle rotation about y alone: y times the angle equals the camera-facing yaw,
        // with no x component.
        const SCNVector4 rotation = square->rotation();
        EXPECT_NEAR(rotation.y * rotation.w, cameraFacingYaw(camera), 1e-5f) << c.distance;
        EXPECT_NEAR(rotation.x, 0.0f, 1e-6f);

        // Without a camera: scale 1 and the turn kept.
        const SCNQuaternion turned = square->orientation();
        // Without a camera the scale resets to 1 but the orientation stays as the last camera left
        // it.
        square->update(p, nullptr, std::nullopt);
        EXPECT_EQ(square->scale(), SCNVector3(1, 1, 1));
        EXPECT_EQ(square->orientation(), turned);
        // Detached so the next case's square is the only one under the root.
        square->removeFromParentNode();
    }
}

// The living room's camera starts looking at the table; the tracker finds the table top as a
// plane after a moment, and the square, fed from the screen centre every frame, closes on it.
TEST_F(FocusSquareTest, ClosesOnTheTableTopOfTheSimulatedLivingRoom) {
    // Loads the default simulated world; on failure error holds the reason.
    auto world = loadSimWorld(defaultSimWorldPath());
    ASSERT_TRUE(world.world) << world.error;
    auto source = std::make_shared<SimTrackingSource>(*world.world);
    view->session()->setTrackingSource(source);
    ARSteppedDriver driver{*view, clock};
    ARWorldTrackingConfiguration configuration;
    configuration.setPlaneDetection(ARPlaneDetection::horizontal);
    // Horizontal plane detection on a reset session with anchors removed, so no plane is known at
    // first.
    view->session()->runWithConfiguration(
        configuration, ARSessionRunOptionResetTracking | ARSessionRunOptionRemoveExistingAnchors);
    const auto square = makeSquare();
    // The screen centre, the point hit-tested on each frame.
    const CGPoint centre{view->bounds().width() / 2, view->bounds().height() / 2};

    bool sawFeatureOnlyPosition = false;
    std::shared_ptr<const ARPlaneAnchor> closedOn;
    // At most 600 frames, stopping on the first frame the square has closed and remembering the
    // plane it closed on.
    for (int frame = 0; frame < 600 && !closedOn; ++frame) {
        driver.step();
        const auto hit = worldPosition(*view, centre);
        if (!hit.position) {
            continue;
        }
        // Records whether any hit came from feature points alone, with no plane anchor.
        sawFeatureOnlyPosition |= !hit.planeAnchor;
        const auto current = view->session()->currentFrame();
        // Passes the camera only when the session has a current frame.
        square->update(*hit.position, hit.planeAnchor,
                       current ? std::optional(current->camera()) : std::nullopt);
        if (!square->isOpen()) {
            closedOn = hit.planeAnchor;
        }
    }
    ASSERT_TRUE(closedOn) << "the square never closed";
    EXPECT_TRUE(sawFeatureOnlyPosition) << "feature points answer before the plane is found";
    // Maps the anchor back to the simulated surface it was found on.
    const SimSurface* surface = source->surfaceForAnchor(closedOn->identifier());
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->name, "table.top");
    EXPECT_TRUE(square->isAnimating());
    EXPECT_TRUE(square->anchorsOfVisitedPlanes().contains(closedOn));
    EXPECT_TRUE(square->childNodeWithName("fillPlane", true)->hasActions()) << "a first visit";

    // A few frames on, on the plane, the square sits on the table top and finishes closing.
    for (int frame = 0; frame < 45; ++frame) {
        driver.step();
        const auto hit = worldPosition(*view, centre);
        if (hit.position) {
            square->update(*hit.position, hit.planeAnchor,
                           view->session()->currentFrame()->camera());
        }
    }
    // By now the close has run out: the square stays closed and sits at the table height of 0.75,
    // and by the distance cases a scale above 1 means the camera is more than 0.7 m away.
    EXPECT_FALSE(square->isAnimating());
    EXPECT_FALSE(square->isOpen());
    EXPECT_NEAR(square->position().y, 0.75f, 0.01f);
    EXPECT_GT(square->scale().x, 1.0f) << "the camera is farther than 0.7 m";
}

} // namespace
} // namespace vantri

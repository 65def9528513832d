// The renderer on Mesa's llvmpipe: the room's picture from fixed cameras, scene content with
// the scene graph's depth, colour-mask, ordering and opacity rules, feature points, thin lines
// and labels, checked pixel by pixel where the rule is sharp and against reference pictures
// for the whole.
#include "backends/gles/GLRenderer.h"
#include "backends/sim/SimCapturedImage.h"
#include "platform/scenegraph/SCNNode.h"
#include "platform/scenegraph/SCNText.h"
#include "tests/backends/gles/RendererTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <vector>

namespace vantri {
namespace {

using testing::colourNear;
using testing::expectMatchesGolden;
using testing::kPictureHeight;
using testing::kPictureWidth;
using testing::Pixel;
using testing::RendererGLTest;
using testing::tableCamera;

constexpr float kTableTop = 0.75f;
constexpr float kHalfPi = 1.5707963f;
constexpr UIColor kRed{1.0, 0.0, 0.0, 1.0};
constexpr UIColor kGreen{0.0, 1.0, 0.0, 1.0};
constexpr UIColor kBlue{0.0, 0.0, 1.0, 1.0};
const Pixel kRedPixel{255, 0, 0, 255};
const Pixel kGreenPixel{0, 255, 0, 255};
const Pixel kBluePixel{0, 0, 255, 255};

std::shared_ptr<SCNMaterial> flat(const UIColor& colour) {
    auto m = SCNMaterial::material();
    m->diffuse().setContents(colour);
    m->setLightingModelName(SCNLightingModelConstant);
    return m;
}

std::shared_ptr<SCNNode> sphereAt(const SCNVector3& p, float radius, const UIColor& colour) {
    auto geometry = SCNSphere::sphereWithRadius(radius);
    geometry->setFirstMaterial(flat(colour));
    auto node = SCNNode::nodeWithGeometry(geometry);
    node->setPosition(p);
    return node;
}

// A horizontal rectangle (the plane turned to face up).
std::shared_ptr<SCNNode> floorPlaneAt(const SCNVector3& p, float width, float depth,
                                      std::shared_ptr<SCNMaterial> material) {
    auto geometry = SCNPlane::planeWithWidth(width, depth);
    geometry->setFirstMaterial(std::move(material));
    auto node = SCNNode::nodeWithGeometry(geometry);
    node->setPosition(p);
    node->setEulerAngles({-kHalfPi, 0, 0});
    return node;
}

// Green label text, centred over `p` and turned to face the table camera.
std::shared_ptr<SCNNode> labelAt(const SCNVector3& p, const std::string& string) {
    auto text = SCNText::textWithString(string, 0.1);
    text->setFont(UIFont::systemFontOfSize(16.0));
    text->setFirstMaterial(flat(kGreen));
    auto node = SCNNode::nodeWithGeometry(text);
    const SCNBoundingBox box = text->boundingBox();
    node->setPivot(SCNMatrix4MakeTranslation((box.max.x - box.min.x) / 2.0f, box.min.y, 0));
    node->setScale({0.002f, 0.002f, 0.002f});
    node->setPosition(p);
    node->setEulerAngles(tableCamera().eulerAngles());
    return node;
}

TEST_F(RendererGLTest, TheRoomMatchesItsReferencePictures) {
    const auto table = draw(frameOf(tableCamera()));
    ASSERT_TRUE(table);
    EXPECT_TRUE(table->isOpaque());
    expectMatchesGolden(*table, "room-table");
    const auto rug = draw(frameOf(testing::cameraAt({0.3f, 1.5f, 1.9f}, {0.0f, 0.0f, 1.0f})));
    ASSERT_TRUE(rug);
    expectMatchesGolden(*rug, "room-rug");
}

TEST_F(RendererGLTest, WithoutARoomTheBackdropIsNeutral) {
    renderer->setWorld(nullptr);
    const auto image = draw(frameOf(tableCamera()));
    ASSERT_TRUE(image);
    const int grey = static_cast<int>(std::lround(GLRenderer::kBackdropGrey * 255.0f));
    for (int y = 0; y < image->pixelHeight(); y += 7) {
        for (int x = 0; x < image->pixelWidth(); x += 7) {
            ASSERT_TRUE(colourNear(pixel(*image, {x, y}), {grey, grey, grey, 255}, 1));
        }
    }
}

// The torch beside the lens lights the room: the nearer the camera stands to a surface, the more
// it adds; dark, the picture is exactly the unlit room's.
TEST_F(RendererGLTest, TheTorchLightsTheRoomMostNearTheCamera) {
    const SCNVector3 target{0.1f, 0.75f, -0.3f}; // the table top, beside the book
    const SCNVector3 away = SCNVector3{0.0f, 0.7f, 1.0f}.normalized();
    const auto meanAround = [&](const GLFrame& frame, const UIImage& image) {
        const auto centre = pixelOf(frame, target);
        double sum = 0.0;
        int n = 0;
        for (int dy = -3; dy <= 3; ++dy) {
            for (int dx = -3; dx <= 3; ++dx) {
                const Pixel p = pixel(image, {centre[0] + dx, centre[1] + dy});
                sum += (p[0] + p[1] + p[2]) / 3.0;
                ++n;
            }
        }
        return sum / n;
    };
    std::vector<double> gains;
    for (const float distance : {0.4f, 0.8f, 1.6f}) {
        SCOPED_TRACE(distance);
        const ARCamera camera = testing::cameraAt(target + away * distance, target);
        GLFrame frame = frameOf(camera);
        const auto plain = draw(frame);
        frame.capturedImage =
            std::make_shared<const SimCapturedImage>(testing::livingRoomWorld(), camera, 0.0f);
        const auto dark = draw(frame);
        frame.capturedImage =
            std::make_shared<const SimCapturedImage>(testing::livingRoomWorld(), camera, 1.0f);
        const auto lit = draw(frame);
        ASSERT_TRUE(plain && dark && lit);
        EXPECT_EQ(dark->rgba(), plain->rgba()) << "a dark torch changes nothing";
        gains.push_back(meanAround(frame, *lit) - meanAround(frame, *dark));
    }
    EXPECT_GT(gains[2], 3.0) << "lit at 1.6 m too";
    EXPECT_GT(gains[1], gains[2] + 10.0);
    EXPECT_GT(gains[0], gains[1] + 10.0);
}

// Below the frame's resolution the room is drawn at the camera's and scaled up bilinearly, the
// virtual content over it at the frame's own; at or above the frame's, or given no resolution at
// all, the picture is the one drawn without it.
TEST_F(RendererGLTest, AtALowerCameraResolutionOnlyTheRoomIsScaledUp) {
    SCNScene scene;
    scene.rootNode()->addChildNode(sphereAt({0.1f, kTableTop + 0.05f, -0.3f}, 0.04f, kRed));
    const GLFrame frame = frameOf(tableCamera(), &scene);
    const auto full = draw(frame);
    const auto room = draw(frameOf(tableCamera()));
    ASSERT_TRUE(full && room);
    for (const double k : {0.5, 2.0, 0.0, -1.0, std::nan(""), HUGE_VAL}) {
        renderer->setCameraResolution(k);
        const auto same = draw(frame);
        ASSERT_TRUE(same);
        EXPECT_EQ(same->rgba(), full->rgba()) << "at " << k << " pixels a point";
    }

    // A quarter of a pixel a point: the 375 x 812 point view's room at 94 x 203.
    renderer->setCameraResolution(0.25);
    const auto coarse = draw(frame);
    renderer->setCameraResolution(0.0);
    const auto camera = draw(frameOf(tableCamera(), nullptr, 94, 203));
    ASSERT_TRUE(coarse && camera);
    const auto bilinear = [&](int x, int y, int c) {
        const auto at = [&](int i, int j) {
            i = std::clamp(i, 0, camera->pixelWidth() - 1);
            j = std::clamp(j, 0, camera->pixelHeight() - 1);
            return double((*camera->pixelAt(i, j))[c]);
        };
        const double u = (x + 0.5) * camera->pixelWidth() / kPictureWidth - 0.5;
        const double v = (y + 0.5) * camera->pixelHeight() / kPictureHeight - 0.5;
        const int i = static_cast<int>(std::floor(u)), j = static_cast<int>(std::floor(v));
        const double fu = u - i, fv = v - j;
        return (at(i, j) * (1 - fu) + at(i + 1, j) * fu) * (1 - fv) +
               (at(i, j + 1) * (1 - fu) + at(i + 1, j + 1) * fu) * fv;
    };
    int roomPixels = 0, redPixels = 0, roomDiffers = 0, beyondTwo = 0;
    double sumOff = 0.0;
    for (int y = 0; y < kPictureHeight; ++y) {
        for (int x = 0; x < kPictureWidth; ++x) {
            const Pixel withContent = pixel(*full, {x, y});
            const Pixel got = pixel(*coarse, {x, y});
            if (withContent == kRedPixel) {
                ++redPixels;
                ASSERT_EQ(got, kRedPixel) << "content at (" << x << ", " << y << ")";
            } else if (withContent == pixel(*room, {x, y})) {
                ++roomPixels;
                roomDiffers += got == withContent ? 0 : 1;
                for (int c = 0; c < 3; ++c) {
                    const double off = std::abs(got[c] - bilinear(x, y, c));
                    sumOff += off;
                    beyondTwo += off > 2.0 ? 1 : 0;
                }
                ASSERT_EQ(got[3], 255);
            }
        }
    }
    EXPECT_GT(redPixels, 100);
    EXPECT_GT(roomPixels, kPictureWidth * kPictureHeight * 9 / 10);
    EXPECT_GT(roomDiffers, roomPixels / 10) << "the room is drawn coarser";
    // The rasteriser's filtering is a little coarser than the exact weights; the room scaled up
    // half a camera pixel off already doubles the mean and gives ten times the outliers.
    EXPECT_LT(sumOff / (3.0 * roomPixels), 0.4);
    EXPECT_LT(beyondTwo, 3 * roomPixels / 200);
}

// A device's camera picture fills the view the right way up, and stands in for the room.
TEST_F(RendererGLTest, ADevicesCameraPictureFillsTheViewTheRightWayUp) {
    // Quadrants: red top left, green top right, blue bottom left, white bottom right.
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const bool top = y < 2, left = x < 2;
            const std::array<std::uint8_t, 4> c =
                top ? (left ? std::array<std::uint8_t, 4>{255, 0, 0, 255}
                            : std::array<std::uint8_t, 4>{0, 255, 0, 255})
                    : (left ? std::array<std::uint8_t, 4>{0, 0, 255, 255}
                            : std::array<std::uint8_t, 4>{255, 255, 255, 255});
            rgba.insert(rgba.end(), c.begin(), c.end());
        }
    }
    GLFrame frame = frameOf(tableCamera(), nullptr, 40, 80);
    frame.capturedImage =
        std::make_shared<const ARPixelCapturedImage>(UIImage::imageWithRGBA(4, 4, std::move(rgba)));
    const auto image = draw(frame);
    ASSERT_TRUE(image);
    EXPECT_TRUE(colourNear(pixel(*image, {4, 4}), {255, 0, 0, 255}, 2));
    EXPECT_TRUE(colourNear(pixel(*image, {35, 4}), {0, 255, 0, 255}, 2));
    EXPECT_TRUE(colourNear(pixel(*image, {4, 75}), {0, 0, 255, 255}, 2));
    EXPECT_TRUE(colourNear(pixel(*image, {35, 75}), {255, 255, 255, 255}, 2));
}

// The picture is drawn with the very projection hit tests use: around the book, every pixel
// whose whole area the room's own ray cast puts on the book is blue, and every pixel it puts
// wholly elsewhere is not.
TEST_F(RendererGLTest, ThePictureLinesUpWithTheCameraProjection) {
    const GLFrame frame = frameOf(tableCamera(), nullptr, 375, 812);
    const auto image = draw(frame);
    ASSERT_TRUE(image);
    const SimWorld& world = *testing::livingRoomWorld();
    const SimSurface* bookTop = world.surface("book.top");
    ASSERT_TRUE(bookTop);
    const auto centre = pixelOf(frame, bookTop->center);
    const auto onBook = [&](double x, double y) {
        const CGPoint screen{x * frame.viewportSize.width / frame.pixelWidth,
                             y * frame.viewportSize.height / frame.pixelHeight};
        const auto hit = world.raycast(frame.camera.position(),
                                       frame.camera.rayDirection(screen, frame.viewportSize), 10);
        return hit && world.surfaces[hit->surface].name.starts_with("book");
    };
    int book = 0, table = 0;
    for (int y = centre[1] - 30; y <= centre[1] + 30; ++y) {
        for (int x = centre[0] - 50; x <= centre[0] + 50; ++x) {
            const bool corners[] = {onBook(x, y), onBook(x + 1, y), onBook(x, y + 1),
                                    onBook(x + 1, y + 1), onBook(x + 0.5, y + 0.5)};
            if (std::adjacent_find(std::begin(corners), std::end(corners), std::not_equal_to<>()) !=
                std::end(corners)) {
                continue; // an edge pixel, shared by the book and what lies around it
            }
            const Pixel p = pixel(*image, {x, y});
            const bool blue = p[2] > p[0] + 20;
            EXPECT_EQ(blue, corners[0]) << "pixel " << x << ", " << y;
            (corners[0] ? book : table) += 1;
        }
    }
    EXPECT_GT(book, 200);
    EXPECT_GT(table, 200);
}

TEST_F(RendererGLTest, MarkersOnTheTableTopLandOnTheTable) {
    SCNScene scene;
    const SCNVector3 start{-0.35f, kTableTop, -0.15f};
    const SCNVector3 end{0.2f, kTableTop, -0.45f};
    scene.rootNode()->addChildNode(sphereAt(start, 0.01f, kRed));
    scene.rootNode()->addChildNode(sphereAt(end, 0.01f, kRed));
    auto line = SCNCylinder::cylinderWithRadius(0.002, (end - start).length());
    line->setFirstMaterial(flat(kBlue));
    auto lineNode = SCNNode::nodeWithGeometry(line);
    lineNode->setPosition((start + end) * 0.5f);
    // The cylinder's y axis turned onto the segment: a quarter turn about z, then the heading.
    const SCNVector3 d = end - start;
    lineNode->setEulerAngles({0, std::atan2(-d.z, d.x), -kHalfPi});
    scene.rootNode()->addChildNode(lineNode);
    scene.rootNode()->addChildNode(
        labelAt((start + end) * 0.5f + SCNVector3{0, 0.03f, 0}, "63.0cm"));

    const GLFrame frame = frameOf(tableCamera(), &scene);
    const auto image = draw(frame);
    ASSERT_TRUE(image);
    expectMatchesGolden(*image, "markers-on-table");
    EXPECT_TRUE(colourNear(pixel(*image, pixelOf(frame, start)), kRedPixel));
    EXPECT_TRUE(colourNear(pixel(*image, pixelOf(frame, end)), kRedPixel));
    // The segment's middle lies under the label; a quarter of the way along it is bare.
    EXPECT_TRUE(colourNear(pixel(*image, pixelOf(frame, start + d * 0.25f)), kBluePixel, 60));
}

// A depth-only plane at the table top hides what lies below it; content that ignores the depth
// buffer shows through, and without the plane the flat camera picture hides nothing.
TEST_F(RendererGLTest, DepthOnlyPlanesHideWhatLiesBehindThem) {
    struct Case {
        const char* name;
        bool occlusionPlane;
        bool readsDepth;
        bool visible;
    };
    const Case cases[] = {
        {"behind a depth-only plane", true, true, false},
        {"drawn over the depth buffer", true, false, true},
        {"without an occlusion plane", false, true, true},
    };
    const SCNVector3 below{0.0f, kTableTop - 0.06f, -0.3f};
    for (const Case& c : cases) {
        SCNScene scene;
        if (c.occlusionPlane) {
            auto mask = SCNMaterial::material();
            mask->setColorBufferWriteMask(SCNColorMaskNone);
            auto plane = floorPlaneAt({0, kTableTop, -0.3f}, 1.2f, 0.8f, mask);
            plane->setRenderingOrder(-1);
            scene.rootNode()->addChildNode(plane);
        }
        auto ball = sphereAt(below, 0.04f, kRed);
        ball->geometry()->firstMaterial()->setReadsFromDepthBuffer(c.readsDepth);
        scene.rootNode()->addChildNode(ball);
        const GLFrame frame = frameOf(tableCamera(), &scene);
        const auto image = draw(frame);
        ASSERT_TRUE(image) << c.name;
        const Pixel p = pixel(*image, pixelOf(frame, below));
        EXPECT_EQ(bool(colourNear(p, kRedPixel)), c.visible) << c.name;
        if (!c.visible) {
            // The room shows through where the plane drew no colour.
            const auto bare = draw(frameOf(tableCamera()));
            ASSERT_TRUE(bare);
            EXPECT_TRUE(colourNear(p, pixel(*bare, pixelOf(frame, below)), 0)) << c.name;
            expectMatchesGolden(*image, "occlusion-hidden");
        }
    }
}

// Higher rendering orders are drawn later, whatever the tree order; opacity blends.
TEST_F(RendererGLTest, RenderingOrderAndOpacity) {
    const SCNVector3 at{0.0f, kTableTop + 0.1f, -0.3f};
    struct Case {
        const char* name;
        int firstOrder;  // the red sphere, added first
        int secondOrder; // the green sphere, added second
        double secondOpacity;
        Pixel expected;
    };
    const Case cases[] = {
        {"same order: the later child on top", 0, 0, 1.0, kGreenPixel},
        {"higher order on top though added first", 5, 0, 1.0, kRedPixel},
        {"half transparent over red", 0, 0, 0.5, {128, 128, 0, 255}},
    };
    for (const Case& c : cases) {
        SCNScene scene;
        auto first = sphereAt(at, 0.03f, kRed);
        first->setRenderingOrder(c.firstOrder);
        first->geometry()->firstMaterial()->setReadsFromDepthBuffer(false);
        auto second = sphereAt(at, 0.03f, kGreen);
        second->setRenderingOrder(c.secondOrder);
        second->setOpacity(c.secondOpacity);
        second->geometry()->firstMaterial()->setReadsFromDepthBuffer(false);
        scene.rootNode()->addChildNode(first);
        scene.rootNode()->addChildNode(second);
        const GLFrame frame = frameOf(tableCamera(), &scene);
        const auto image = draw(frame);
        ASSERT_TRUE(image);
        EXPECT_TRUE(colourNear(pixel(*image, pixelOf(frame, at)), c.expected, 3)) << c.name;
    }
}

// Content is drawn in a layer of its own and laid over the picture: translucent content mixes
// with the picture, and content reaching behind the camera (whose screen area cannot be
// bounded) is still drawn in full.
TEST_F(RendererGLTest, ContentLayerBlendsWithThePictureAndIsNeverClipped) {
    renderer->setWorld(nullptr);
    const int grey = static_cast<int>(std::lround(GLRenderer::kBackdropGrey * 255.0f));
    SCNScene scene;
    const SCNVector3 at{0.2f, kTableTop + 0.1f, -0.3f};
    auto veil = sphereAt(at, 0.05f, UIColor::whiteColor());
    veil->setOpacity(0.5);
    scene.rootNode()->addChildNode(veil);
    // From behind the camera's eye, below and to its right, to the far side of the table.
    const ARCamera camera = tableCamera();
    const SCNVector3 from = camera.position() + SCNVector3{0.15f, -0.3f, 0.3f};
    const SCNVector3 to{0.0f, kTableTop, -0.6f};
    auto rod = SCNCylinder::cylinderWithRadius(0.01, (to - from).length());
    rod->setFirstMaterial(flat(kBlue));
    auto rodNode = SCNNode::nodeWithGeometry(rod);
    rodNode->setPosition((from + to) * 0.5f);
    // Turns the cylinder's y axis onto the rod's direction.
    const SCNVector3 direction = (to - from).normalized();
    const SCNVector3 axis = direction.cross({0, 1, 0});
    rodNode->setOrientation(
        SCNQuaternionFromAxisAngle({axis.x, axis.y, axis.z, -std::acos(direction.dot({0, 1, 0}))}));
    scene.rootNode()->addChildNode(rodNode);
    const GLFrame frame = frameOf(camera, &scene);
    const auto image = draw(frame);
    ASSERT_TRUE(image);
    const int mixed = (255 + grey + 1) / 2;
    EXPECT_TRUE(colourNear(pixel(*image, pixelOf(frame, at)), {mixed, mixed, mixed, 255}, 3));
    EXPECT_EQ(pixel(*image, pixelOf(frame, at))[3], 255);
    // Along the rod, wherever it is in view, also far from its end on the table.
    const auto end = pixelOf(frame, to);
    int checked = 0;
    for (float t = 0.02f; t < 0.99f; t += 0.01f) {
        const SCNVector3 p = from + (to - from) * t;
        const auto at = pixelOf(frame, p);
        if (camera.projectPoint(p, frame.viewportSize).z >= 1.0f || at[0] < 0 || at[1] < 0 ||
            at[0] >= kPictureWidth || at[1] >= kPictureHeight) {
            continue;
        }
        checked += std::abs(at[1] - end[1]) > 40 ? 1 : 0;
        EXPECT_TRUE(colourNear(pixel(*image, at), kBluePixel, 3)) << "t = " << t;
    }
    EXPECT_GT(checked, 0);
}

TEST_F(RendererGLTest, SingleSidedPlanesVanishFromBehindAndDoubleSidedOnesDoNot) {
    const SCNVector3 at{0.0f, kTableTop + 0.1f, -0.3f};
    for (const bool doubleSided : {false, true}) {
        SCNScene scene;
        auto material = flat(kBlue);
        material->setDoubleSided(doubleSided);
        // Facing away from the camera: the plane's front is its +z side, turned half round.
        auto geometry = SCNPlane::planeWithWidth(0.1, 0.1);
        geometry->setFirstMaterial(material);
        auto node = SCNNode::nodeWithGeometry(geometry);
        node->setPosition(at);
        node->setEulerAngles({0, 3.1415925f, 0});
        scene.rootNode()->addChildNode(node);
        const GLFrame frame = frameOf(tableCamera(), &scene);
        const auto image = draw(frame);
        ASSERT_TRUE(image);
        EXPECT_EQ(bool(colourNear(pixel(*image, pixelOf(frame, at)), kBluePixel)), doubleSided);
    }
}

TEST_F(RendererGLTest, FeaturePointsAreDrawnOnlyWhenGiven) {
    // On the plain back wall, clear of the table.
    std::vector<SCNVector3> points;
    for (int i = 0; i < 5; ++i) {
        points.push_back({-0.4f + 0.2f * i, 1.3f, -1.99f});
    }
    const auto cloud = std::make_shared<ARPointCloud>(points, std::vector<std::uint64_t>(5, 0));
    GLFrame frame = frameOf(tableCamera(), nullptr, 375, 812);
    const auto yellow = [](const Pixel& p) { return p[0] > 220 && p[1] > 180 && p[2] < 80; };
    const auto bare = draw(frame);
    frame.featurePoints = cloud;
    const auto shown = draw(frame);
    ASSERT_TRUE(bare && shown);
    for (const SCNVector3& point : points) {
        EXPECT_FALSE(yellow(pixel(*bare, pixelOf(frame, point))));
        EXPECT_TRUE(yellow(pixel(*shown, pixelOf(frame, point))));
    }
}

// A 1 mm line a metre away, drawn at the phone's full resolution, slightly tilted so that a
// renderer without anti-aliasing would draw it as steps: every column across it must hold
// about the same amount of line.
TEST_F(RendererGLTest, AThinLineIsDrawnEvenlyWithoutSteps) {
    // Facing the plain white part of the back wall from a metre away.
    const ARCamera camera = testing::cameraAt({-1.0f, 1.4f, -0.95f}, {-1.0f, 1.4f, -2.0f});
    SCNScene scene;
    auto line = SCNCylinder::cylinderWithRadius(0.0005, 0.3);
    line->setFirstMaterial(flat(UIColor::blackColor()));
    auto node = SCNNode::nodeWithGeometry(line);
    node->setPosition({-1.0f, 1.4f, -1.95f});
    node->setEulerAngles({0, 0, -kHalfPi + 0.05f});
    scene.rootNode()->addChildNode(node);
    const GLFrame frame = frameOf(camera, &scene, 750, 1624);
    const auto image = draw(frame);
    ASSERT_TRUE(image);

    const auto left = pixelOf(frame, {-1.1f, 1.4f, -1.95f});
    const auto right = pixelOf(frame, {-0.9f, 1.4f, -1.95f});
    std::vector<double> ink; // per column, how much darker than the wall it is
    for (int x = left[0]; x <= right[0]; ++x) {
        double sum = 0.0;
        for (int y = left[1] - 25; y <= left[1] + 25; ++y) {
            const Pixel p = pixel(*image, {x, y});
            const Pixel wall = pixel(*image, {x, left[1] - 40});
            sum += std::max(0, wall[1] - p[1]) / 255.0;
        }
        ink.push_back(sum);
    }
    ASSERT_GT(ink.size(), 100u);
    std::vector<double> sorted = ink;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    EXPECT_GT(median, 0.8); // about a pixel and a half of line in each column
    for (std::size_t i = 0; i < ink.size(); ++i) {
        EXPECT_NEAR(ink[i], median, 0.3 * median) << "column " << left[0] + int(i);
    }
}

// A length label changes with every frame while it is dragged: textures of strings no longer
// shown are dropped, and a string that stays is drawn from the texture it already has.
TEST_F(RendererGLTest, LabelTexturesDoNotPileUpWhileALengthIsDragged) {
    renderer->setWorld(nullptr);
    SCNScene scene;
    auto steady = labelAt({-0.1f, kTableTop, -0.3f}, "steady");
    auto dragged = labelAt({0.1f, kTableTop, -0.3f}, "0.0cm");
    scene.rootNode()->addChildNode(steady);
    scene.rootNode()->addChildNode(dragged);
    auto* text = static_cast<SCNText*>(dragged->geometry().get());
    GLFrame frame = frameOf(tableCamera(), nullptr, 32, 64);
    std::size_t most = 0;
    for (int i = 0; i < 300; ++i) {
        text->setString(std::to_string(i) + ".0cm");
        frame.drawList = scene.commitDrawList(0.0);
        ASSERT_TRUE(renderer->render(frame));
        most = std::max(most, renderer->cachedTextCount());
    }
    EXPECT_LE(most, GLTextTextures::kKeepFrames + 3);
    EXPECT_GE(most, 2u);
}

// The label's ink lies inside the box the scene graph measured for it, and fills its width.
TEST_F(RendererGLTest, LabelsAreDrawnInsideTheirMeasuredBox) {
    SCNScene scene;
    const SCNVector3 at{0.0f, kTableTop + 0.05f, -0.3f};
    auto label = labelAt(at, "123.4cm");
    scene.rootNode()->addChildNode(label);
    const GLFrame frame = frameOf(tableCamera(), &scene, 375, 812);
    const auto image = draw(frame);
    ASSERT_TRUE(image);

    const SCNBoundingBox box = label->geometry()->boundingBox();
    const SCNMatrix4 world = label->worldTransform();
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const float x : {box.min.x, box.max.x}) {
        for (const float y : {box.min.y, box.max.y}) {
            const auto p = pixelOf(frame, world.transformPoint({x, y, box.max.z}));
            minX = std::min(minX, float(p[0]));
            maxX = std::max(maxX, float(p[0]));
            minY = std::min(minY, float(p[1]));
            maxY = std::max(maxY, float(p[1]));
        }
    }
    int inkMinX = 1 << 30, inkMaxX = -1, outside = 0;
    for (int y = 0; y < image->pixelHeight(); ++y) {
        for (int x = 0; x < image->pixelWidth(); ++x) {
            const Pixel p = pixel(*image, {x, y});
            if (!(p[1] > 200 && p[0] < 80 && p[2] < 80)) {
                continue;
            }
            inkMinX = std::min(inkMinX, x);
            inkMaxX = std::max(inkMaxX, x);
            outside += (x < minX - 1 || x > maxX + 1 || y < minY - 1 || y > maxY + 1) ? 1 : 0;
        }
    }
    EXPECT_EQ(outside, 0);
    ASSERT_GE(inkMaxX, 0) << "no label drawn";
    EXPECT_GT(inkMaxX - inkMinX, 0.85f * (maxX - minX));
}

} // namespace
} // namespace vantri

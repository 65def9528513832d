// The whole application run headless through the one frame loop: a screen built as a phone
// app builds it (its own AR view and session, on the backends the program chose), composited in
// view order, and the same run giving the same pictures, byte for byte.
#include "backends/headless/HeadlessApplicationBackend.h"
#include "backends/headless/HeadlessRenderer.h"
#include "platform/foundation/MainQueue.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"
#include "tests/backends/sim/SimTestRig.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/HeadlessRendererTest.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantri {
namespace {

using testing::livingRoom;

const CGRect kARFrame = CGRectMake(20, 120, 335, 560);
const CGRect kLabelFrame = CGRectMake(40, 160, 295, 80);
const CGRect kSwatchFrame = CGRectMake(300, 720, 40, 40);

// A screen as the app writes one: it makes its own AR view and runs a fresh session on it,
// naming no backend. Its delegate turns the swatch red in the frame the script asks for.
class CompositeController : public UIViewController, public ARSCNViewDelegate {
public:
    void viewDidLoad() override {
        view()->setBackgroundColor(UIColor::blackColor());
        sceneView = std::make_shared<ARSCNView>(kARFrame);
        view()->addSubview(sceneView);
        label = std::make_shared<UILabel>(kLabelFrame);
        label->setText("Over the picture");
        label->setTextColor(UIColor::whiteColor());
        label->setBackgroundColor(UIColor(0.0, 0.0, 1.0, 1.0));
        label->setAlpha(0.5);
        view()->addSubview(label);
        swatch = std::make_shared<UIView>(kSwatchFrame);
        swatch->setBackgroundColor(UIColor::whiteColor());
        view()->addSubview(swatch);
    }
    void viewWillAppear(bool) override {
        sceneView->setDelegate(std::dynamic_pointer_cast<ARSCNViewDelegate>(shared_from_this()));
        ARWorldTrackingConfiguration configuration;
        configuration.setPlaneDetection(ARPlaneDetection::horizontal);
        sceneView->session()->runWithConfiguration(configuration,
                                                   ARSessionRunOptionResetTracking |
                                                       ARSessionRunOptionRemoveExistingAnchors);
    }
    // The rendering side, as the app's frame update: hand the work to the main queue.
    void rendererUpdateAtTime(ARSCNView&, double time) override {
        MainQueue::main().async([this, time] {
            if (redFrom && time >= *redFrom) {
                swatch->setBackgroundColor(UIColor(1.0, 0.0, 0.0, 1.0));
            }
        });
    }

    std::shared_ptr<ARSCNView> sceneView;
    std::shared_ptr<UILabel> label;
    std::shared_ptr<UIView> swatch;
    std::optional<double> redFrom;
};

std::shared_ptr<CompositeController> gController;

class CompositeDelegate : public UIApplicationDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(
        UIApplication&, const std::optional<UIApplicationLaunchOptions>&) override {
        MainQueue::main().async([this] {
            auto window = std::make_shared<UIWindow>(UIScreen::mainScreen().bounds());
            gController = std::make_shared<CompositeController>();
            window->setRootViewController(gController);
            setWindow(window);
            window->makeKeyAndVisible();
        });
        return true;
    }
};

struct AppRun {
    std::shared_ptr<UIImage> picture;  // the whole screen at the last frame
    std::shared_ptr<UIImage> snapshot; // the AR view's own snapshot at the same frame
    bool swatchRedInPicture = false;
    bool swatchWasRedBefore = false;
    ARFrameRef frame;
    int status = -1;
};

class ScreenCompositeGLTest : public testing::HeadlessRendererTest {
protected:
    void SetUp() override {
        HeadlessRendererTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ARSession::setDefaultTrackingSourceFactory(
            [] { return std::make_shared<SimTrackingSource>(livingRoom()); });
        ARSCNView::setDefaultRenderer(renderer);
        UIApplicationRegisterDelegateClass<CompositeDelegate>("CompositeDelegate");
    }
    void TearDown() override {
        ARSession::setDefaultTrackingSourceFactory({});
        ARSCNView::setDefaultRenderer(nullptr);
        UIApplicationSetBackend(nullptr);
        gController.reset();
        MainQueue::main().setClock(std::make_shared<SteadyClock>());
        HeadlessRendererTest::TearDown();
    }

    // A second of the app; the swatch is asked to turn red in the last frame, whose picture is
    // taken.
    AppRun runOnce() {
        AppRun run;
        auto clock = std::make_shared<ManualClock>(50.0);
        std::string error;
        auto backend = HeadlessApplicationBackend::create(clock, {1.0 / 30.0, 1.0}, &error);
        EXPECT_TRUE(backend) << error;
        const double last = 50.0 + 1.0;
        backend->setFrameHandler([&](double now) {
            if (std::fabs(now - (last - 1.0 / 30.0)) < 1e-9) {
                gController->redFrom = last;
                run.swatchWasRedBefore = gController->swatch->backgroundColor()->green < 0.5;
                backend->requestPicture([&](std::shared_ptr<UIImage> picture) {
                    run.picture = std::move(picture);
                    run.snapshot = gController->sceneView->snapshot();
                    run.frame = gController->sceneView->session()->currentFrame();
                });
            }
        });
        UIApplicationSetBackend(backend);
        char arg0[8] = "vantri";
        char* argv[2] = {arg0, nullptr};
        run.status = UIApplicationMain(1, argv, std::nullopt, "CompositeDelegate");
        EXPECT_EQ(backend->picturesDrawn(), 1u) << "only the frame asked for is drawn";
        return run;
    }
};

std::array<std::uint8_t, 4> at(const UIImage& image, double x, double y) {
    const auto px =
        image.pixelAt(static_cast<int>(x * image.scale()), static_cast<int>(y * image.scale()));
    return px ? *px : std::array<std::uint8_t, 4>{};
}

TEST_F(ScreenCompositeGLTest, TheARViewIsDrawnInViewOrderUnderTheViewsAboveIt) {
    const AppRun run = runOnce();
    ASSERT_EQ(run.status, 0);
    ASSERT_TRUE(run.picture) << "the picture was not drawn";
    ASSERT_TRUE(run.snapshot) << "the screen's own AR view has no renderer";
    ASSERT_TRUE(run.frame) << "the screen's own session got no frame from the default source";
    EXPECT_TRUE(std::dynamic_pointer_cast<const SimCapturedImage>(run.frame->capturedImage()))
        << "the frame brings the room's picture";
    const UIImage& picture = *run.picture;
    const UIImage& snapshot = *run.snapshot;
    EXPECT_EQ(picture.pixelWidth(), 375);
    EXPECT_EQ(picture.pixelHeight(), 812);
    EXPECT_EQ(snapshot.pixelWidth(), 335);
    EXPECT_EQ(snapshot.pixelHeight(), 560);

    // Outside the AR view: the black root view.
    for (const CGPoint p : {CGPoint{5, 5}, CGPoint{10, 400}, CGPoint{187, 700}}) {
        EXPECT_EQ(at(picture, p.x, p.y), (std::array<std::uint8_t, 4>{0, 0, 0, 255}))
            << "at " << p.x << ", " << p.y;
    }
    // Inside it and not under the label: the AR view's own picture of the same frame.
    int same = 0, compared = 0;
    for (double y = 260; y < 670; y += 17) {
        for (double x = 30; x < 345; x += 13) {
            const auto a = at(picture, x, y);
            const auto b = at(snapshot, x - kARFrame.minX(), y - kARFrame.minY());
            ++compared;
            same += std::abs(a[0] - b[0]) <= 2 && std::abs(a[1] - b[1]) <= 2 &&
                    std::abs(a[2] - b[2]) <= 2;
        }
    }
    EXPECT_GE(same, compared * 99 / 100);
    // Under the half-transparent label: half blue over the room's picture.
    const CGPoint under{50, 225};
    const auto mixed = at(picture, under.x, under.y);
    const auto room = at(snapshot, under.x - kARFrame.minX(), under.y - kARFrame.minY());
    EXPECT_NEAR(mixed[2], (255 + room[2]) / 2.0, 3);
    EXPECT_NEAR(mixed[0], room[0] / 2.0, 3);
    // The swatch its delegate's block turned red in this very frame is red in the picture.
    EXPECT_FALSE(run.swatchWasRedBefore);
    EXPECT_EQ(at(picture, kSwatchFrame.midX(), kSwatchFrame.midY()),
              (std::array<std::uint8_t, 4>{255, 0, 0, 255}));

    testing::expectMatchesGolden(picture, "screen-composite", {8, 0.01});
}

TEST_F(ScreenCompositeGLTest, TheSameRunGivesTheSamePictureByteForByte) {
    const AppRun first = runOnce();
    const AppRun second = runOnce();
    ASSERT_TRUE(first.picture && second.picture);
    EXPECT_TRUE(first.picture->rgba() == second.picture->rgba());
    ASSERT_TRUE(first.frame && second.frame);
    EXPECT_TRUE(first.frame->hasSameContents(*second.frame));
}

} // namespace
} // namespace vantri

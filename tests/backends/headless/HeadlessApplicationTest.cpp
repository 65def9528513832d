#include "backends/headless/HeadlessApplicationBackend.h"

#include "platform/foundation/MainQueue.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vantri {
namespace {

// What the scripted app saw, with the time since launch of each event.
struct Transcript {
    std::vector<std::string> events;
    int taps = 0;
    std::shared_ptr<UIView> box;
    std::vector<double> boxAlphaAtFrames;
};
Transcript gTranscript;
std::shared_ptr<HeadlessApplicationBackend> gBackend;
double gLaunch = 0.0;

std::string at(const std::string& what) {
    const double t = MainQueue::main().clock().now() - gLaunch;
    return what + " @" + std::to_string(static_cast<long>(std::lround(t * 1000)));
}

// A window with a button that stops the run when tapped a third time, and a box that fades
// out over half a second from the launch.
class ScriptedDelegate : public UIApplicationDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(
        UIApplication&, const std::optional<UIApplicationLaunchOptions>&) override {
        gLaunch = MainQueue::main().clock().now();
        auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 375, 812));
        auto root = std::make_shared<UIViewController>();
        window->setRootViewController(root);
        setWindow(window);
        window->makeKeyAndVisible();
        auto button = UIButton::buttonWithType();
        button->setFrame(CGRectMake(147.5, 702, 80, 80));
        button->addAction(
            [](UIControl&) {
                gTranscript.events.push_back(at("tap"));
                if (++gTranscript.taps == 3) {
                    gBackend->stop(5);
                }
            },
            UIControlEventTouchUpInside);
        root->view()->addSubview(button);
        gTranscript.box = std::make_shared<UIView>(CGRectMake(10, 10, 50, 50));
        root->view()->addSubview(gTranscript.box);
        UIView::animateWithDuration(
            0.5, [] { gTranscript.box->setAlpha(0.0); },
            [](bool finished) { gTranscript.events.push_back(at(finished ? "faded" : "cut")); });
        MainQueue::main().after(0.25, [] { gTranscript.events.push_back(at("timer")); });
        return true;
    }
};

class HeadlessApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        gTranscript = {};
        UIApplicationRegisterDelegateClass<ScriptedDelegate>("ScriptedDelegate");
    }
    void TearDown() override {
        UIApplicationSetBackend(nullptr);
        gBackend.reset();
        gTranscript = {};
        MainQueue::main().runUntilIdle();
        MainQueue::main().setClock(std::make_shared<SteadyClock>());
    }

    int run(HeadlessApplicationBackend::Options options,
            const std::function<void(HeadlessApplicationBackend&)>& script) {
        clock = std::make_shared<ManualClock>(1000.0);
        std::string error;
        gBackend = HeadlessApplicationBackend::create(clock, options, &error);
        EXPECT_TRUE(gBackend) << error;
        script(*gBackend);
        gBackend->setFrameHandler([](double now) {
            gTranscript.boxAlphaAtFrames.push_back(gTranscript.box->presentation(now).alpha);
        });
        UIApplicationSetBackend(gBackend);
        char arg0[8] = "vantri";
        char* argv[2] = {arg0, nullptr};
        return UIApplicationMain(1, argv, std::nullopt, "ScriptedDelegate");
    }

    std::shared_ptr<ManualClock> clock;
};

TEST_F(HeadlessApplicationTest, ScriptedTouchesTimersAndAnimationsRunOnTheFrameClock) {
    const int status = run({1.0 / 60.0, 1.0}, [](HeadlessApplicationBackend& b) {
        b.addTap({187, 742}, 0.3);        // lifts at 0.35, exactly on frame 21
        b.addTap({187, 742}, 0.401, 0.0); // between frames: delivered at frame 25 (0.4167)
        b.addTap({20, 20}, 0.6);          // on the box, not the button: nothing
        b.addTap({187, 742}, 2.0);        // after the end: never delivered
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(gTranscript.events,
              (std::vector<std::string>{"timer @250", "tap @350", "tap @417", "faded @500"}));
    EXPECT_EQ(gBackend->framesRun(), 61u); // 0, 1/60, ..., 60/60 s
    EXPECT_EQ(gBackend->undeliveredTouches(), 2u);
    EXPECT_DOUBLE_EQ(clock->now(), 1001.0);
    // The fade, as each frame saw it: opaque at the launch, half-way in the middle (the
    // default curve eases in and out, so exactly 0.5 at the midpoint), gone from 0.5 s on.
    ASSERT_EQ(gTranscript.boxAlphaAtFrames.size(), 61u);
    EXPECT_DOUBLE_EQ(gTranscript.boxAlphaAtFrames[0], 1.0);
    EXPECT_NEAR(gTranscript.boxAlphaAtFrames[15], 0.5, 1e-6);
    EXPECT_GT(gTranscript.boxAlphaAtFrames[10], gTranscript.boxAlphaAtFrames[20]);
    EXPECT_DOUBLE_EQ(gTranscript.boxAlphaAtFrames[30], 0.0);
}

TEST_F(HeadlessApplicationTest, TheAppCanStopTheLoopWithAStatus) {
    const int status = run({0.1, 10.0}, [](HeadlessApplicationBackend& b) {
        b.addTap({187, 742}, 0.0, 0.0);
        b.addTap({187, 742}, 0.3, 0.0);
        b.addTap({187, 742}, 0.9, 0.0);
    });
    // Time moves in whole frames: the 0.25 s timer runs in the 0.3 s frame, as soon as the
    // main queue runs after the finger comes down, and so before the finger lifts and taps.
    // The third tap stops the run at the end of its frame, long before ten seconds.
    EXPECT_EQ(status, 5);
    EXPECT_EQ(gTranscript.events, (std::vector<std::string>{"tap @0", "timer @300", "tap @300",
                                                            "faded @500", "tap @900"}));
    EXPECT_EQ(gBackend->framesRun(), 10u);
    EXPECT_EQ(gBackend->undeliveredTouches(), 0u);
}

// A schedule sets each frame's time, as a replay runs recorded frames: timers and touches follow
// it; a time before the frame before's holds the clock, and the run ends past its duration.
TEST_F(HeadlessApplicationTest, AScheduleSetsEachFramesTime) {
    std::vector<double> times;
    const int status = run({1.0 / 60.0, 1.0}, [&](HeadlessApplicationBackend& b) {
        b.setFrameSchedule([](std::size_t frame, double previous) {
            if (frame == 2) {
                return previous - 5.0; // never backwards
            }
            return frame < 5 ? 1000.0 + 0.1 * static_cast<double>(frame) : previous + 0.3;
        });
        b.addTap({187, 742}, 0.35, 0.0);
    });
    EXPECT_EQ(status, 0);
    // Frames at 0, 0.1, 0.1 (held), 0.3, 0.4, then 0.7 and 1.0; the tap at 0.35 comes at 0.4.
    EXPECT_EQ(gTranscript.events,
              (std::vector<std::string>{"timer @300", "tap @400", "faded @700"}));
    EXPECT_EQ(gBackend->framesRun(), 7u);
    EXPECT_DOUBLE_EQ(clock->now(), 1001.0);
}

TEST_F(HeadlessApplicationTest, OptionsThatCannotMakeARunAreRefused) {
    const auto clock = std::make_shared<ManualClock>();
    struct Case {
        std::shared_ptr<ManualClock> clock;
        HeadlessApplicationBackend::Options options;
        std::string error;
    };
    const Case cases[] = {
        {nullptr, {}, "the headless main loop needs a manual clock"},
        {clock, {0.0, 1.0}, "frame interval: expected a positive number of seconds"},
        {clock, {NAN, 1.0}, "frame interval: expected a positive number of seconds"},
        {clock, {0.1, -1.0}, "duration: expected zero or more seconds"},
        {clock, {0.1, INFINITY}, "duration: expected zero or more seconds"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(HeadlessApplicationBackend::create(c.clock, c.options, &error));
        EXPECT_EQ(error, c.error);
    }
}

} // namespace
} // namespace vantri

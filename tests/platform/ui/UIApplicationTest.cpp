/*
 * Tests UIApplicationMain: how it makes the delegate and the application from registered names,
 * the order of the launch calls, how the backend loop's return value becomes the exit code, and
 * the cleanup once the loop returns. A recording delegate and a recording backend push strings
 * onto gLog. The backend also keeps weak pointers to the delegate and to a window it creates, so a
 * test can see that both have been released. The fixture registers both recorders before each test
 * and clears the backend afterwards, because the backend is set for the whole process.
 */
#include "platform/ui/UIApplication.h"

#include "platform/foundation/MainQueue.h"
#include "platform/services/IdleTimerService.h"
#include "platform/ui/UIWindow.h"
#include "tests/support/UITestSupport.h"

#include <string>
#include <vector>

namespace vantri {
namespace {

// Written by the delegate and the backend, and read by the tests; SetUp clears it.
std::vector<std::string> gLog;

class RecordingDelegate : public UIApplicationDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(
        UIApplication& app, const std::optional<UIApplicationLaunchOptions>& options) override {
        gLog.push_back(options ? "launched with options" : "launched");
        gLog.push_back(&app == &UIApplication::sharedApplication() ? "shared" : "other");
        return true;
    }
};

class CustomApplication : public UIApplication {};

// Weak pointers keep nothing alive, so expired() shows whether UIApplicationMain released these
// objects.
std::weak_ptr<UIApplicationDelegate> gDelegate;
std::weak_ptr<UIWindow> gWindow;

class RecordingBackend : public UIApplicationBackend {
public:
    void applicationWillLaunch(UIApplication&) override { gLog.push_back("will launch"); }
    int runMainLoop(UIApplication& app) override {
        gLog.push_back(app.delegate() ? "loop with delegate" : "loop");
        if (dynamic_cast<CustomApplication*>(&UIApplication::sharedApplication())) {
            gLog.push_back("custom application");
        }
        gDelegate = app.delegate();
        if (const auto delegate = app.delegate()) {
            // A window the app made, and a block still waiting that holds on to it.
            auto window = std::make_shared<UIWindow>();
            delegate->setWindow(window);
            gWindow = window;
            // Apart from the delegate, this pending block is the only other holder of the window,
            // and its 60-second delay keeps it queued after the loop returns.
            MainQueue::main().after(60.0, [window] {});
        }
        // UIApplicationMain passes this value back as its own result.
        return 7;
    }
};

class ApplicationMainTest : public testing::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        gLog.clear();
        UIApplicationRegisterDelegateClass<RecordingDelegate>("AppDelegate");
        UIApplicationSetBackend(std::make_shared<RecordingBackend>());
    }
    void TearDown() override {
        UIApplicationSetBackend(nullptr);
        UITest::TearDown();
    }
    // argv ends with a null pointer, as a real main receives it.
    char arg0[8] = "vantri";
    char* argv[2] = {arg0, nullptr};
};

TEST_F(ApplicationMainTest, MakesTheDelegateByNameLaunchesAndRunsTheBackendsLoop) {
    EXPECT_EQ(UIApplicationMain(1, argv, std::nullopt, "AppDelegate"), 7);
    EXPECT_EQ(gLog, (std::vector<std::string>{"will launch", "launched", "shared",
                                              "loop with delegate"}));
    // Once the loop has returned, the app's objects are gone, not left for static destruction:
    // the delegate, its window, and the waiting block that held the window.
    EXPECT_TRUE(gDelegate.expired());
    EXPECT_TRUE(gWindow.expired());
    EXPECT_EQ(MainQueue::main().pendingCount(), 0u);
    EXPECT_EQ(UIApplication::sharedApplication().delegate(), nullptr);

    UIApplicationRegisterClass("CustomApplication",
                               [] { return std::make_shared<CustomApplication>(); });
    gLog.clear();
    // With no delegate name, the loop runs without a delegate, and the registered custom class
    // becomes the shared application.
    EXPECT_EQ(UIApplicationMain(1, argv, "CustomApplication", std::nullopt), 7);
    EXPECT_EQ(gLog, (std::vector<std::string>{"will launch", "loop", "custom application"}));
}

TEST_F(ApplicationMainTest, UnknownNamesOrNoBackendRunNothing) {
    // An unregistered delegate or application name, or a missing backend, makes UIApplicationMain
    // return 1 before the backend's will-launch call, so nothing is logged.
    EXPECT_EQ(UIApplicationMain(1, argv, std::nullopt, "NoSuchDelegate"), 1);
    EXPECT_EQ(UIApplicationMain(1, argv, "NoSuchApplication", "AppDelegate"), 1);
    UIApplicationSetBackend(nullptr);
    EXPECT_EQ(UIApplicationMain(1, argv, std::nullopt, "AppDelegate"), 1);
    EXPECT_TRUE(gLog.empty());
}

TEST_F(ApplicationMainTest, TheIdleTimerFlagIsTheDeviceServicesOne) {
    UIApplication& app = UIApplication::sharedApplication();
    // The application forwards the flag to the shared idle timer service and reads it back from
    // there, so a change made on the service shows up in the app.
    app.setIdleTimerDisabled(true);
    EXPECT_TRUE(IdleTimerService::shared().idleTimerDisabled());
    EXPECT_TRUE(app.isIdleTimerDisabled());
    IdleTimerService::shared().setIdleTimerDisabled(false);
    EXPECT_FALSE(app.isIdleTimerDisabled());
}

} // namespace
} // namespace vantri

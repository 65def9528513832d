#include "platform/ui/PhotoLibraryAuthorizationPrompt.h"

#include "platform/foundation/Paths.h"
#include "platform/services/PHPhotoLibrary.h"
#include "platform/services/PrivacySettings.h"
#include "platform/ui/UIAlertController.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/UITestSupport.h"

#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vantri {
namespace {

// The measuring screen as the key window, with the prompt installed and a home of its own.
class PhotoPromptTest : public testing::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        setHomeOverride(home.path());
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        runQueue();
        installPhotoLibraryAuthorizationPrompt();
    }
    void TearDown() override {
        // A prompt still up holds its request: take it down and let the answer reach the handler
        // while this fixture lives.
        screen->dismissViewControllerAnimated(false);
        UITest::TearDown();
        PHPhotoLibrary::sharedPhotoLibrary().waitUntilIdle();
        PHPhotoLibrary::setAuthorizationPrompt({});
        UIApplication::sharedApplication().setKeyWindow(nullptr);
        setHomeOverride({});
    }

    // Asks for access; the answers arrive on the library's thread.
    void request() {
        PHPhotoLibrary::requestAuthorization([results = results](PHAuthorizationStatus status) {
            std::lock_guard lock(results->mutex);
            results->answers.push_back(status);
        });
    }
    std::vector<PHAuthorizationStatus> answered() {
        PHPhotoLibrary::sharedPhotoLibrary().waitUntilIdle();
        std::lock_guard lock(results->mutex);
        return results->answers;
    }
    void forgetAnswers() {
        std::lock_guard lock(results->mutex);
        results->answers.clear();
    }
    std::shared_ptr<UIAlertController> prompt(const std::shared_ptr<UIViewController>& over) {
        return std::dynamic_pointer_cast<UIAlertController>(over->presentedViewController());
    }
    // Taps the button titled `title` as a finger would: at its centre in the window.
    void tapButton(const std::shared_ptr<UIAlertController>& alert, const std::string& title) {
        for (const auto& action : alert->actions()) {
            if (action->title() == title) {
                const auto button = alert->buttonForAction(action);
                const CGRect f = button->convertRectToView(button->bounds(), nullptr);
                tap(*window, {f.midX(), f.midY()});
                return;
            }
        }
        ADD_FAILURE() << "no button " << title;
    }
    std::string storedFile() const {
        std::ifstream in(PrivacySettings::file());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    test::ScratchFolder home;
    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRectMake(0, 0, 375, 812));
    std::shared_ptr<UIViewController> screen = std::make_shared<UIViewController>();
    struct Results {
        std::mutex mutex;
        std::vector<PHAuthorizationStatus> answers;
    };
    std::shared_ptr<Results> results = std::make_shared<Results>();
};

TEST_F(PhotoPromptTest, TheFirstRequestAsksAndTheTappedButtonIsTheStoredAnswer) {
    struct Case {
        const char* button;
        PHAuthorizationStatus status;
        const char* stored;
    };
    const Case cases[] = {
        {"Allow", PHAuthorizationStatusAuthorized, "\"authorized\""},
        {"Don't Allow", PHAuthorizationStatusDenied, "\"denied\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        test::ScratchFolder caseHome;
        setHomeOverride(caseHome.path());
        forgetAnswers();
        request();
        runQueue();
        const auto alert = prompt(screen);
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), "Allow Vantri to save photos to your Pictures folder?");
        ASSERT_EQ(alert->actions().size(), 2u);
        EXPECT_EQ(alert->actions()[0]->title(), "Don't Allow");
        EXPECT_EQ(alert->actions()[0]->style(), UIAlertActionStyleCancel);
        EXPECT_EQ(alert->actions()[1]->title(), "Allow");
        EXPECT_EQ(alert->actions()[1]->style(), UIAlertActionStyleDefault);
        EXPECT_TRUE(answered().empty()); // waiting for the user

        stepTo(clock->now() - testing::kUIStart + 0.5);
        tapButton(alert, c.button);
        stepTo(clock->now() - testing::kUIStart + 0.5);
        EXPECT_EQ(answered(), (std::vector{c.status}));
        EXPECT_EQ(PrivacySettings::photosAuthorization(), c.status);
        EXPECT_NE(storedFile().find(c.stored), std::string::npos) << storedFile();
        EXPECT_EQ(screen->presentedViewController(), nullptr);

        // Answered once: later requests get the stored answer without asking.
        request();
        runQueue();
        EXPECT_EQ(screen->presentedViewController(), nullptr);
        EXPECT_EQ(answered(), (std::vector{c.status, c.status}));
    }
}

TEST_F(PhotoPromptTest, AsksOverWhatIsShownAndRequestsMeanwhileShareTheAnswer) {
    auto message = std::make_shared<UIViewController>();
    screen->presentViewController(message, false);
    runQueue();
    std::thread([this] { request(); }).join(); // from the library's kind of caller: any thread
    EXPECT_EQ(message->presentedViewController(), nullptr); // not inside the caller
    runQueue();
    const auto alert = prompt(message);
    ASSERT_NE(alert, nullptr);
    request();
    runQueue();
    EXPECT_EQ(alert->presentedViewController(), nullptr); // one question on screen
    stepTo(0.5);
    tapButton(alert, "Allow");
    request(); // while the alert fades out
    runQueue();
    EXPECT_EQ(alert->presentedViewController(), nullptr);
    stepTo(1.0);
    EXPECT_EQ(answered(), (std::vector<PHAuthorizationStatus>(3, PHAuthorizationStatusAuthorized)));
    EXPECT_EQ(PrivacySettings::photosAuthorization(), PHAuthorizationStatusAuthorized);
}

TEST_F(PhotoPromptTest, WithNoOneToAskOrNoTapTheRequestIsDeniedAndNothingStored) {
    // No key window: nowhere to ask.
    UIApplication::sharedApplication().setKeyWindow(nullptr);
    request();
    runQueue();
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_EQ(answered(), (std::vector{PHAuthorizationStatusDenied}));
    EXPECT_EQ(PrivacySettings::photosAuthorization(), PHAuthorizationStatusNotDetermined);

    // The alert taken down by something else: that was not the user's answer.
    window->makeKeyAndVisible();
    request();
    runQueue();
    ASSERT_NE(prompt(screen), nullptr);
    screen->dismissViewControllerAnimated(false);
    stepTo(1.0); // the presentation's own fade lets go of it too
    EXPECT_EQ(answered(), (std::vector(2, PHAuthorizationStatusDenied)));
    EXPECT_EQ(PrivacySettings::photosAuthorization(), PHAuthorizationStatusNotDetermined);
    EXPECT_FALSE(std::filesystem::exists(PrivacySettings::file()));

    // And the next request asks again.
    request();
    runQueue();
    EXPECT_NE(prompt(screen), nullptr);
}

// The app quits while the question is on screen: its objects are still alive, as on the phone,
// so the unanswered request is not handed to a photo library already destroyed at exit.
void quitWithThePromptOnScreen(const std::filesystem::path& home) {
    setHomeOverride(home);
    auto clock = std::make_shared<ManualClock>(testing::kUIStart);
    MainQueue::main().setClock(clock);
    bool shown = false;
    {
        // Held by the application alone, as the app's window is.
        auto delegate = std::make_shared<UIApplicationDelegate>();
        UIApplication::sharedApplication().setDelegate(delegate);
        auto window = std::make_shared<UIWindow>();
        auto root = std::make_shared<UIViewController>();
        window->setRootViewController(root);
        delegate->setWindow(window);
        window->makeKeyAndVisible();
        installPhotoLibraryAuthorizationPrompt();
        PHPhotoLibrary::sharedPhotoLibrary(); // made after the application: destroyed first
        PHPhotoLibrary::requestAuthorization([](PHAuthorizationStatus) {});
        MainQueue::main().runUntilIdle(); // presented
        clock->advance(1.0);
        MainQueue::main().runUntilIdle(); // and faded in
        shown = root->presentedViewController() != nullptr;
    }
    std::exit(shown ? 0 : 2); // a normal exit: static destructors run
}

TEST(PhotoPromptExitTest, QuittingWithThePromptOnScreenExitsCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test::ScratchFolder home;
    EXPECT_EXIT(quitWithThePromptOnScreen(home.path()), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace vantri

// A whole application's run ends in a clean exit: the app's objects go before the services
// they use, so a controller that disposes of its sound when it is destroyed, as the measuring
// screen does, does not outlive the sound service into static destruction.
#include "backends/headless/HeadlessApplicationBackend.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NSBundle.h"
#include "platform/services/AudioServices.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace vantri {
namespace {

class SoundController : public UIViewController {
public:
    ~SoundController() override { AudioServicesDisposeSystemSoundID(sound_); }
    void viewDidLoad() override {
        const auto path = NSBundle::mainBundle().pathForResource("SetPoint", "wav");
        if (path) {
            AudioServicesCreateSystemSoundID(*path, &sound_);
        }
        AudioServicesPlaySystemSound(sound_);
    }

private:
    SystemSoundID sound_ = 0;
};

// Kept until static destruction, as a process-wide object of an app may be.
std::shared_ptr<UIViewController> gKeptController;

class SoundDelegate : public UIApplicationDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(
        UIApplication&, const std::optional<UIApplicationLaunchOptions>&) override {
        MainQueue::main().async([this] {
            auto window = std::make_shared<UIWindow>(UIScreen::mainScreen().bounds());
            window->setRootViewController(std::make_shared<SoundController>());
            setWindow(window);
            window->makeKeyAndVisible();
            gKeptController = std::make_shared<SoundController>();
            (void)gKeptController->view();
        });
        return true;
    }
};

// Runs the app in a child process that ends through exit(), static destructors and all (and,
// in the sanitizer build, the leak check); returns its wait status.
int runAppAndExit() {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        UIApplicationRegisterDelegateClass<SoundDelegate>("SoundDelegate");
        std::string error;
        auto backend = HeadlessApplicationBackend::create(std::make_shared<ManualClock>(),
                                                          {1.0 / 60.0, 0.5}, &error);
        if (!backend) {
            std::_Exit(3);
        }
        UIApplicationSetBackend(backend);
        char arg0[8] = "vantri";
        char* argv[2] = {arg0, nullptr};
        const int status = UIApplicationMain(1, argv, std::nullopt, "SoundDelegate");
        std::exit(status);
    }
    int status = -1;
    ::waitpid(pid, &status, 0);
    return status;
}

TEST(ApplicationExitTest, AnAppThatDisposesOfItsSoundWhenDestroyedExitsCleanly) {
    const int status = runAppAndExit();
    ASSERT_TRUE(WIFEXITED(status)) << "the app died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace vantri

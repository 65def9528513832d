// The real application, launched headless through UIApplicationMain with its own AppDelegate,
// over the simulated living room: a camera steered by the script, taps through the window's
// hit testing at a control's centre, and steps run at given times after the launch. Settings,
// logs and pictures stay in a scratch home folder.
#pragma once

#include "app/AppDelegate.h"
#include "backends/headless/HeadlessApplicationBackend.h"
#include "backends/sim/SimCameraMotion.h"
#include "backends/sim/SimTrackingSource.h"
#include "platform/ar/ARSCNView.h"
#include "platform/ar/ARSession.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIWindow.h"
#include "screen/VantriViewController.h"
#include "tests/backends/sim/SimTestRig.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace vantri::testing {

// Where the app starts: over the living room's table, looking at its middle.
inline const SCNVector3 kTableMiddle{0.0f, 0.75f, -0.3f};
inline const SCNVector3 kStartPosition{0.0f, 1.45f, 1.1f};

class ScreenApp {
public:
    static constexpr double kFrame = 1.0 / 30.0;

    explicit ScreenApp(SimPose start = lookingAt(kStartPosition, kTableMiddle))
        : ScreenApp(std::filesystem::path(), start) {}
    // The app with its settings, logs and pictures in `home` (a scratch folder of its own when
    // empty): two launches over one home are one installation.
    explicit ScreenApp(const std::filesystem::path& home,
                       SimPose start = lookingAt(kStartPosition, kTableMiddle))
        : homePath_(home.empty() ? home_.path() : home),
          camera_(std::make_shared<SimLiveCamera>(start)) {
        setHomeOverride(homePath_);
        NSUserDefaults::setStandardUserDefaultsFile(configFolder() / "defaults.json");
        UIScreen::mainScreen().setBoundsSize(UIScreen::kDefaultSize);
        auto camera = camera_;
        ARSession::setDefaultTrackingSourceFactory(
            [camera] { return std::make_shared<SimTrackingSource>(livingRoom(), camera); });
        AppDelegate::registerClass();
    }
    ~ScreenApp() {
        ARSession::setDefaultTrackingSourceFactory({});
        ARSCNView::setDefaultRenderer(nullptr);
        UIApplicationSetBackend(nullptr);
        MainQueue::main().setClock(std::make_shared<SteadyClock>());
    }
    ScreenApp(const ScreenApp&) = delete;
    ScreenApp& operator=(const ScreenApp&) = delete;

    // Runs `step` at the end of the first frame at or after `t` seconds from the launch.
    void at(double t, std::function<void()> step) {
        steps_.push_back({t, std::move(step)});
        std::stable_sort(steps_.begin(), steps_.end(),
                         [](const Step& a, const Step& b) { return a.time < b.time; });
    }

    // Runs `watch` at the end of every frame, after the steps due in it.
    void everyFrame(std::function<void()> watch) { watchers_.push_back(std::move(watch)); }

    // The app for `duration` seconds; the exit status of UIApplicationMain.
    int run(double duration, const char* delegateClass = "AppDelegate") {
        std::string error;
        backend_ = HeadlessApplicationBackend::create(clock_, {kFrame, duration}, &error);
        EXPECT_TRUE(backend_) << error;
        if (!backend_) {
            return -1;
        }
        backend_->setFrameHandler([this](double now) { frame(now); });
        UIApplicationSetBackend(backend_);
        char arg0[8] = "vantri";
        char* argv[2] = {arg0, nullptr};
        const int status = UIApplicationMain(1, argv, std::nullopt, delegateClass);
        EXPECT_EQ(nextStep_, steps_.size()) << "the run ended before every step";
        return status;
    }

    const std::filesystem::path& home() const { return homePath_; }

    // The button titled `title` of the alert on top of everything, for a finger to tap; absent
    // when no alert is up or it has no such button.
    std::optional<CGPoint> alertButton(std::string_view title) {
        const auto window = UIApplication::sharedApplication().keyWindow();
        auto top = window ? window->rootViewController() : nullptr;
        while (top && top->presentedViewController()) {
            top = top->presentedViewController();
        }
        const auto alert = std::dynamic_pointer_cast<UIAlertController>(top);
        if (!alert) {
            return std::nullopt;
        }
        for (const auto& action : alert->actions()) {
            if (action->title() == title) {
                return VantriViewController::windowCenterOf(*alert->buttonForAction(action));
            }
        }
        return std::nullopt;
    }

    // Seconds since the launch, during the run.
    double now() const { return now_; }
    HeadlessApplicationBackend& backend() { return *backend_; }
    SimLiveCamera& camera() { return *camera_; }
    const std::shared_ptr<ManualClock>& clock() const { return clock_; }

    // The screen at the root of the key window; fails the test when there is none.
    VantriViewController& screen() {
        const auto window = UIApplication::sharedApplication().keyWindow();
        const auto root =
            window ? std::dynamic_pointer_cast<VantriViewController>(window->rootViewController())
                   : nullptr;
        if (!root) {
            throw std::runtime_error("the measuring screen is not on screen");
        }
        return *root;
    }

    // A finger on a control's centre in the next frame, as a person taps it.
    void tap(std::string_view control) {
        const auto view = screen().controlNamed(control);
        ASSERT_TRUE(view) << control;
        tapAt(VantriViewController::windowCenterOf(*view));
    }
    void tapAt(CGPoint point) { backend_->addTap(point, now_ + kFrame * 0.5); }

    // The camera moves smoothly (slower than the tracker's excessive motion) to `to`, arriving
    // `seconds` from now.
    void glide(const SimPose& to, double seconds) {
        glideFrom_ = camera_->poseAt(0.0);
        glideTo_ = to;
        // Turn the short way round.
        float dh = to.eulerAngles.y - glideFrom_.eulerAngles.y;
        while (dh > 3.14159265f) {
            dh -= 6.2831853f;
        }
        while (dh < -3.14159265f) {
            dh += 6.2831853f;
        }
        glideTo_.eulerAngles.y = glideFrom_.eulerAngles.y + dh;
        glideStart_ = now_;
        glideDuration_ = std::max(seconds, kFrame);
        gliding_ = true;
    }

    // Nodes hanging under the scene's root that belong to measurements: everything but the
    // focus square and the anchors' nodes, counted with their descendants.
    std::size_t measurementNodeCount() {
        auto& s = screen();
        std::size_t count = 0;
        std::function<void(const SCNNode&)> countTree = [&](const SCNNode& node) {
            ++count;
            for (const auto& child : node.childNodes()) {
                countTree(*child);
            }
        };
        for (const auto& child : s.sceneView()->scene()->rootNode()->childNodes()) {
            if (child == s.focusSquare() || s.sceneView()->anchorForNode(child)) {
                continue;
            }
            countTree(*child);
        }
        return count;
    }

private:
    struct Step {
        double time;
        std::function<void()> step;
    };

    void frame(double clockNow) {
        now_ = clockNow - *backend_->launchTime();
        if (gliding_) {
            // The pose the next frame sees.
            const double f = std::clamp((now_ + kFrame - glideStart_) / glideDuration_, 0.0, 1.0);
            const float s = static_cast<float>(0.5 - 0.5 * std::cos(f * 3.14159265358979));
            const auto mix = [s](const SCNVector3& a, const SCNVector3& b) {
                return a + (b - a) * s;
            };
            camera_->setPose({mix(glideFrom_.position, glideTo_.position),
                              mix(glideFrom_.eulerAngles, glideTo_.eulerAngles)});
            gliding_ = f < 1.0;
        }
        while (nextStep_ < steps_.size() && steps_[nextStep_].time <= now_ + 1e-9) {
            // A step may add steps of its own; take it out before it runs.
            auto step = std::move(steps_[nextStep_++].step);
            step();
        }
        for (const auto& watch : watchers_) {
            watch();
        }
    }

    test::ScratchFolder home_;
    std::filesystem::path homePath_;
    std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(1000.0);
    std::shared_ptr<SimLiveCamera> camera_;
    std::shared_ptr<HeadlessApplicationBackend> backend_;
    std::vector<Step> steps_;
    std::vector<std::function<void()>> watchers_;
    std::size_t nextStep_ = 0;
    double now_ = 0.0;
    bool gliding_ = false;
    SimPose glideFrom_;
    SimPose glideTo_;
    double glideStart_ = 0.0;
    double glideDuration_ = 1.0;
};

// Where the camera stands to look at `target` from `distance` metres along the line from
// `from` to it.
inline SimPose approach(const SCNVector3& from, const SCNVector3& target, float distance) {
    const SCNVector3 back = (from - target).normalized();
    return lookingAt(target + back * distance, target);
}

} // namespace vantri::testing

// Runs the application's main loop without a display or a person: time is a manual clock that
// moves in whole frames, touches come from a script, and the same script always gives the same
// run. Each frame is the one frame loop (platform/runloop/FrameLoop.h); a frame is drawn only
// when its picture is asked for. Tests and the scripted runner use it.
#pragma once

#include "platform/foundation/CGGeometry.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIEvent.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runloop/FrameLoop.h"
#include "platform/ui/UIImage.h"

namespace vantri {

class HeadlessApplicationBackend final : public UIApplicationBackend {
public:
    static constexpr double kDefaultFrameInterval = 1.0 / 60.0;

    struct Options {
        // Seconds of application time between frames; must be finite and positive.
        double frameInterval = kDefaultFrameInterval;
        // Seconds of application time the loop runs for after the launch. The loop also ends
        // early when stop() is called, and never runs past the last frame that reaches it.
        double duration = 1.0;
    };

    // Absent, with the reason in `error`, when the options cannot make a run.
    static std::shared_ptr<HeadlessApplicationBackend>
    create(std::shared_ptr<ManualClock> clock, Options options, std::string* error = nullptr);

    // A touch at `touch.timestamp` seconds after the launch (window coordinates). Touches are
    // delivered in time order, those at the same time in the order they were added, at the
    // first frame at or after their time, carrying the clock's time when delivered.
    void addTouch(UITouch touch);
    // A finger that comes down at `point` at `time` and lifts `holdFor` seconds later.
    void addTap(CGPoint point, double time, double holdFor = 0.05, int finger = 1);

    // When set, the time of each frame after the launch's (`frame` counts from 0, the launch's),
    // given the time of the frame before: a replay runs its frames at the times they were
    // recorded. A time earlier than the frame before's holds the clock where it is, so a
    // schedule must move on for the run to reach its end. Unset, frame n runs at
    // launch + n x frameInterval. Before the launch.
    using FrameSchedule = std::function<double(std::size_t frame, double previous)>;
    void setFrameSchedule(FrameSchedule schedule) { schedule_ = std::move(schedule); }

    // Called at the end of every frame, once the frame loop has run it, with the frame's time:
    // where a script checks what the app shows and plans what comes next.
    void setFrameHandler(std::function<void(double now)> handler);

    // The next frame is drawn, as a person sees the whole screen, and handed to `done` (empty
    // when it could not be drawn, with the reason in pictureError()). Main thread.
    using PictureHandler = std::function<void(std::shared_ptr<UIImage> picture)>;
    void requestPicture(PictureHandler done);
    std::string pictureError() const;
    std::size_t picturesDrawn() const;

    // Ends the loop after the current frame with this exit status. Main thread.
    void stop(int status = 0);

    // Sets the main queue's clock to the manual one; the launch happens at the clock's time.
    void applicationWillLaunch(UIApplication& application) override;
    int runMainLoop(UIApplication& application) override;

    std::size_t framesRun() const { return framesRun_; }
    std::optional<double> launchTime() const { return launchTime_; }
    // Touches that were scripted after the end of the run and so never delivered.
    std::size_t undeliveredTouches() const { return touches_.size() - nextTouch_; }

private:
    HeadlessApplicationBackend(std::shared_ptr<ManualClock> clock, Options options)
        : clock_(std::move(clock)), options_(options) {}
    std::vector<UITouch> dueTouches(double now);
    class Presenter;

    std::shared_ptr<ManualClock> clock_;
    Options options_;
    std::vector<UITouch> touches_; // kept sorted by time, stable
    std::size_t nextTouch_ = 0;
    std::function<void(double)> frameHandler_;
    FrameSchedule schedule_;
    std::shared_ptr<Presenter> presenter_;
    std::optional<int> stopStatus_;
    std::optional<double> launchTime_;
    std::size_t framesRun_ = 0;
};

} // namespace vantri

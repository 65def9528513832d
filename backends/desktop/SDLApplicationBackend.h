// The application's main loop in a desktop window: an SDL2 window with an OpenGL ES 3 context,
// shaped like the phone's screen, on the real clock. Each frame is the one frame loop
// (platform/runloop/FrameLoop.h), split over two threads in its order:
//   - the render thread tracks (step 2 and 3), then waits for the main thread;
//   - the main thread delivers the touches (4), runs the main queue (5), commits the scenes (6)
//     and, when a view changed or an animation runs, paints the views (8) into an overlay;
//   - the render thread draws the AR view's picture from the committed draw list (7), lays the
//     overlay over it and shows the frame.
// The render thread tracks the next frame before it draws this one, so the main thread works on
// the next frame while this one is drawn. The threads share no mutable nodes or views: the
// render thread reads the published current frame, the committed draw list and the painted
// overlay, all immutable. The mouse and a touch screen give touches; keys steer the simulated
// camera (DesktopCameraControls); a small panel lists the keys.
#pragma once

#include "backends/sim/SimCameraMotion.h"
#include "platform/foundation/CGGeometry.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIEvent.h"

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace vantri {

class SDLApplicationBackend final : public UIApplicationBackend {
public:
    struct Options {
        // The phone's screen in points.
        CGSize screen{375.0, 812.0};
        // Window units a point before the window is fitted to the display.
        double zoom = 1.0;
        // Steered by the keys and the mouse; may be empty (nothing to steer).
        std::shared_ptr<SimLiveCamera> camera;
        // The key panel shows from the start until the first key or click.
        bool showHelpAtStart = true;
        // When set, each frame's touches come from here instead of the mouse and touch screen
        // (a replay delivers what was recorded); called on the main thread once a frame.
        std::function<std::vector<UITouch>()> touchFeed;
        // The room's camera picture in pixels a point (GLRenderer::setCameraResolution): a
        // phone's camera image has fewer pixels than its screen, and on a software rasteriser
        // the room at the window's full resolution costs most of a frame. The virtual content
        // and the views are drawn at the window's resolution whatever this is; 0 draws the room
        // at it too.
        double cameraPixelsPerPoint = 1.0;
        // Frame times are kept and printed here when the loop ends (nothing when empty).
        std::ostream* frameReport = nullptr;
        std::string title = "Vantri";
    };

    enum class Failure { none, noDisplay, noOpenGLES };
    struct Result {
        std::shared_ptr<SDLApplicationBackend> backend; // empty on failure
        Failure failure = Failure::none;
        std::string error; // one line, saying what to do
    };
    // Opens the window (hidden until the loop runs) and its GL context, and sets the main
    // screen's size and scale. Main thread.
    static Result create(const Options& options);
    ~SDLApplicationBackend() override;
    SDLApplicationBackend(const SDLApplicationBackend&) = delete;
    SDLApplicationBackend& operator=(const SDLApplicationBackend&) = delete;

    // The main queue runs on the real clock from the launch on.
    void applicationWillLaunch(UIApplication& application) override;
    // Until the window is closed (or stop()); the status stop() gave, else 0.
    int runMainLoop(UIApplication& application) override;
    // Ends the loop after the current frame. Any thread.
    void stop(int status = 0);

    // Pixels a point of the drawn screen.
    double scale() const;
    // Whether the key panel shows.
    bool isHelpVisible() const;

private:
    struct State;
    explicit SDLApplicationBackend(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace vantri

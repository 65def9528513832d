#include "backends/desktop/SDLApplicationBackend.h"

#include "backends/desktop/DesktopCameraControls.h"
#include "backends/desktop/DesktopCompositor.h"
#include "backends/desktop/DesktopHelpPanel.h"
#include "backends/desktop/DesktopWindowLayout.h"
#include "backends/desktop/FrameTimeStatistics.h"
#include "backends/gles/GLRenderer.h"
#include "backends/paint/OverlayPainter.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/MainQueue.h"
#include "platform/runloop/FrameLoop.h"
#include "platform/services/DeviceEventLog.h"
#include "platform/services/IdleTimerService.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIWindow.h"

#include <GLES3/gl3.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <vector>

namespace vantri {

namespace {

using Steady = std::chrono::steady_clock;

constexpr double kFrameInterval = 1.0 / 60.0;
// Frame times count from this long after the loop starts: the first frames build the shaders,
// the room's textures and the screen's images, once.
// How long the main thread waits for input before it looks whether a frame has been tracked.
constexpr Uint32 kTrackedPollMs = 4;
constexpr auto kReportWarmUp = std::chrono::seconds(1);
// The haptic cue: a thin light border that fades out quickly, like a tap felt, not seen.
constexpr double kHapticSeconds = 0.18;
constexpr double kHapticBorderPoints = 3.0;
// The mouse is finger 1; touch-screen fingers count on from here.
constexpr int kMouseFinger = 1;
constexpr int kFirstScreenFinger = 2;

double millisecondsSince(Steady::time_point start) {
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

} // namespace

struct SDLApplicationBackend::State {
    Options options;
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    Uint32 trackedEvent = 0; // the render thread has tracked a frame
    Uint32 wakeEvent = 0;    // stop() from another thread

    // Made on the main thread with the context current, then used and destroyed by the render
    // thread (or by the destructor when the loop never ran).
    std::unique_ptr<GLRenderer> renderer;
    std::unique_ptr<DesktopCompositor> compositor;

    // Where the screen lies in the window (touches) and in the drawable (pixels). Main thread.
    DesktopWindowLayout::Placement windowPlacement;
    DesktopWindowLayout::Placement pixelPlacement;
    int drawableWidth = 1, drawableHeight = 1;
    double scale = 1.0;

    // --- Between the threads, under `mutex` ---------------------------------------------------
    std::mutex mutex;
    std::condition_variable wake;
    bool stopRequested = false;
    struct Tracked {
        std::uint64_t index = 0;
        double time = 0.0;
        bool pending = false; // tracked, and its frame not yet run on the main thread
    } tracked;
    // What the main thread hands the render thread for a frame: all immutable or raw pointers
    // to views the main thread keeps alive until the render thread has tracked the next frame.
    struct Handoff {
        std::vector<ARSCNView*> draw;            // the views tracked and committed in this frame
        std::vector<ARSCNView*> track;           // the views to track in the next frame
        std::shared_ptr<UIImage> overlay;        // a new painting of the views, or empty: unchanged
        DesktopCompositor::RowBands overlayRows; // where the new painting is not clear
        std::shared_ptr<UIImage> help;           // the key panel, when shown
        float haptic = 0.0f;                     // the haptic cue's strength, 0 to 1
        DesktopWindowLayout::Placement placement;
        int drawableWidth = 1, drawableHeight = 1;
    } handoff;
    bool handoffReady = false;
    std::atomic<bool> stopping{false};
    Steady::time_point reportFrom;
    std::atomic<int> status{0};
    // An SDL thread, not a std::thread: SDL keeps per-thread state (the current GL context, the
    // last error) that only its own threads give back when they end.
    SDL_Thread* renderThread = nullptr;
    void joinRenderThread() {
        if (renderThread) {
            SDL_WaitThread(renderThread, nullptr);
            renderThread = nullptr;
        }
    }

    // --- Main thread ----------------------------------------------------------------------------
    DesktopCameraControls controls;
    std::vector<UITouch> pendingTouches;
    bool mouseDown = false;      // the left button is a finger on the glass
    CGPoint mousePoint;          // where that finger last was
    bool swallowMouseUp = false; // the click that put the key panel away
    std::map<SDL_FingerID, int> fingers;
    int nextFinger = kFirstScreenFinger;
    std::vector<std::shared_ptr<ARSCNView>> trackingViews; // tracked in the frame now running
    std::vector<std::shared_ptr<ARSCNView>> drawnViews;    // handed over to be drawn
    OverlayPainter painter;
    const UIWindow* paintedWindow = nullptr;
    std::uint64_t paintedRevision = 0;
    double paintedAt = -INFINITY;
    bool helpVisible = false;
    bool helpUntilFirstInput = false;
    std::shared_ptr<UIImage> helpImage;
    bool screenSaverHeld = false;
    std::atomic<double> hapticAt{-INFINITY};
    std::uint64_t eventObserver = 0;
    std::optional<double> lastFrameTime;

    // Frame times: the render thread's and the main thread's own, read once both have ended.
    FrameTimeStatistics tracking{"render thread: tracking"};
    FrameTimeStatistics picture{"render thread: camera picture + scene"};
    FrameTimeStatistics mainThread{"main thread: frame update + overlay"};
    FrameTimeStatistics composite{"composite + swap"};
    FrameTimeStatistics whole{"whole frame"};

    ~State() {
        if (eventObserver) {
            DeviceEventLog::shared().removeObserver(eventObserver);
        }
        if (gl) {
            if ((renderer || compositor) && SDL_GL_MakeCurrent(window, gl) == 0) {
                compositor.reset();
                renderer.reset();
                SDL_GL_MakeCurrent(window, nullptr);
            }
            SDL_GL_DeleteContext(gl);
        }
        if (window) {
            SDL_DestroyWindow(window);
        }
        if (screenSaverHeld) {
            SDL_EnableScreenSaver();
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool reporting() const { return options.frameReport && Steady::now() >= reportFrom; }

    void updatePlacements() {
        int w = 1, h = 1;
        SDL_GetWindowSize(window, &w, &h);
        windowPlacement = DesktopWindowLayout::place(options.screen, w, h);
        SDL_GL_GetDrawableSize(window, &drawableWidth, &drawableHeight);
        pixelPlacement = DesktopWindowLayout::place(options.screen, drawableWidth, drawableHeight);
    }

    // --- Render thread --------------------------------------------------------------------------
    void track(std::uint64_t index, const std::vector<ARSCNView*>& views) {
        const auto start = Steady::now();
        const double t = MainQueue::main().clock().now();
        FrameLoop::updateTracking(views, t);
        if (reporting()) {
            tracking.add(millisecondsSince(start));
        }
        {
            std::lock_guard lock(mutex);
            tracked = {index, t, true};
        }
        SDL_Event event{};
        event.type = trackedEvent;
        SDL_PushEvent(&event);
    }

    void renderLoop() {
        if (SDL_GL_MakeCurrent(window, gl) != 0) {
            std::cerr << "vantri: the window's OpenGL ES context cannot be used for drawing: "
                      << SDL_GetError() << '\n';
            stopping = true;
            status = 2;
            SDL_Event event{};
            event.type = wakeEvent;
            SDL_PushEvent(&event);
            return;
        }
        // A display's refresh paces the frames where the driver offers it; the deadline below
        // paces them where it does not (a virtual display).
        SDL_GL_SetSwapInterval(1);
        const auto interval = std::chrono::duration_cast<Steady::duration>(
            std::chrono::duration<double>(kFrameInterval));
        auto deadline = Steady::now();
        std::optional<Steady::time_point> lastShown;
        std::uint64_t index = 0;
        const UIImage* uploadedHelp = nullptr;
        DesktopCompositor::RowBands overlayRows;
        track(index, {});
        for (;;) {
            Handoff h;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return handoffReady || stopRequested; });
                if (stopRequested) {
                    break;
                }
                h = std::move(handoff);
                handoffReady = false;
            }
            const int pw = std::max(1, static_cast<int>(std::lround(h.placement.width)));
            const int ph = std::max(1, static_cast<int>(std::lround(h.placement.height)));
            std::vector<GLFrame> frames;
            for (ARSCNView* view : h.draw) {
                frames.push_back(GLFrame::forView(*view, pw, ph));
            }
            deadline += interval;
            const auto now = Steady::now();
            if (deadline < now) {
                deadline = now; // a late frame does not make the next ones rush
            }
            {
                std::unique_lock lock(mutex);
                if (wake.wait_until(lock, deadline, [this] { return stopRequested; })) {
                    break;
                }
            }
            // The next frame is tracked before this one is drawn: the main thread steps it
            // meanwhile.
            track(++index, h.track);

            const auto drawStart = Steady::now();
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glViewport(0, 0, h.drawableWidth, h.drawableHeight);
            glDisable(GL_SCISSOR_TEST);
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT); // the renderer clears the depth it uses itself
            for (const GLFrame& frame : frames) {
                renderer->drawFrame(frame);
            }
            if (options.frameReport) {
                glFinish(); // so that the picture's time is its own, not the swap's
                if (reporting()) {
                    picture.add(millisecondsSince(drawStart));
                }
            }
            const auto compositeStart = Steady::now();
            compositor->setTarget(h.drawableWidth, h.drawableHeight);
            const auto& p = h.placement;
            if (h.overlay) {
                // Only the rows that show are sent and drawn: the rest of the texture may keep
                // an older painting that is never drawn.
                overlayRows = std::move(h.overlayRows);
                if (!compositor->hasPicture(DesktopCompositor::Layer::overlay)) {
                    compositor->upload(DesktopCompositor::Layer::overlay, *h.overlay);
                }
                for (const auto& [from, to] : overlayRows) {
                    compositor->upload(DesktopCompositor::Layer::overlay, *h.overlay, from, to);
                }
            }
            for (const auto& [from, to] : overlayRows) {
                compositor->drawRows(DesktopCompositor::Layer::overlay, from, to, p.x, p.y, p.width,
                                     p.height);
            }
            if (h.haptic > 0.0f) {
                const double b = kHapticBorderPoints * p.scale;
                const float a = 0.55f * h.haptic;
                compositor->fill(p.x, p.y, p.width, b, 1, 1, 1, a);
                compositor->fill(p.x, p.y + p.height - b, p.width, b, 1, 1, 1, a);
                compositor->fill(p.x, p.y + b, b, p.height - 2 * b, 1, 1, 1, a);
                compositor->fill(p.x + p.width - b, p.y + b, b, p.height - 2 * b, 1, 1, 1, a);
            }
            if (h.help) {
                if (h.help.get() != uploadedHelp) {
                    compositor->upload(DesktopCompositor::Layer::help, *h.help);
                    uploadedHelp = h.help.get();
                }
                const double w = DesktopHelpPanel::kWidth * p.scale;
                const double hh = DesktopHelpPanel::height() * p.scale;
                compositor->draw(DesktopCompositor::Layer::help, p.x + (p.width - w) * 0.5,
                                 p.y + (p.height - hh) * 0.42, w, hh);
            }
            SDL_GL_SwapWindow(window);
            const auto shown = Steady::now();
            if (reporting()) {
                composite.add(millisecondsSince(compositeStart));
                if (lastShown) {
                    whole.add(
                        std::chrono::duration<double, std::milli>(shown - *lastShown).count());
                }
            }
            lastShown = shown;
        }
        compositor.reset();
        renderer.reset();
        SDL_GL_MakeCurrent(window, nullptr);
    }

    // --- Main thread ----------------------------------------------------------------------------
    std::optional<CGPoint> screenPoint(double x, double y, bool mustBeOnScreen) const {
        if (auto p = DesktopWindowLayout::pointAt(options.screen, windowPlacement, x, y)) {
            return p;
        }
        if (mustBeOnScreen || !(windowPlacement.scale > 0.0)) {
            return std::nullopt;
        }
        // A finger that slides off the screen still lifts where it left it.
        return CGPoint{
            std::clamp((x - windowPlacement.x) / windowPlacement.scale, 0.0, options.screen.width),
            std::clamp((y - windowPlacement.y) / windowPlacement.scale, 0.0,
                       options.screen.height)};
    }

    void addTouch(int finger, UITouchPhase phase, CGPoint point) {
        pendingTouches.push_back({finger, phase, point, 0.0});
    }

    // The first key or click after the start puts the key panel away.
    bool dismissStartHelp() {
        if (!helpUntilFirstInput) {
            return false;
        }
        helpUntilFirstInput = false;
        helpVisible = false;
        return true;
    }

    void handle(const SDL_Event& e) {
        switch (e.type) {
        case SDL_QUIT:
            stopping = true;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                stopping = true;
            } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                controls.releaseAll(); // their key-up events go elsewhere now
                // A finger whose lift will never come is cancelled, so no control stays
                // pressed.
                if (mouseDown) {
                    mouseDown = false;
                    addTouch(kMouseFinger, UITouchPhase::cancelled, mousePoint);
                }
            } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                       e.window.event == SDL_WINDOWEVENT_RESIZED) {
                updatePlacements();
            }
            break;
        case SDL_KEYDOWN: {
            const SDL_Keycode key = e.key.keysym.sym;
            const bool toggles = key == SDLK_h || key == SDLK_F1;
            const bool dismissed = dismissStartHelp();
            if (toggles && !e.key.repeat && !dismissed) {
                helpVisible = !helpVisible;
            }
            if (const auto k = DesktopCameraControls::keyFor(key)) {
                controls.setKey(*k, true);
            }
            break;
        }
        case SDL_KEYUP:
            if (const auto k = DesktopCameraControls::keyFor(e.key.keysym.sym)) {
                controls.setKey(*k, false);
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.which == SDL_TOUCH_MOUSEID) {
                break; // the touch screen's own events carry it
            }
            if (e.button.button == SDL_BUTTON_RIGHT) {
                controls.setLookButton(true);
            } else if (e.button.button == SDL_BUTTON_LEFT && !mouseDown) {
                if (dismissStartHelp()) {
                    swallowMouseUp = true;
                    break;
                }
                if (const auto p = screenPoint(e.button.x, e.button.y, true)) {
                    mouseDown = true;
                    mousePoint = *p;
                    addTouch(kMouseFinger, UITouchPhase::began, *p);
                }
            }
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) {
                break;
            }
            if (options.camera && controls.isLooking()) {
                const auto turn = controls.turnFor(e.motion.xrel, e.motion.yrel);
                options.camera->turnBy(turn.heading, turn.pitch);
            }
            if (mouseDown) {
                if (const auto p = screenPoint(e.motion.x, e.motion.y, false)) {
                    mousePoint = *p;
                    addTouch(kMouseFinger, UITouchPhase::moved, *p);
                }
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID) {
                break;
            }
            if (e.button.button == SDL_BUTTON_RIGHT) {
                controls.setLookButton(false);
            } else if (e.button.button == SDL_BUTTON_LEFT) {
                if (swallowMouseUp) {
                    swallowMouseUp = false;
                } else if (mouseDown) {
                    mouseDown = false;
                    if (const auto p = screenPoint(e.button.x, e.button.y, false)) {
                        addTouch(kMouseFinger, UITouchPhase::ended, *p);
                    }
                }
            }
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            int w = 1, h = 1;
            SDL_GetWindowSize(window, &w, &h);
            const double x = e.tfinger.x * w, y = e.tfinger.y * h;
            if (e.type == SDL_FINGERDOWN) {
                if (dismissStartHelp()) {
                    break;
                }
                const auto p = screenPoint(x, y, true);
                if (!p) {
                    break;
                }
                const int id = nextFinger++;
                fingers[e.tfinger.fingerId] = id;
                addTouch(id, UITouchPhase::began, *p);
                break;
            }
            const auto it = fingers.find(e.tfinger.fingerId);
            if (it == fingers.end()) {
                break; // it came down off the screen or on the key panel
            }
            if (const auto p = screenPoint(x, y, false)) {
                addTouch(it->second,
                         e.type == SDL_FINGERUP ? UITouchPhase::ended : UITouchPhase::moved, *p);
            }
            if (e.type == SDL_FINGERUP) {
                fingers.erase(it);
            }
            break;
        }
        default:
            break;
        }
    }

    // Steps 4 to 6 and the views' painting for the frame the render thread has just tracked,
    // then hands the frame over to be drawn.
    void runFrame(UIApplication& application) {
        const auto start = Steady::now();
        Tracked frame;
        {
            std::lock_guard lock(mutex);
            frame = tracked;
            tracked.pending = false;
        }
        if (!frame.pending) {
            return; // run already, on the flag or on the event
        }
        const double t = frame.time;
        const double dt = lastFrameTime ? std::clamp(t - *lastFrameTime, 0.0, 0.1) : 0.0;
        lastFrameTime = t;
        if (options.camera) {
            const SCNVector3 move = controls.moveFor(dt);
            if (!(move == SCNVector3{})) {
                options.camera->moveBy(move);
            }
        }
        std::vector<UITouch> touches = std::move(pendingTouches);
        pendingTouches.clear();
        if (options.touchFeed) {
            touches = options.touchFeed(); // the person's own touches have no say
        }
        for (UITouch& touch : touches) {
            touch.timestamp = t;
        }
        FrameLoop::deliverTouches(application, touches);
        FrameLoop::runMainQueue();
        const std::vector<ARSCNView*> committed = FrameLoop::pointers(trackingViews);
        FrameLoop::commitScenes(committed, t);

        const auto window = application.keyWindow();
        std::vector<std::shared_ptr<ARSCNView>> next;
        if (window) {
            next = FrameLoop::visibleARViews(*window);
        }
        Handoff h;
        h.draw = committed;
        h.track = FrameLoop::pointers(next);
        // The views are painted again only when something drawn may have changed.
        const std::uint64_t revision = UIView::displayRevision();
        if (window && (window.get() != paintedWindow || revision != paintedRevision ||
                       paintedAt < UIView::animationsEndTime())) {
            h.overlay = painter.paint(*window, scale, t);
            if (h.overlay) {
                h.overlayRows = DesktopCompositor::inkedRows(*h.overlay);
            }
            paintedWindow = window.get();
            paintedRevision = revision;
            paintedAt = t;
        }
        h.help = helpVisible ? helpImage : nullptr;
        const double sinceHaptic = t - hapticAt.load();
        h.haptic = sinceHaptic >= 0.0 && sinceHaptic < kHapticSeconds
                       ? static_cast<float>(1.0 - sinceHaptic / kHapticSeconds)
                       : 0.0f;
        h.placement = pixelPlacement;
        h.drawableWidth = drawableWidth;
        h.drawableHeight = drawableHeight;

        // The app asks the display to stay awake while its screen shows.
        const bool hold = IdleTimerService::shared().idleTimerDisabled();
        if (hold != screenSaverHeld) {
            hold ? SDL_DisableScreenSaver() : SDL_EnableScreenSaver();
            screenSaverHeld = hold;
        }

        // The views drawn now stay alive here until the render thread has built its frames
        // from them, which it has by the time it reports the next frame tracked.
        drawnViews = std::move(trackingViews);
        trackingViews = std::move(next);
        {
            std::lock_guard lock(mutex);
            handoff = std::move(h);
            handoffReady = true;
        }
        wake.notify_all();
        if (reporting()) {
            mainThread.add(millisecondsSince(start));
        }
    }
};

SDLApplicationBackend::Result SDLApplicationBackend::create(const Options& options) {
    Result result;
    const auto fail = [&](Failure failure, std::string error) {
        result.failure = failure;
        result.error = std::move(error);
        return result;
    };
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER")) {
        return fail(Failure::noDisplay, "neither DISPLAY nor WAYLAND_DISPLAY is set");
    }
    // The screen saver may run unless the app asks the display to stay awake.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // OpenGL ES through EGL, whose dispatch the renderer's GL calls go through.
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    // A click on the window while another has the focus is a touch too.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return fail(Failure::noDisplay, SDL_GetError());
    }
    auto state = std::make_unique<State>();
    state->options = options;
    state->trackedEvent = SDL_RegisterEvents(2);
    state->wakeEvent = state->trackedEvent + 1;

    SDL_Rect usable{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
        usable = {0, 0, 0, 0}; // unknown: the asked size
    }
    const auto size =
        DesktopWindowLayout::windowSize(options.screen, options.zoom, usable.w, usable.h);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    state->window = SDL_CreateWindow(
        options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
        size.height, SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
    if (!state->window) {
        return fail(Failure::noOpenGLES, SDL_GetError());
    }
    state->gl = SDL_GL_CreateContext(state->window);
    if (!state->gl) {
        return fail(Failure::noOpenGLES, SDL_GetError());
    }
    if (SDL_GL_MakeCurrent(state->window, state->gl) != 0) {
        return fail(Failure::noOpenGLES, SDL_GetError());
    }
    auto renderer = GLRenderer::create();
    if (!renderer.renderer) {
        return fail(Failure::noOpenGLES, renderer.error);
    }
    state->renderer = std::move(renderer.renderer);
    state->renderer->setCameraResolution(options.cameraPixelsPerPoint);
    auto compositor = DesktopCompositor::create();
    if (!compositor.compositor) {
        return fail(Failure::noOpenGLES, compositor.error);
    }
    state->compositor = std::move(compositor.compositor);
    SDL_GL_MakeCurrent(state->window, nullptr);

    state->updatePlacements();
    state->scale = state->pixelPlacement.scale > 0.0 ? state->pixelPlacement.scale : 1.0;
    UIScreen::mainScreen().setBoundsSize(options.screen);
    UIScreen::mainScreen().setScale(state->scale);
    state->helpImage = DesktopHelpPanel::paint(state->scale);
    state->helpVisible = options.showHelpAtStart;
    state->helpUntilFirstInput = options.showHelpAtStart;
    State* raw = state.get();
    state->eventObserver = DeviceEventLog::shared().addObserver([raw](const DeviceEvent& event) {
        if (event.kind == DeviceEventKind::hapticImpact) {
            raw->hapticAt = MainQueue::main().clock().now();
        }
    });
    result.backend =
        std::shared_ptr<SDLApplicationBackend>(new SDLApplicationBackend(std::move(state)));
    return result;
}

SDLApplicationBackend::SDLApplicationBackend(std::unique_ptr<State> state)
    : state_(std::move(state)) {}

SDLApplicationBackend::~SDLApplicationBackend() {
    if (state_->renderThread) {
        {
            std::lock_guard lock(state_->mutex);
            state_->stopRequested = true;
        }
        state_->wake.notify_all();
        state_->joinRenderThread();
    }
}

void SDLApplicationBackend::applicationWillLaunch(UIApplication&) {
    MainQueue::main().setClock(std::make_shared<SteadyClock>());
}

double SDLApplicationBackend::scale() const {
    return state_->scale;
}

bool SDLApplicationBackend::isHelpVisible() const {
    return state_->helpVisible;
}

void SDLApplicationBackend::stop(int status) {
    state_->status = status;
    state_->stopping = true;
    SDL_Event event{};
    event.type = state_->wakeEvent;
    SDL_PushEvent(&event);
}

int SDLApplicationBackend::runMainLoop(UIApplication& application) {
    State& s = *state_;
    SDL_ShowWindow(s.window);
    s.updatePlacements();
    s.reportFrom = Steady::now() + kReportWarmUp;
    s.renderThread = SDL_CreateThread(
        [](void* state) {
            static_cast<State*>(state)->renderLoop();
            return 0;
        },
        "vantri render", &s);
    if (!s.renderThread) {
        std::cerr << "vantri: the render thread cannot be started: " << SDL_GetError() << '\n';
        return 2;
    }
    while (!s.stopping) {
        // SDL's wake-up of this thread by an event pushed from the render thread can be missed on
        // X11 (seen under xvfb while keys were held): the frame then waited out the whole wait, a
        // quarter of a second. So the wait is short and the render thread's flag is looked at
        // after each one; the event still runs the frame at once when its wake-up arrives.
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, kTrackedPollMs)) {
            do {
                if (event.type == s.trackedEvent) {
                    s.runFrame(application);
                } else {
                    s.handle(event);
                }
            } while (!s.stopping && SDL_PollEvent(&event));
        }
        if (!s.stopping) {
            s.runFrame(application);
        }
    }
    {
        std::lock_guard lock(s.mutex);
        s.stopRequested = true;
    }
    s.wake.notify_all();
    s.joinRenderThread();
    if (s.screenSaverHeld) {
        SDL_EnableScreenSaver();
        s.screenSaverHeld = false;
    }
    // The views the render thread was given go with the main thread's references.
    s.drawnViews.clear();
    s.trackingViews.clear();
    SDL_HideWindow(s.window);
    if (s.options.frameReport) {
        *s.options.frameReport << "Frame times after the first second, " << s.drawableWidth << " x "
                               << s.drawableHeight << " pixels:\n";
        FrameTimeStatistics::print(*s.options.frameReport, {&s.tracking, &s.picture, &s.mainThread,
                                                            &s.composite, &s.whole});
    }
    return s.status;
}

} // namespace vantri

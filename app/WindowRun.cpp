#include "app/WindowRun.h"

#include "app/AppDelegate.h"
#include "app/TrackingChoice.h"
#include "backends/desktop/DesktopSnapshotRenderer.h"
#include "backends/desktop/DesktopWindowLayout.h"
#include "backends/desktop/SDLApplicationBackend.h"
#include "backends/desktop/SDLSoundPlayer.h"
#include "backends/sim/SimTrackingProfiles.h"
#include "backends/sim/SimWorldFile.h"
#include "platform/foundation/JsonFields.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/services/PHPhotoLibrary.h"
#include "platform/ui/PhotoLibraryAuthorizationPrompt.h"
#include "shell/UserDefaultsKeys.h"

#include <filesystem>
#include <ostream>

namespace vantri {

namespace {

constexpr const char* kHeadlessHint = "vantri run --headless --script FILE --out DIR";

} // namespace

void addWindowOptions(CLI::App& app, WindowRunOptions& options) {
    app.add_option("--world", options.world,
                   "The room: a built-in name (living-room, kitchen, office, hall, garden-deck) "
                   "or a world file");
    app.add_option("--seed", options.seed, "The tracker's seed, instead of the room's");
    options.noise.addTo(app);
    app.add_option("--record", options.record,
                   "Record the session (tracking and touches) into this file, to play back with "
                   "vantri replay");
    app.add_option("--replay", options.replay,
                   "Play a recorded session in the window, its touches included (in a window; "
                   "headless: vantri replay FILE)");
    app.add_option("--screen", options.screen,
                   "The phone's screen in points, WIDTHxHEIGHT (in a window; default 375x812)");
    app.add_option("--zoom", options.zoom,
                   "Window pixels a point before the window is fitted to the display (in a "
                   "window; default 1)")
        ->check(CLI::Range(0.25, 8.0));
    app.add_option("--camera-resolution", options.cameraResolution,
                   "Pixels a point of the room's camera picture, scaled up to the window's; the "
                   "virtual content is drawn at the window's own (in a window; default 1; 0: the "
                   "window's resolution)")
        ->check(CLI::Range(0.0, 8.0));
    app.add_flag("--report-frames", options.reportFrames,
                 "When the window closes, print how long frames took (in a window)");
}

bool WindowRunOptions::anyGiven(const CLI::App& app) const {
    for (const char* name :
         {"--screen", "--zoom", "--camera-resolution", "--report-frames", "--replay"}) {
        if (app.count(name) > 0) {
            return true;
        }
    }
    return false;
}

int runWindow(const WindowRunOptions& options, std::ostream& out, std::ostream& errors) {
    SDLApplicationBackend::Options window;
    std::optional<CGSize> screen;
    if (!options.screen.empty()) {
        std::string error;
        screen = DesktopWindowLayout::parseScreenSize(options.screen, &error);
        if (!screen) {
            errors << "vantri: --screen " << error << '\n';
            return 2;
        }
    }
    const auto noise = options.noise.resolve("run", errors);
    if (!noise) {
        return 2;
    }
    if (!options.replay.empty() &&
        (options.seed || options.noise.profile || options.noise.noiseOnly)) {
        errors << "vantri: --replay plays what was recorded: --seed, --profile and --noise-only "
                  "cannot change it\n";
        return 2;
    }
    std::shared_ptr<SimWorld> world;
    std::optional<std::filesystem::path> worldPath;
    if (!options.world.empty()) {
        worldPath = simWorldPath(options.world, std::filesystem::current_path());
    }
    if (options.replay.empty()) {
        if (!worldPath) {
            worldPath = defaultSimWorldPath();
        }
        std::error_code ec;
        if (!options.world.empty() && !std::filesystem::path(options.world).has_parent_path() &&
            !std::filesystem::exists(*worldPath, ec)) {
            errors << "vantri: --world: there is no built-in room or world file called \""
                   << options.world << "\"; the rooms are "
                   << listedText(builtInSimWorldNames(), "and") << '\n';
            return 2;
        }
        SimWorldLoad load = loadSimWorld(*worldPath);
        if (!load.world) {
            errors << "vantri: " << load.error << '\n';
            return 2;
        }
        world = std::make_shared<SimWorld>(std::move(*load.world));
        // The names were checked above.
        useTrackingProfile(*world, options.noise.profile, noise->onlySource);
        if (options.seed) {
            world->tracking.seed = *options.seed;
        }
    }

    // What the app tracks: the room the keys walk through, or a recorded session; either of
    // them recorded when asked.
    std::shared_ptr<SimLiveCamera> camera;
    if (world) {
        const SimKeyframe& start = world->keyframes.front();
        camera = std::make_shared<SimLiveCamera>(SimPose{start.position, start.eulerAngles},
                                                 world->tracking.handTremor, world->tracking.seed);
    }
    TrackingChoice choice;
    if (worldPath) {
        // A path, so that a bare name is not looked up among the built-in worlds again.
        choice.world =
            worldPath->has_parent_path() ? *worldPath : std::filesystem::path(".") / *worldPath;
    }
    choice.loadedWorld = world;
    if (!options.replay.empty()) {
        choice.replay = options.replay;
    }
    if (!options.record.empty()) {
        choice.record = options.record;
    }
    TrackingInstall tracking = installTracking(choice, camera);
    if (!tracking.setup) {
        errors << "vantri: " << tracking.error << '\n';
        return 2;
    }
    const auto& setup = tracking.setup;
    // Whatever ends the run early leaves no half-made recording behind.
    struct Undo {
        std::shared_ptr<TrackingSetup> setup;
        bool ran = false;
        ~Undo() {
            if (!ran) {
                setup->abandonRecording();
                ARSession::setDefaultTrackingSourceFactory({});
            }
        }
    } undo{setup};

    const std::shared_ptr<const SimWorld>& shown = setup->world();
    window.screen = screen.value_or(shown ? shown->camera.screen : CGSize{375.0, 812.0});
    window.zoom = options.zoom;
    window.cameraPixelsPerPoint = options.cameraResolution;
    window.title = shown ? "Vantri - " + shown->name : "Vantri";
    if (!options.replay.empty()) {
        window.title += " - replay of " + std::filesystem::path(options.replay).filename().string();
    }
    window.frameReport = options.reportFrames ? &out : nullptr;
    window.camera = camera;
    if (const auto& replay = setup->replaySource()) {
        // Each recorded frame's touches once the window has shown it: frame k's when the
        // replay has handed out k + 1 frames.
        window.touchFeed = [replay, session = setup->session(),
                            delivered = std::size_t{0}]() mutable {
            std::vector<UITouch> touches;
            const std::size_t shownFrames = std::min(replay->position(), session->touches.size());
            for (; delivered < shownFrames; ++delivered) {
                for (const RecordedTouch& t : session->touches[delivered]) {
                    touches.push_back({t.finger, t.phase, t.point, t.time});
                }
            }
            return touches;
        };
    }
    NSUserDefaults& defaults = NSUserDefaults::standardUserDefaults();
    window.showHelpAtStart = !defaults.boolForKey(UserDefaultsKeys::isDesktopHelpShown);

    auto made = SDLApplicationBackend::create(window);
    if (!made.backend) {
        if (made.failure == SDLApplicationBackend::Failure::noDisplay) {
            errors << "vantri: no display (" << made.error << "); without a window, use `"
                   << kHeadlessHint << "`\n";
        } else {
            errors << "vantri: the display offers no OpenGL ES 3 (" << made.error
                   << "); try LIBGL_ALWAYS_SOFTWARE=1 for Mesa's software renderer, or run "
                      "without a window: `"
                   << kHeadlessHint << "`\n";
        }
        return 2;
    }
    if (window.showHelpAtStart) {
        defaults.setObjectForKey(true, UserDefaultsKeys::isDesktopHelpShown);
    }

    installSDLSoundPlayer();
    installPhotoLibraryAuthorizationPrompt();
    ARSCNView::setDefaultRenderer(std::make_shared<DesktopSnapshotRenderer>());
    UIApplicationSetBackend(made.backend);
    AppDelegate::registerClass();
    char arg0[] = "vantri";
    char* argv[] = {arg0, nullptr};
    const int status = UIApplicationMain(1, argv, std::nullopt, AppDelegate::kClassName);
    undo.ran = true;

    // A save still being written finishes, and every value the app set is on disk, before the
    // program ends.
    PHPhotoLibrary::sharedPhotoLibrary().waitUntilIdle();
    PHPhotoLibrary::setAuthorizationPrompt({});
    UIApplicationSetBackend(nullptr);
    ARSession::setDefaultTrackingSourceFactory({});
    ARSCNView::setDefaultRenderer(nullptr);
    defaults.synchronize();
    if (const FileError recorded = setup->finishRecording(); !recorded.message.empty()) {
        errors << "vantri: " << recorded.message << '\n';
        return 2;
    }
    if (!options.record.empty()) {
        out << "Recorded the session into " << options.record << '\n';
    }
    return status;
}

} // namespace vantri

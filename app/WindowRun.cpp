#include "app/WindowRun.h"

#include "app/AppDelegate.h"
#include "backends/desktop/DesktopSnapshotRenderer.h"
#include "backends/desktop/DesktopWindowLayout.h"
#include "backends/desktop/SDLApplicationBackend.h"
#include "backends/desktop/SDLSoundPlayer.h"
#include "backends/sim/SimTrackingSource.h"
#include "backends/sim/SimWorldFile.h"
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
    app.add_option("--screen", options.screen,
                   "The phone's screen in points, WIDTHxHEIGHT (in a window; default 375x812)");
    app.add_option("--zoom", options.zoom,
                   "Window pixels a point before the window is fitted to the display (in a "
                   "window; default 1)")
        ->check(CLI::Range(0.25, 8.0));
    app.add_flag("--report-frames", options.reportFrames,
                 "When the window closes, print how long frames took (in a window)");
}

bool WindowRunOptions::anyGiven(const CLI::App& app) const {
    for (const char* name : {"--screen", "--zoom", "--report-frames"}) {
        if (app.count(name) > 0) {
            return true;
        }
    }
    return false;
}

void installWindowTrackingSource(std::shared_ptr<const SimWorld> world,
                                 std::shared_ptr<SimLiveCamera> camera) {
    ARSession::setDefaultTrackingSourceFactory([world = std::move(world), camera] {
        return std::make_shared<SimTrackingSource>(*world, camera);
    });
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
    const std::filesystem::path worldPath =
        options.world.empty() ? defaultSimWorldPath()
                              : simWorldPath(options.world, std::filesystem::current_path());
    SimWorldLoad load = loadSimWorld(worldPath);
    if (!load.world) {
        errors << "vantri: " << load.error << '\n';
        return 2;
    }
    auto world = std::make_shared<SimWorld>(std::move(*load.world));
    if (options.seed) {
        world->tracking.seed = *options.seed;
    }
    window.screen = screen.value_or(world->camera.screen);
    window.zoom = options.zoom;
    window.title = "Vantri - " + world->name;
    window.frameReport = options.reportFrames ? &out : nullptr;
    const SimKeyframe& start = world->keyframes.front();
    window.camera =
        std::make_shared<SimLiveCamera>(SimPose{start.position, start.eulerAngles},
                                        world->tracking.handTremor, world->tracking.seed);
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
    installWindowTrackingSource(world, window.camera);
    UIApplicationSetBackend(made.backend);
    AppDelegate::registerClass();
    char arg0[] = "vantri";
    char* argv[] = {arg0, nullptr};
    const int status = UIApplicationMain(1, argv, std::nullopt, AppDelegate::kClassName);

    // A save still being written finishes, and every value the app set is on disk, before the
    // program ends.
    PHPhotoLibrary::sharedPhotoLibrary().waitUntilIdle();
    PHPhotoLibrary::setAuthorizationPrompt({});
    UIApplicationSetBackend(nullptr);
    ARSession::setDefaultTrackingSourceFactory({});
    ARSCNView::setDefaultRenderer(nullptr);
    defaults.synchronize();
    return status;
}

} // namespace vantri

#include "app/TrackingChoice.h"

#include "backends/sim/SimCapturedImage.h"
#include "backends/sim/SimTrackingSource.h"
#include "backends/sim/SimWorldFile.h"
#include "platform/ar/ARSession.h"

namespace vantri {

std::filesystem::path resolveWorldPath(const std::filesystem::path& named,
                                       const std::filesystem::path& relativeTo) {
    if (!named.has_parent_path()) {
        const auto builtIn = defaultSimWorldPath().parent_path() / named;
        std::error_code ec;
        if (std::filesystem::is_regular_file(builtIn, ec)) {
            return builtIn;
        }
    }
    if (named.is_absolute() || relativeTo.empty()) {
        return named;
    }
    return relativeTo / named;
}

namespace {

// A built-in world goes by its file name, so a session recorded here replays on any machine;
// any other by its full path.
std::string headerName(const std::filesystem::path& path) {
    std::error_code ec;
    const auto builtIns =
        std::filesystem::weakly_canonical(defaultSimWorldPath().parent_path(), ec);
    const auto full = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
    if (!ec && full.parent_path() == builtIns) {
        return full.filename().string();
    }
    return ec ? path.string() : full.string();
}

} // namespace

FileError TrackingSetup::finishRecording() {
    return recorder_ ? recorder_->finish() : FileError{};
}

void TrackingSetup::abandonRecording() {
    if (recorder_) {
        recorder_->abandon();
    }
}

TrackingInstall installTracking(const TrackingChoice& choice,
                                std::shared_ptr<const SimCameraMotion> motion) {
    auto setup = std::make_shared<TrackingSetup>();
    TrackingSetup& s = *setup;
    std::optional<std::filesystem::path> worldPath;
    if (choice.world) {
        worldPath = resolveWorldPath(*choice.world, {});
    }
    if (choice.replay) {
        RecordedSessionLoad load = loadRecordedSession(choice.replay->string());
        if (!load.session) {
            return {nullptr, std::move(load.error)};
        }
        s.session_ = std::move(load.session);
        if (!worldPath && s.session_->world) {
            worldPath = resolveWorldPath(*s.session_->world, choice.replay->parent_path());
            SimWorldLoad world = loadSimWorld(*worldPath);
            if (!world.world) {
                return {nullptr, choice.replay->string() + ": the room it was recorded in, " +
                                     *s.session_->world +
                                     ", cannot be read (give another with "
                                     "--world): " +
                                     world.error};
            }
            s.world_ = std::make_shared<const SimWorld>(std::move(*world.world));
        }
    } else if (!worldPath) {
        worldPath = defaultSimWorldPath();
    }
    if (!s.world_ && !choice.replay && choice.loadedWorld) {
        s.world_ = choice.loadedWorld;
    }
    if (!s.world_ && worldPath) {
        SimWorldLoad world = loadSimWorld(*worldPath);
        if (!world.world) {
            return {nullptr, std::move(world.error)};
        }
        if (choice.seed && !choice.replay) {
            world.world->tracking.seed = *choice.seed;
        }
        s.world_ = std::make_shared<const SimWorld>(std::move(*world.world));
    }
    if (worldPath) {
        s.worldName_ = headerName(*worldPath);
    }

    // Each call makes a source of the chosen kind.
    std::function<std::shared_ptr<TrackingSource>()> makeSource;
    if (s.session_) {
        makeSource = [session = s.session_, world = s.world_] {
            auto source = std::make_shared<ReplayTrackingSource>(session);
            source->setPlaysStraightThrough(true);
            if (world) {
                source->setPictureMaker(simPicturesOf(world));
            }
            return source;
        };
    } else {
        makeSource = [world = s.world_, motion]() -> std::shared_ptr<TrackingSource> {
            return motion ? std::make_shared<SimTrackingSource>(*world, motion)
                          : std::make_shared<SimTrackingSource>(*world);
        };
    }
    std::shared_ptr<TrackingSource> first = makeSource();
    s.replaySource_ = std::dynamic_pointer_cast<ReplayTrackingSource>(first);
    if (choice.record) {
        SessionRecorder::Create made = SessionRecorder::create(first, *choice.record, s.worldName_);
        if (!made.recorder) {
            return {nullptr, std::move(made.error)};
        }
        s.recorder_ = made.recorder;
        first = made.recorder;
    }

    // The first session the app makes gets the prepared source, recorded when asked; any later
    // one a fresh source of its own, since one file holds one session.
    auto firstTaken = std::make_shared<std::once_flag>();
    ARSession::setDefaultTrackingSourceFactory(
        [first, firstTaken, makeSource]() -> std::shared_ptr<TrackingSource> {
            std::shared_ptr<TrackingSource> given;
            std::call_once(*firstTaken, [&] { given = first; });
            return given ? given : makeSource();
        });
    return {std::move(setup), {}};
}

} // namespace vantri

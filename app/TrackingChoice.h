// What the app's world tracking runs on, as the command line chose it: a simulated room (the
// living room unless another world is named), or a recorded session played back over the room
// its header names; either of them optionally recorded into a session file. One call installs it
// as the default tracking source of new sessions, for the headless runner and the desktop window
// alike.
#pragma once

#include "backends/replay/ReplayTrackingSource.h"
#include "backends/replay/SessionRecorder.h"
#include "backends/sim/SimCameraMotion.h"
#include "backends/sim/SimWorld.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vantri {

struct TrackingChoice {
    // A world file. A bare file name is a built-in world's first. With `replay`, the room the
    // replay is shown in and judged against, instead of the one the session names.
    std::optional<std::filesystem::path> world;
    // The tracker's seed, instead of the world's (not for a replay: its frames are recorded).
    std::optional<std::uint64_t> seed;
    // A session file to play back instead of tracking a room.
    std::optional<std::filesystem::path> replay;
    // A session file to record the first session's frames and touches into.
    std::optional<std::filesystem::path> record;
    // The room `world` names, already read and set up by the caller (its tracking profile and
    // seed chosen): tracked as it is instead of being read again. Not for a replay.
    std::shared_ptr<const SimWorld> loadedWorld;
};

struct TrackingInstall;

// What installTracking() made and installed.
class TrackingSetup {
public:
    // The room: tracked, or the replay's (empty for a replay of a session without a world).
    const std::shared_ptr<const SimWorld>& world() const { return world_; }
    // The world as a session header names it: a built-in world's file name, else its full path.
    const std::optional<std::string>& worldName() const { return worldName_; }
    // When replaying: the session, read in full.
    const std::shared_ptr<const RecordedSession>& session() const { return session_; }
    // When replaying: the source the app's first session plays (later sessions get their own).
    const std::shared_ptr<ReplayTrackingSource>& replaySource() const { return replaySource_; }
    // When recording: the first session's recorder.
    const std::shared_ptr<SessionRecorder>& recorder() const { return recorder_; }

    // Call when the app has quit (UIApplicationMain returned): the recording's last frame is
    // written and the file put in place under its name. An empty message on success, or when
    // nothing is recorded; the message names the file otherwise.
    FileError finishRecording();
    // Call when the app never ran: the recording's unfinished file is removed.
    void abandonRecording();

private:
    friend TrackingInstall installTracking(const TrackingChoice&,
                                           std::shared_ptr<const SimCameraMotion>);
    std::shared_ptr<const SimWorld> world_;
    std::optional<std::string> worldName_;
    std::shared_ptr<const RecordedSession> session_;
    std::shared_ptr<ReplayTrackingSource> replaySource_;
    std::shared_ptr<SessionRecorder> recorder_;
};

struct TrackingInstall {
    std::shared_ptr<TrackingSetup> setup; // empty on error
    // One line naming the file at fault: a world or session that cannot be read (a damaged
    // session's message names its frame and line), or a recording that cannot be made.
    std::string error;
};

// Reads what `choice` names and, when all of it is good, installs the default tracking source
// factory (ARSession::setDefaultTrackingSourceFactory): the app's first session gets the room
// tracked along `motion` (the world's own keyframes when null) or the replay, behind the recorder
// when recording; each later session gets a fresh source of the same kind, not recorded. On
// error nothing is installed and no file is made. Undo with an empty factory after the app quits.
TrackingInstall installTracking(const TrackingChoice& choice,
                                std::shared_ptr<const SimCameraMotion> motion = nullptr);

// Where a world named in a session header or on the command line is: a bare file name is a
// built-in world's when there is one; a relative path is taken from `relativeTo`.
std::filesystem::path resolveWorldPath(const std::filesystem::path& named,
                                       const std::filesystem::path& relativeTo);

} // namespace vantri

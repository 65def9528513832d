// Records what any tracking source delivers, and what the person did: sits between a session and
// its source, passes every call through, and keeps each frame it hands out as a line of a
// session file, with the touches the frame loop delivered after that frame (it hears of them
// through FrameLoop's touch observers, so every backend's touches are recorded alike).
//
// A frame's line is written once its touches are known: when the next frame comes, or when the
// recording finishes. In memory (the first constructor) sessionText() gives the file so far and
// save() writes it atomically. Into a file (create()) the lines go to "<file>.partial" as they
// are made, and finish() puts the whole file in place under its own name; a recording that did
// not finish, or whose writing failed, stays under the .partial name, so a reader never takes
// half a recording for a whole one.
#pragma once

#include "backends/replay/SessionFile.h"
#include "platform/ar/TrackingSource.h"
#include "platform/foundation/AtomicFile.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace vantri {

class SessionRecorder final : public TrackingSource {
public:
    // `world` names the world file the source tracks, when it is a simulated one, so that a
    // replay can show the same room. Records in memory.
    explicit SessionRecorder(std::shared_ptr<TrackingSource> source,
                             std::optional<std::string> world = std::nullopt);
    // Finishes a recording into a file that was not finished yet (see finish()).
    ~SessionRecorder() override;
    SessionRecorder(const SessionRecorder&) = delete;
    SessionRecorder& operator=(const SessionRecorder&) = delete;

    struct Create {
        std::shared_ptr<SessionRecorder> recorder; // empty on error
        std::string error;                         // names the file and what went wrong
    };
    // Records into `path`: the header is written to "<path>.partial" at once, so a file that
    // cannot be written is known before anything runs. An unfinished recording already under
    // that name is never overwritten.
    static Create create(std::shared_ptr<TrackingSource> source, const std::filesystem::path& path,
                         std::optional<std::string> world = std::nullopt);
    // Where a recording into `path` stays until it is finished.
    static std::filesystem::path partialPath(const std::filesystem::path& path);

    void run(const ARWorldTrackingConfiguration& configuration,
             ARSessionRunOptions options) override;
    void pause() override;
    TrackingResult nextFrame(double timestamp) override;

    const std::shared_ptr<TrackingSource>& source() const { return source_; }
    // Frames recorded so far, the last one included even while its line waits for its touches.
    std::size_t frameCount() const;
    std::size_t touchCount() const;
    // In memory: the session file as recorded so far. Into a file: empty. Any thread.
    std::string sessionText() const;
    // In memory: writes sessionText() to `path`; an empty message on success.
    FileError save(const std::filesystem::path& path) const;

    // Into a file: writes the last frame's line, flushes the file to disk and renames it to its
    // own name. No touch or frame is recorded after it. An empty message on success; otherwise
    // the first write that failed, naming the .partial file that holds what was written. Later
    // calls give the same answer. In memory it only stops the recording.
    FileError finish();
    // Into a file: stops the recording and removes its .partial file, for a run that never
    // started. finish() then tells that it was abandoned.
    void abandon();

private:
    struct State;
    SessionRecorder(std::shared_ptr<TrackingSource> source, std::shared_ptr<State> state);

    std::shared_ptr<TrackingSource> source_;
    // Shared with the frame loop's touch observer, which may outlive this object for a moment.
    std::shared_ptr<State> state_;
    std::uint64_t observer_ = 0;
};

} // namespace vantri

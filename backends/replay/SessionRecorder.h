// Records what any tracking source delivers: sits between a session and its source, passes
// every call through, and keeps each frame it hands out as a line of a session file. save()
// writes the file atomically, so a reader finds the previous recording or the new one, never
// half of one.
#pragma once

#include "backends/replay/SessionFile.h"
#include "platform/ar/TrackingSource.h"
#include "platform/foundation/AtomicFile.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vantri {

class SessionRecorder final : public TrackingSource {
public:
    // `world` names the world file the source tracks, when it is a simulated one, so that a
    // replay can show the same room.
    explicit SessionRecorder(std::shared_ptr<TrackingSource> source,
                             std::optional<std::string> world = std::nullopt);

    void run(const ARWorldTrackingConfiguration& configuration,
             ARSessionRunOptions options) override;
    void pause() override;
    TrackingResult nextFrame(double timestamp) override;

    const std::shared_ptr<TrackingSource>& source() const { return source_; }
    std::size_t frameCount() const;
    // The session file as recorded so far. Any thread.
    std::string sessionText() const;
    // Writes sessionText() to `path`; an empty message on success.
    FileError save(const std::filesystem::path& path) const;

private:
    std::shared_ptr<TrackingSource> source_;
    mutable std::mutex mutex_;
    std::string text_;
    std::size_t frames_ = 0;
    std::vector<ARAnchorRef> lastAnchors_;
};

} // namespace vantri

#include "backends/replay/SessionRecorder.h"

namespace vantri {

SessionRecorder::SessionRecorder(std::shared_ptr<TrackingSource> source,
                                 std::optional<std::string> world)
    : source_(std::move(source)), text_(sessionHeaderLine(world)) {}

void SessionRecorder::run(const ARWorldTrackingConfiguration& configuration,
                          ARSessionRunOptions options) {
    if (source_) {
        source_->run(configuration, options);
    }
}

void SessionRecorder::pause() {
    if (source_) {
        source_->pause();
    }
}

TrackingResult SessionRecorder::nextFrame(double timestamp) {
    if (!source_) {
        return {};
    }
    TrackingResult result = source_->nextFrame(timestamp);
    if (result.frame) {
        const ARAnchorChanges changes = anchorChangesBetween(lastAnchors_, result.frame->anchors());
        std::string line = sessionFrameLine(frames_, *result.frame, changes);
        std::lock_guard lock(mutex_);
        text_ += line;
        ++frames_;
        lastAnchors_ = result.frame->anchors();
    }
    return result;
}

std::size_t SessionRecorder::frameCount() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

std::string SessionRecorder::sessionText() const {
    std::lock_guard lock(mutex_);
    return text_;
}

FileError SessionRecorder::save(const std::filesystem::path& path) const {
    return writeFileAtomically(path, sessionText());
}

} // namespace vantri

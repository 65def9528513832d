#include "backends/replay/ReplayTrackingSource.h"

namespace vantri {

ReplayTrackingSource::ReplayTrackingSource(std::shared_ptr<const RecordedSession> session)
    : session_(session ? std::move(session) : std::make_shared<const RecordedSession>()) {}

ReplayTrackingSource::Open ReplayTrackingSource::open(const std::string& path) {
    RecordedSessionLoad load = loadRecordedSession(path);
    if (!load.session) {
        return {nullptr, std::move(load.error)};
    }
    return {std::make_shared<ReplayTrackingSource>(std::move(load.session)), {}};
}

void ReplayTrackingSource::run(const ARWorldTrackingConfiguration&, ARSessionRunOptions options) {
    if (straightThrough_) {
        running_ = true;
        return;
    }
    if (options & ARSessionRunOptionResetTracking) {
        next_ = 0;
        forgotten_.clear();
    }
    if ((options & ARSessionRunOptionRemoveExistingAnchors) && next_ > 0) {
        for (const auto& anchor : session_->frames[next_ - 1]->anchors()) {
            forgotten_.insert(anchor->identifier());
        }
    }
    running_ = true;
}

std::optional<double> ReplayTrackingSource::nextTimestamp() const {
    if (!running_ || finished()) {
        return std::nullopt;
    }
    return session_->frames[next_]->timestamp();
}

void ReplayTrackingSource::pause() {
    running_ = false;
}

TrackingResult ReplayTrackingSource::nextFrame(double) {
    if (!running_ || finished()) {
        return {};
    }
    const ARFrameRef& frame = session_->frames[next_++];
    ARAnchorList anchors = frame->sharedAnchors();
    if (!forgotten_.empty()) {
        std::vector<ARAnchorRef> kept;
        for (const auto& anchor : frame->anchors()) {
            if (!forgotten_.count(anchor->identifier())) {
                kept.push_back(anchor);
            }
        }
        if (kept.size() != frame->anchors().size()) {
            anchors = std::make_shared<const std::vector<ARAnchorRef>>(std::move(kept));
        }
    }
    if (anchors == frame->sharedAnchors() && !pictureMaker_) {
        return {frame, std::nullopt};
    }
    auto picture = pictureMaker_ ? pictureMaker_(*frame) : nullptr;
    return {std::make_shared<ARFrame>(frame->timestamp(), frame->camera(),
                                      frame->rawFeaturePoints(), std::move(anchors),
                                      std::move(picture)),
            std::nullopt};
}

} // namespace vantri

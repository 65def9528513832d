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

void ReplayTrackingSource::pause() {
    running_ = false;
}

TrackingResult ReplayTrackingSource::nextFrame(double) {
    if (!running_ || finished()) {
        return {};
    }
    const ARFrameRef& frame = session_->frames[next_++];
    if (forgotten_.empty()) {
        return {frame, std::nullopt};
    }
    std::vector<ARAnchorRef> anchors;
    for (const auto& anchor : frame->anchors()) {
        if (!forgotten_.count(anchor->identifier())) {
            anchors.push_back(anchor);
        }
    }
    if (anchors.size() == frame->anchors().size()) {
        return {frame, std::nullopt};
    }
    return {std::make_shared<ARFrame>(frame->timestamp(), frame->camera(),
                                      frame->rawFeaturePoints(), std::move(anchors)),
            std::nullopt};
}

} // namespace vantri

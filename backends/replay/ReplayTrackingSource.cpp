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
    return {session_->frames[next_++], std::nullopt};
}

} // namespace vantri

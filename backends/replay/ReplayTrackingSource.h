// Plays a recorded session back: one recorded frame for each frame the driver renders, with the
// timestamps, poses, tracking states, feature points and anchors as recorded. A run that resets
// tracking starts from the first frame again; a run after a pause goes on where it stopped.
// After the last frame there is nothing new, and the view keeps showing the last one. A run
// that removes existing anchors hides, from then on, every anchor recorded up to that point.
#pragma once

#include "backends/replay/SessionFile.h"
#include "platform/ar/TrackingSource.h"

#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>

namespace vantri {

class ReplayTrackingSource final : public TrackingSource {
public:
    explicit ReplayTrackingSource(std::shared_ptr<const RecordedSession> session);

    struct Open {
        std::shared_ptr<ReplayTrackingSource> source; // empty on error
        std::string error;
    };
    // Reads the whole file first, so a damaged one is refused before anything plays.
    static Open open(const std::string& path);

    void run(const ARWorldTrackingConfiguration& configuration,
             ARSessionRunOptions options) override;
    void pause() override;
    TrackingResult nextFrame(double timestamp) override;

    const std::shared_ptr<const RecordedSession>& session() const { return session_; }

    // A recording of a whole run of the app already holds what each of its runs did to the
    // tracking (a reset's fresh start, the anchors a run dropped), one frame after another.
    // Played straight through, a run only starts the frames again after a pause: it never goes
    // back to the first frame nor hides anchors, so the app gets the frames it got when
    // recording.
    void setPlaysStraightThrough(bool straight) { straightThrough_ = straight; }

    // A recording keeps the tracking, not the pictures. The program that plays it gives each
    // frame its picture again, for example the room the header names seen from the frame's
    // camera; without a maker the frames have none.
    using PictureMaker = std::function<std::shared_ptr<const ARCapturedImage>(const ARFrame&)>;
    void setPictureMaker(PictureMaker maker) { pictureMaker_ = std::move(maker); }
    bool finished() const { return next_ >= session_->frames.size(); }
    // The timestamp of the frame the next call of nextFrame() will give, when it will give one
    // (running and not finished): what a player sets its clock to. Same thread as nextFrame().
    std::optional<double> nextTimestamp() const;
    // Frames handed out since the last reset.
    std::size_t position() const { return next_; }

private:
    std::shared_ptr<const RecordedSession> session_;
    std::size_t next_ = 0;
    bool running_ = false;
    bool straightThrough_ = false;
    // Anchors dropped by a run; the recording goes on reporting them, the replay does not.
    std::unordered_set<ARAnchorIdentifier> forgotten_;
    PictureMaker pictureMaker_;
};

} // namespace vantri

// The recorded-session file: what a tracking service delivered, frame by frame, as JSON lines
// (the format is described in docs/sessions.md). Writing gives one line per frame; reading
// checks every field and never throws: a damaged or cut-off file gives no session and one
// message naming the file, the frame and the field.
#pragma once

#include "platform/ar/ARFrame.h"
#include "platform/ui/UIEvent.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantri {

inline constexpr std::string_view kSessionFormat = "vantri-session";
inline constexpr int kSessionVersion = 1;
// Frames share their anchor list until one changes it; each change keeps a new copy. A file that
// would make the copies hold more anchors than this in all is refused, so a small hostile file
// cannot demand gigabytes. A ten-minute session at 60 frames a second that changes 20 planes in
// every frame keeps 720,000.
inline constexpr std::size_t kMaxRecordedAnchorCopies = 10'000'000;

// Limits on what a session file may hold, checked before anything is allocated for it. A session
// is read a line at a time, so only one line is ever held as text: a ten-minute session at 60
// frames a second with 2,000 feature points a frame is about 3.5 GB, each line near 100 KB.
inline constexpr std::uintmax_t kMaxSessionFileBytes = 4ull * 1024 * 1024 * 1024;
inline constexpr std::size_t kMaxSessionLineBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kMaxSessionDepth = 8;

// A touch as the frame loop delivered it to the app: what a person did, which a replay must do
// again to give the same measurements.
struct RecordedTouch {
    // The time of the frame it was delivered in, on the tracker's clock (the clock of the frames'
    // timestamps), so a player delivers it in the frame that has that time.
    double time = 0.0;
    int finger = 0;
    UITouchPhase phase = UITouchPhase::began;
    CGPoint point; // window points
    bool operator==(const RecordedTouch&) const = default;
};
// The most touches one frame may hold; ten fingers each moving many times a frame stay far below.
inline constexpr std::size_t kMaxRecordedTouchesPerFrame = 1000;

struct RecordedSession {
    std::vector<ARFrameRef> frames;
    // For each frame, the touches delivered after it was tracked and before the next frame was
    // (for the first frame, also those before it), in the order they were delivered. Empty lists
    // for a recording without touches.
    std::vector<std::vector<RecordedTouch>> touches;
    // The world file the session was recorded in, as the recorder named it (a built-in world's
    // file name or a path); absent for a device's session. A player draws that room behind it.
    std::optional<std::string> world;
};
// The longest world name a header may give.
inline constexpr std::size_t kMaxSessionWorldName = 4096;

struct RecordedSessionLoad {
    std::shared_ptr<const RecordedSession> session; // empty on error
    std::string error;
};

// The first line of every session file, with its newline, naming the world when there is one.
std::string sessionHeaderLine(const std::optional<std::string>& world = std::nullopt);
// One frame's line, with its newline: frame `index`, whose anchors changed as `changes` says
// from the frame before, followed by `touches`.
std::string sessionFrameLine(std::size_t index, const ARFrame& frame,
                             const ARAnchorChanges& changes,
                             std::span<const RecordedTouch> touches = {});

RecordedSessionLoad parseRecordedSession(std::string_view text, std::string_view sourceName);
RecordedSessionLoad loadRecordedSession(const std::string& path);

} // namespace vantri

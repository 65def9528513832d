// Session files come from outside (recordings passed around, cut off, edited by hand): whatever
// one holds, reading it must not crash, and a session that was read must survive being written
// and read again with the same frames and touches, and then be written the same way every time.
#include "backends/replay/SessionFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

using namespace vantri;

std::string written(const RecordedSession& session) {
    std::string text = sessionHeaderLine();
    std::vector<ARAnchorRef> before;
    for (std::size_t i = 0; i < session.frames.size(); ++i) {
        const ARFrame& frame = *session.frames[i];
        text += sessionFrameLine(i, frame, anchorChangesBetween(before, frame.anchors()),
                                 session.touches[i]);
        before = frame.anchors();
    }
    return text;
}

// A file may remove an anchor and add it back in one frame, which moves it to the end of the
// frame's list; written again it is an update in place. So anchors are compared by identifier.
bool sameFrame(const ARFrame& a, const ARFrame& b) {
    if (a.timestamp() != b.timestamp() || !(a.camera() == b.camera()) ||
        bool(a.rawFeaturePoints()) != bool(b.rawFeaturePoints()) ||
        (a.rawFeaturePoints() && !(*a.rawFeaturePoints() == *b.rawFeaturePoints())) ||
        a.anchors().size() != b.anchors().size()) {
        return false;
    }
    std::unordered_map<ARAnchorIdentifier, const ARAnchor*> byId;
    for (const auto& anchor : a.anchors()) {
        byId[anchor->identifier()] = anchor.get();
    }
    for (const auto& anchor : b.anchors()) {
        const auto it = byId.find(anchor->identifier());
        if (it == byId.end() || !it->second->hasSameContents(*anchor)) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const RecordedSessionLoad first = parseRecordedSession(text, "fuzz.jsonl");
    if (!first.session) {
        if (first.error.rfind("fuzz.jsonl: ", 0) != 0) {
            std::abort(); // every message names the file
        }
        return 0;
    }
    const std::string once = written(*first.session);
    const RecordedSessionLoad second = parseRecordedSession(once, "again.jsonl");
    if (!second.session || second.session->frames.size() != first.session->frames.size() ||
        second.session->touches != first.session->touches) {
        std::abort();
    }
    for (std::size_t i = 0; i < first.session->frames.size(); ++i) {
        if (!sameFrame(*first.session->frames[i], *second.session->frames[i])) {
            std::abort();
        }
    }
    if (written(*second.session) != once) {
        std::abort();
    }
    return 0;
}

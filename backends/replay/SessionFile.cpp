#include "backends/replay/SessionFile.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/JsonFields.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace vantri {

namespace {

// Nine significant digits bring every float back exactly, whatever reads them as doubles.
// Negative zero is written as 0: a reader may take "-0" for the integer 0, and a session read and
// written again should give the same bytes.
void appendFloat(std::string& out, float v) {
    if (v == 0.0f) {
        v = 0.0f;
    }
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 9);
    out.append(buf, r.ptr);
}

void appendDouble(std::string& out, double v) {
    if (v == 0.0) {
        v = 0.0;
    }
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 17);
    out.append(buf, r.ptr);
}

void appendFloats(std::string& out, const float* values, std::size_t count) {
    out += '[';
    for (std::size_t i = 0; i < count; ++i) {
        if (i) {
            out += ',';
        }
        appendFloat(out, values[i]);
    }
    out += ']';
}

void appendVector(std::string& out, const SCNVector3& v) {
    const float values[3] = {v.x, v.y, v.z};
    appendFloats(out, values, 3);
}

void appendAnchor(std::string& out, const ARAnchor& anchor) {
    out += "{\"identifier\":" + std::to_string(anchor.identifier());
    const auto* plane = dynamic_cast<const ARPlaneAnchor*>(&anchor);
    out += plane ? ",\"kind\":\"plane\"" : ",\"kind\":\"anchor\"";
    out += ",\"transform\":";
    appendFloats(out, anchor.transform().m, 16);
    if (plane) {
        out += ",\"center\":";
        appendVector(out, plane->center());
        out += ",\"extent\":";
        appendVector(out, plane->extent());
    }
    out += '}';
}

void appendAnchorList(std::string& out, const char* name, const std::vector<ARAnchorRef>& list,
                      bool identifiersOnly, bool& first) {
    if (list.empty()) {
        return;
    }
    out += first ? "" : ",";
    first = false;
    out += "\"" + std::string(name) + "\":[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) {
            out += ',';
        }
        if (identifiersOnly) {
            out += std::to_string(list[i]->identifier());
        } else {
            appendAnchor(out, *list[i]);
        }
    }
    out += ']';
}

const char* phaseName(UITouchPhase phase) {
    switch (phase) {
    case UITouchPhase::began:
        return "began";
    case UITouchPhase::moved:
        return "moved";
    case UITouchPhase::ended:
        return "ended";
    case UITouchPhase::cancelled:
        return "cancelled";
    }
    return "cancelled";
}

std::optional<UITouchPhase> phaseFromName(std::string_view name) {
    for (const auto phase :
         {UITouchPhase::began, UITouchPhase::moved, UITouchPhase::ended, UITouchPhase::cancelled}) {
        if (name == phaseName(phase)) {
            return phase;
        }
    }
    return std::nullopt;
}

void appendTouches(std::string& out, std::span<const RecordedTouch> touches) {
    out += ",\"touches\":[";
    for (std::size_t i = 0; i < touches.size(); ++i) {
        const RecordedTouch& touch = touches[i];
        out += i ? ",{\"time\":" : "{\"time\":";
        appendDouble(out, touch.time);
        out += ",\"finger\":" + std::to_string(touch.finger) + ",\"phase\":\"" +
               phaseName(touch.phase) + "\",\"point\":[";
        appendDouble(out, touch.point.x);
        out += ',';
        appendDouble(out, touch.point.y);
        out += "]}";
    }
    out += ']';
}

// --- Reading ------------------------------------------------------------------------------------

SCNMatrix4 readMatrix(JsonObjectReader& r, std::string_view key) {
    const auto values = r.floats(key, 16);
    SCNMatrix4 m;
    std::copy(values.begin(), values.end(), m.m);
    return m;
}

SCNVector3 readVector(JsonObjectReader& r, std::string_view key) {
    const auto v = r.floats(key, 3);
    return {v[0], v[1], v[2]};
}

ARCamera readCamera(const nlohmann::json& value) {
    JsonObjectReader r(value, "camera");
    const SCNMatrix4 transform = readMatrix(r, "transform");
    const std::string stateName = r.string("trackingState");
    const auto state = trackingStateFromString(stateName);
    if (!state) {
        throw JsonFieldError(r.pathOf("trackingState") +
                             ": expected normal, limited or notAvailable, found " +
                             shortQuoted(stateName));
    }
    auto reason = ARTrackingStateReason::none;
    if (*state == ARTrackingState::limited) {
        const std::string reasonName = r.string("reason");
        const auto parsed = trackingStateReasonFromString(reasonName);
        if (!parsed || *parsed == ARTrackingStateReason::none) {
            throw JsonFieldError(r.pathOf("reason") +
                                 ": expected initializing, excessiveMotion, insufficientFeatures "
                                 "or relocalizing, found " +
                                 shortQuoted(reasonName));
        }
        reason = *parsed;
    }
    const double fov = r.number("verticalFieldOfView", 0.01, 3.1);
    const auto viewport = r.floats("viewport", 2);
    for (int i = 0; i < 2; ++i) {
        if (!(viewport[i] >= 1.0f && viewport[i] <= 100000.0f)) {
            throw JsonFieldError(r.pathOf("viewport") + "[" + std::to_string(i) +
                                 "]: expected a size from 1 to 100000 points");
        }
    }
    r.rejectUnknownFields();
    return ARCamera(transform, *state, reason, static_cast<float>(fov), {viewport[0], viewport[1]});
}

std::shared_ptr<const ARPointCloud> readFeaturePoints(const nlohmann::json& value) {
    JsonObjectReader r(value, "featurePoints");
    const auto& flat = requireArray(r.required("points"), r.pathOf("points"));
    const auto& ids = requireArray(r.required("identifiers"), r.pathOf("identifiers"));
    if (flat.size() % 3 != 0) {
        throw JsonFieldError(r.pathOf("points") + ": expected x, y, z for each point, found " +
                             std::to_string(flat.size()) + " numbers");
    }
    const std::size_t count = flat.size() / 3;
    if (ids.size() != count) {
        throw JsonFieldError(r.pathOf("identifiers") + ": expected one for each of the " +
                             std::to_string(count) + " points, found " +
                             std::to_string(ids.size()));
    }
    std::vector<SCNVector3> points(count);
    std::vector<std::uint64_t> identifiers(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string path = r.pathOf("points") + "[" + std::to_string(3 * i);
        points[i] = {requireFloat(flat[3 * i], path + "]"),
                     requireFloat(flat[3 * i + 1],
                                  r.pathOf("points") + "[" + std::to_string(3 * i + 1) + "]"),
                     requireFloat(flat[3 * i + 2],
                                  r.pathOf("points") + "[" + std::to_string(3 * i + 2) + "]")};
        const auto& id = ids[i];
        if (!id.is_number_unsigned() && !(id.is_number_integer() && id.get<long long>() >= 0)) {
            throw JsonFieldError(r.pathOf("identifiers") + "[" + std::to_string(i) +
                                 "]: expected a whole number of 0 or more, " + describeKind(id));
        }
        identifiers[i] = id.get<std::uint64_t>();
    }
    r.rejectUnknownFields();
    return std::make_shared<ARPointCloud>(std::move(points), std::move(identifiers));
}

ARAnchorRef readAnchor(const nlohmann::json& value, const std::string& path) {
    JsonObjectReader r(value, path);
    const ARAnchorIdentifier id = r.unsignedInteger("identifier");
    const std::string kind = r.string("kind");
    const SCNMatrix4 transform = readMatrix(r, "transform");
    ARAnchorRef anchor;
    if (kind == "plane") {
        const SCNVector3 center = readVector(r, "center");
        const SCNVector3 extent = readVector(r, "extent");
        if (extent.x < 0.0f || extent.y < 0.0f || extent.z < 0.0f) {
            throw JsonFieldError(r.pathOf("extent") + ": sizes must not be negative");
        }
        anchor = std::make_shared<ARPlaneAnchor>(id, transform, center, extent);
    } else if (kind == "anchor") {
        anchor = std::make_shared<ARAnchor>(id, transform);
    } else {
        throw JsonFieldError(r.pathOf("kind") + ": expected \"plane\" or \"anchor\", found " +
                             shortQuoted(kind));
    }
    r.rejectUnknownFields();
    return anchor;
}

// Applies one frame's anchor changes to the anchors known so far, checking that they fit.
// Identifiers are looked up through a table, so a frame with many changes costs time in
// proportion to its size rather than to its square.
void applyAnchorChanges(const nlohmann::json& value, std::vector<ARAnchorRef>& anchors) {
    JsonObjectReader r(value, "anchors");
    std::unordered_map<ARAnchorIdentifier, std::size_t> index;
    const auto reindex = [&] {
        index.clear();
        index.reserve(anchors.size());
        for (std::size_t i = 0; i < anchors.size(); ++i) {
            index.emplace(anchors[i]->identifier(), i);
        }
    };
    reindex();
    if (const auto* removed = r.optional("removed")) {
        requireArray(*removed, r.pathOf("removed"));
        std::vector<bool> gone(anchors.size(), false);
        for (std::size_t i = 0; i < removed->size(); ++i) {
            const std::string path = r.pathOf("removed") + "[" + std::to_string(i) + "]";
            const auto& id = (*removed)[i];
            if (!id.is_number_unsigned() && !(id.is_number_integer() && id.get<long long>() >= 0)) {
                throw JsonFieldError(path + ": expected an anchor identifier, " + describeKind(id));
            }
            const auto at = index.find(id.get<std::uint64_t>());
            if (at == index.end()) {
                throw JsonFieldError(path + ": no anchor " +
                                     std::to_string(id.get<std::uint64_t>()) + " to remove");
            }
            gone[at->second] = true;
            index.erase(at);
        }
        std::size_t kept = 0;
        for (std::size_t i = 0; i < anchors.size(); ++i) {
            if (!gone[i]) {
                anchors[kept++] = std::move(anchors[i]);
            }
        }
        anchors.resize(kept);
        reindex();
    }
    if (const auto* updated = r.optional("updated")) {
        requireArray(*updated, r.pathOf("updated"));
        for (std::size_t i = 0; i < updated->size(); ++i) {
            const std::string path = r.pathOf("updated") + "[" + std::to_string(i) + "]";
            ARAnchorRef anchor = readAnchor((*updated)[i], path);
            const auto at = index.find(anchor->identifier());
            if (at == index.end()) {
                throw JsonFieldError(path + ".identifier: no anchor " +
                                     std::to_string(anchor->identifier()) + " to update");
            }
            anchors[at->second] = std::move(anchor);
        }
    }
    if (const auto* added = r.optional("added")) {
        requireArray(*added, r.pathOf("added"));
        for (std::size_t i = 0; i < added->size(); ++i) {
            const std::string path = r.pathOf("added") + "[" + std::to_string(i) + "]";
            ARAnchorRef anchor = readAnchor((*added)[i], path);
            if (!index.emplace(anchor->identifier(), anchors.size()).second) {
                throw JsonFieldError(path + ".identifier: anchor " +
                                     std::to_string(anchor->identifier()) + " is already there");
            }
            anchors.push_back(std::move(anchor));
        }
    }
    r.rejectUnknownFields();
}

void readHeader(const nlohmann::json& value, RecordedSession& session) {
    JsonObjectReader r(value, "");
    const std::string format = r.string("format");
    if (format != kSessionFormat) {
        throw JsonFieldError(r.pathOf("format") + ": expected \"" + std::string(kSessionFormat) +
                             "\", found " + shortQuoted(format));
    }
    const long long version = r.integer("version", 0, 1000000);
    if (version != kSessionVersion) {
        throw JsonFieldError(r.pathOf("version") + ": this build reads version " +
                             std::to_string(kSessionVersion) + ", found " +
                             std::to_string(version));
    }
    if (r.optional("world")) {
        std::string world = r.string("world");
        if (world.empty() || world.size() > kMaxSessionWorldName) {
            throw JsonFieldError(r.pathOf("world") +
                                 ": expected a world file's name or path of 1 to " +
                                 std::to_string(kMaxSessionWorldName) + " characters");
        }
        session.world = std::move(world);
    }
    r.rejectUnknownFields();
}

} // namespace

std::string sessionHeaderLine(const std::optional<std::string>& world) {
    std::string line = "{\"format\":\"" + std::string(kSessionFormat) +
                       "\",\"version\":" + std::to_string(kSessionVersion);
    if (world) {
        line += ",\"world\":" + nlohmann::json(*world).dump();
    }
    return line + "}\n";
}

std::string sessionFrameLine(std::size_t index, const ARFrame& frame,
                             const ARAnchorChanges& changes,
                             std::span<const RecordedTouch> touches) {
    std::string out;
    out.reserve(256 + (frame.rawFeaturePoints() ? frame.rawFeaturePoints()->count() * 48 : 0));
    out += "{\"frame\":" + std::to_string(index) + ",\"timestamp\":";
    appendDouble(out, frame.timestamp());
    const ARCamera& camera = frame.camera();
    out += ",\"camera\":{\"transform\":";
    appendFloats(out, camera.transform().m, 16);
    out += ",\"trackingState\":\"" + std::string(toString(camera.trackingState())) + "\"";
    if (camera.trackingState() == ARTrackingState::limited) {
        out += ",\"reason\":\"" + std::string(toString(camera.trackingStateReason())) + "\"";
    }
    out += ",\"verticalFieldOfView\":";
    appendFloat(out, camera.verticalFieldOfView());
    const float viewport[2] = {static_cast<float>(camera.viewportSize().width),
                               static_cast<float>(camera.viewportSize().height)};
    out += ",\"viewport\":";
    appendFloats(out, viewport, 2);
    out += '}';
    if (const auto& cloud = frame.rawFeaturePoints()) {
        out += ",\"featurePoints\":{\"points\":[";
        for (std::size_t i = 0; i < cloud->count(); ++i) {
            const SCNVector3& p = cloud->points()[i];
            out += i ? "," : "";
            appendFloat(out, p.x);
            out += ',';
            appendFloat(out, p.y);
            out += ',';
            appendFloat(out, p.z);
        }
        out += "],\"identifiers\":[";
        for (std::size_t i = 0; i < cloud->count(); ++i) {
            out += i ? "," : "";
            out += std::to_string(cloud->identifiers()[i]);
        }
        out += "]}";
    }
    if (!changes.added.empty() || !changes.updated.empty() || !changes.removed.empty()) {
        out += ",\"anchors\":{";
        bool first = true;
        appendAnchorList(out, "removed", changes.removed, true, first);
        appendAnchorList(out, "updated", changes.updated, false, first);
        appendAnchorList(out, "added", changes.added, false, first);
        out += '}';
    }
    if (!touches.empty()) {
        appendTouches(out, touches);
    }
    out += "}\n";
    return out;
}

namespace {

// Reads a session a line at a time, so that a file need not be held whole.
class SessionReader {
public:
    explicit SessionReader(std::string source) : source_(std::move(source)) {}

    // Takes the next line (without its newline); false once the file is refused.
    bool add(std::string_view line, bool lastLineUnfinished) {
        ++lineNumber_;
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) {
            return true;
        }
        const std::string where = this->where();
        if (line.size() > kMaxSessionLineBytes) {
            return refuse(where + ": the line is longer than the " +
                          describeBytes(kMaxSessionLineBytes) + " limit for a line");
        }
        std::string parseError;
        const auto doc = parseJsonText(line, parseError, kMaxSessionDepth);
        if (!doc) {
            const bool cutOff =
                lastLineUnfinished && parseError.find("ends too soon") != std::string::npos;
            return refuse(where + ": " + (cutOff ? "the file is cut off here: " : "") + parseError);
        }
        try {
            if (!doc->is_object()) {
                throw JsonFieldError("expected an object on each line, " + describeKind(*doc));
            }
            if (!sawHeader_) {
                readHeader(*doc, *session_);
                sawHeader_ = true;
                return true;
            }
            readFrame(*doc);
        } catch (const JsonFieldError& e) {
            return refuse(where + ": " + e.what());
        } catch (const nlohmann::json::exception& e) {
            return refuse(where + ": " + e.what());
        } catch (const std::bad_alloc&) {
            return refuse(where + ": not enough memory to hold the recording");
        }
        return true;
    }

    std::size_t lineNumber() const { return lineNumber_; }
    std::string where() const {
        return sawHeader_ ? "frame " + std::to_string(frameIndex_) + " (line " +
                                std::to_string(lineNumber_) + ")"
                          : "header (line " + std::to_string(lineNumber_) + ")";
    }

    bool refuse(const std::string& message) {
        error_ = source_ + ": " + message;
        return false;
    }

    RecordedSessionLoad finish() {
        if (!error_.empty()) {
            return {nullptr, error_};
        }
        if (!sawHeader_) {
            return {nullptr, source_ + ": empty: expected a \"" + std::string(kSessionFormat) +
                                 "\" header line"};
        }
        return {std::move(session_), {}};
    }

private:
    void readFrame(const nlohmann::json& doc) {
        JsonObjectReader r(doc, "");
        const long long index = r.integer("frame", 0, std::numeric_limits<long long>::max());
        if (static_cast<std::size_t>(index) != frameIndex_) {
            throw JsonFieldError("frame: expected " + std::to_string(frameIndex_) +
                                 " (frames must follow one another), found " +
                                 std::to_string(index));
        }
        const double timestamp = r.number("timestamp", -1.0e12, 1.0e12);
        if (timestamp < lastTimestamp_) {
            throw JsonFieldError("timestamp: earlier than the frame before");
        }
        if (timestamp < lastTouchTime_) {
            throw JsonFieldError("timestamp: earlier than a touch of the frame before");
        }
        lastTimestamp_ = timestamp;
        ARCamera camera = readCamera(r.required("camera"));
        std::shared_ptr<const ARPointCloud> cloud;
        if (const auto* points = r.optional("featurePoints")) {
            cloud = readFeaturePoints(*points);
        }
        if (const auto* changes = r.optional("anchors")) {
            std::vector<ARAnchorRef> next = *anchors_;
            applyAnchorChanges(*changes, next);
            anchorCopies_ += next.size();
            if (anchorCopies_ > kMaxRecordedAnchorCopies) {
                throw JsonFieldError(
                    "anchors: the recording changes too many anchors too often to be held "
                    "in memory (more than " +
                    std::to_string(kMaxRecordedAnchorCopies) + " anchors kept across its frames)");
            }
            anchors_ = std::make_shared<const std::vector<ARAnchorRef>>(std::move(next));
        }
        std::vector<RecordedTouch> touches;
        if (const auto* list = r.optional("touches")) {
            touches = readTouches(*list, timestamp);
        }
        r.rejectUnknownFields();
        session_->frames.push_back(
            std::make_shared<ARFrame>(timestamp, std::move(camera), std::move(cloud), anchors_));
        session_->touches.push_back(std::move(touches));
        ++frameIndex_;
    }

    // A frame's touches came after it was tracked (the first frame's may also come before it),
    // one after another, and before the next frame.
    std::vector<RecordedTouch> readTouches(const nlohmann::json& value, double timestamp) {
        const auto& list = requireArray(value, "touches");
        if (list.size() > kMaxRecordedTouchesPerFrame) {
            throw JsonFieldError("touches: more than " +
                                 std::to_string(kMaxRecordedTouchesPerFrame) + " in one frame");
        }
        if (frameIndex_ > 0 && lastTouchTime_ < timestamp) {
            lastTouchTime_ = timestamp;
        }
        std::vector<RecordedTouch> touches;
        touches.reserve(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            JsonObjectReader t(list[i], "touches[" + std::to_string(i) + "]");
            RecordedTouch touch;
            touch.time = t.number("time", -1.0e12, 1.0e12);
            if (touch.time < lastTouchTime_) {
                throw JsonFieldError(t.pathOf("time") + (touch.time < timestamp && frameIndex_ > 0
                                                             ? ": earlier than its frame"
                                                             : ": earlier than the touch before"));
            }
            lastTouchTime_ = touch.time;
            touch.finger = static_cast<int>(t.integer("finger", std::numeric_limits<int>::min(),
                                                      std::numeric_limits<int>::max()));
            const std::string phase = t.string("phase");
            const auto parsed = phaseFromName(phase);
            if (!parsed) {
                throw JsonFieldError(t.pathOf("phase") +
                                     ": expected began, moved, ended or cancelled, found " +
                                     shortQuoted(phase));
            }
            touch.phase = *parsed;
            const auto& point = requireArray(t.required("point"), t.pathOf("point"));
            if (point.size() != 2) {
                throw JsonFieldError(t.pathOf("point") + ": expected [x, y], found " +
                                     std::to_string(point.size()) + " numbers");
            }
            touch.point = {requireNumber(point[0], t.pathOf("point") + "[0]", -1.0e6, 1.0e6),
                           requireNumber(point[1], t.pathOf("point") + "[1]", -1.0e6, 1.0e6)};
            t.rejectUnknownFields();
            touches.push_back(touch);
        }
        return touches;
    }

    std::string source_;
    std::shared_ptr<RecordedSession> session_ = std::make_shared<RecordedSession>();
    // Frames share the anchor list until a frame changes it.
    ARAnchorList anchors_ = std::make_shared<const std::vector<ARAnchorRef>>();
    std::size_t anchorCopies_ = 0;
    std::size_t lineNumber_ = 0;
    std::size_t frameIndex_ = 0;
    bool sawHeader_ = false;
    double lastTimestamp_ = -INFINITY;
    double lastTouchTime_ = -INFINITY;
    std::string error_;
};

} // namespace

RecordedSessionLoad parseRecordedSession(std::string_view text, std::string_view sourceName) {
    SessionReader reader{std::string(sourceName)};
    if (text.size() > kMaxSessionFileBytes) {
        reader.refuse("is " + describeBytes(text.size()) + ", larger than the " +
                      describeBytes(kMaxSessionFileBytes) + " limit for a session file");
        return reader.finish();
    }
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        if (!reader.add(text.substr(pos, end - pos), end == text.size())) {
            break;
        }
        pos = end + 1;
    }
    return reader.finish();
}

RecordedSessionLoad loadRecordedSession(const std::string& path) {
    SessionReader reader{path};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {nullptr, path + ": cannot be read: " + std::strerror(errno)};
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::uintmax_t>(st.st_size) > kMaxSessionFileBytes) {
        ::close(fd);
        reader.refuse("is " + describeBytes(static_cast<std::uintmax_t>(st.st_size)) +
                      ", larger than the " + describeBytes(kMaxSessionFileBytes) +
                      " limit for a session file");
        return reader.finish();
    }
    // Only the line being read is held, and never more of it than a line may hold.
    std::string line;
    std::uintmax_t total = 0;
    char buffer[64 * 1024];
    bool going = true;
    while (going) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int code = errno;
            ::close(fd);
            return {nullptr, path + ": cannot be read: " + std::strerror(code)};
        }
        if (n == 0) {
            break;
        }
        total += static_cast<std::uintmax_t>(n);
        if (total > kMaxSessionFileBytes) {
            reader.refuse("larger than the " + describeBytes(kMaxSessionFileBytes) +
                          " limit for a session file");
            break;
        }
        std::string_view chunk(buffer, static_cast<std::size_t>(n));
        while (going && !chunk.empty()) {
            const std::size_t end = chunk.find('\n');
            const std::string_view part = chunk.substr(0, end);
            if (line.size() + part.size() > kMaxSessionLineBytes) {
                reader.refuse("line " + std::to_string(reader.lineNumber() + 1) +
                              ": longer than the " + describeBytes(kMaxSessionLineBytes) +
                              " limit for a line");
                going = false;
                break;
            }
            line.append(part);
            if (end == std::string_view::npos) {
                break;
            }
            going = reader.add(line, false);
            line.clear();
            chunk.remove_prefix(end + 1);
        }
    }
    ::close(fd);
    if (going && !line.empty()) {
        reader.add(line, true);
    }
    return reader.finish();
}

} // namespace vantri

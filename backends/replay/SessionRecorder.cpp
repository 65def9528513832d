#include "backends/replay/SessionRecorder.h"

#include "platform/runloop/FrameLoop.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <mutex>
#include <unistd.h>

namespace vantri {

struct SessionRecorder::State {
    std::mutex mutex;
    std::string text; // in memory
    int fd = -1;      // into a file
    std::filesystem::path path;
    std::filesystem::path partial;
    std::optional<FileError> failure; // the first write that failed
    std::optional<FileError> finished;

    std::size_t framesWritten = 0;
    std::size_t touches = 0;
    std::vector<ARAnchorRef> lastAnchors;
    // The latest frame, whose line waits until its touches are known.
    ARFrameRef pending;
    ARAnchorChanges pendingChanges;
    // Its touches; before the first frame, those that came before it.
    std::vector<RecordedTouch> pendingTouches;
    double lastTouchTime = -INFINITY;

    bool recordsToFile() const { return !path.empty(); }

    void emit(const std::string& line) {
        if (!recordsToFile()) {
            text += line;
            return;
        }
        if (failure || fd < 0) {
            return;
        }
        const char* data = line.data();
        std::size_t left = line.size();
        while (left > 0) {
            const ssize_t n = ::write(fd, data, left);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                const int code = n < 0 ? errno : EIO;
                failure =
                    FileError{partial.string() + ": cannot be written: " + std::strerror(code) +
                                  "; the recording stopped after " + std::to_string(framesWritten) +
                                  " frames and stays unfinished under that name",
                              code};
                return;
            }
            data += n;
            left -= static_cast<std::size_t>(n);
        }
    }

    // Writes the waiting frame with its touches. A touch's time lies between its frame's and the
    // next frame's, whatever clock skew the backend's threads have: `nextTimestamp` caps it.
    void writePending(double nextTimestamp) {
        if (!pending) {
            return;
        }
        for (auto& touch : pendingTouches) {
            touch.time = std::min(touch.time, nextTimestamp);
        }
        emit(sessionFrameLine(framesWritten, *pending, pendingChanges, pendingTouches));
        ++framesWritten;
        pending.reset();
        pendingChanges = {};
        pendingTouches.clear();
    }

    void addTouch(const UITouch& touch, double frameTime) {
        std::lock_guard lock(mutex);
        if (finished) {
            return;
        }
        double time = std::isfinite(frameTime) ? frameTime : 0.0;
        time = std::max(time, lastTouchTime);
        if (pending) {
            time = std::max(time, pending->timestamp());
        }
        lastTouchTime = time;
        pendingTouches.push_back({time, touch.identifier, touch.phase, touch.locationInWindow});
        ++touches;
    }

    FileError finish() {
        if (finished) {
            return *finished;
        }
        writePending(INFINITY);
        if (!recordsToFile()) {
            finished = FileError{};
            return *finished;
        }
        if (!failure && ::fsync(fd) != 0) {
            failure = FileError{partial.string() +
                                    ": cannot be flushed to disk: " + std::strerror(errno) +
                                    "; the recording stays unfinished under that name",
                                errno};
        }
        if (::close(fd) != 0 && !failure) {
            failure = FileError{partial.string() + ": cannot be closed: " + std::strerror(errno) +
                                    "; the recording stays unfinished under that name",
                                errno};
        }
        fd = -1;
        if (!failure && ::rename(partial.c_str(), path.c_str()) != 0) {
            failure =
                FileError{path.string() + ": cannot be put in place: " + std::strerror(errno) +
                              "; the recording stays under " + partial.string(),
                          errno};
        }
        if (!failure) {
            syncFolder(path.has_parent_path() ? path.parent_path() : ".");
        }
        finished = failure.value_or(FileError{});
        return *finished;
    }
};

SessionRecorder::SessionRecorder(std::shared_ptr<TrackingSource> source,
                                 std::optional<std::string> world)
    : SessionRecorder(std::move(source), std::make_shared<State>()) {
    state_->text = sessionHeaderLine(world);
}

SessionRecorder::SessionRecorder(std::shared_ptr<TrackingSource> source,
                                 std::shared_ptr<State> state)
    : source_(std::move(source)), state_(std::move(state)) {
    observer_ = FrameLoop::addTouchObserver(
        [weak = std::weak_ptr<State>(state_)](const UITouch& touch, double frameTime) {
            if (const auto state = weak.lock()) {
                state->addTouch(touch, frameTime);
            }
        });
}

SessionRecorder::~SessionRecorder() {
    FrameLoop::removeTouchObserver(observer_);
    std::lock_guard lock(state_->mutex);
    if (state_->recordsToFile() && !state_->finished) {
        // Whoever made it no longer asks; the error is not lost for all that.
        const FileError error = state_->finish();
        if (!error.message.empty()) {
            std::cerr << "vantri: " << error.message << '\n';
        }
    }
}

std::filesystem::path SessionRecorder::partialPath(const std::filesystem::path& path) {
    std::filesystem::path partial = path;
    partial += ".partial";
    return partial;
}

SessionRecorder::Create SessionRecorder::create(std::shared_ptr<TrackingSource> source,
                                                const std::filesystem::path& path,
                                                std::optional<std::string> world) {
    if (path.empty() || !path.has_filename()) {
        return {nullptr, path.string() + ": a recording needs a file name"};
    }
    auto state = std::make_shared<State>();
    state->path = path;
    state->partial = partialPath(path);
    state->fd = ::open(state->partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (state->fd < 0) {
        const int code = errno;
        if (code == EEXIST) {
            return {nullptr, state->partial.string() +
                                 ": an unfinished recording is already there; move it away or "
                                 "remove it before recording to " +
                                 path.string()};
        }
        return {nullptr, state->partial.string() + ": cannot be made: " + std::strerror(code)};
    }
    state->emit(sessionHeaderLine(world));
    if (state->failure) {
        ::close(state->fd);
        ::unlink(state->partial.c_str());
        return {nullptr, state->failure->message};
    }
    return {std::shared_ptr<SessionRecorder>(new SessionRecorder(std::move(source), state)), {}};
}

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
        std::lock_guard lock(state_->mutex);
        if (!state_->finished) {
            state_->writePending(result.frame->timestamp());
            state_->pendingChanges =
                anchorChangesBetween(state_->lastAnchors, result.frame->anchors());
            state_->lastAnchors = result.frame->anchors();
            state_->pending = result.frame;
        }
    }
    return result;
}

std::size_t SessionRecorder::frameCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->framesWritten + (state_->pending ? 1 : 0);
}

std::size_t SessionRecorder::touchCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->touches;
}

std::string SessionRecorder::sessionText() const {
    std::lock_guard lock(state_->mutex);
    if (state_->recordsToFile()) {
        return {};
    }
    std::string text = state_->text;
    if (state_->pending) {
        text += sessionFrameLine(state_->framesWritten, *state_->pending, state_->pendingChanges,
                                 state_->pendingTouches);
    }
    return text;
}

FileError SessionRecorder::save(const std::filesystem::path& path) const {
    return writeFileAtomically(path, sessionText());
}

void SessionRecorder::abandon() {
    std::lock_guard lock(state_->mutex);
    if (state_->finished || !state_->recordsToFile()) {
        return;
    }
    ::close(state_->fd);
    state_->fd = -1;
    ::unlink(state_->partial.c_str());
    state_->finished =
        FileError{state_->path.string() + ": the recording was abandoned", ECANCELED};
}

FileError SessionRecorder::finish() {
    std::lock_guard lock(state_->mutex);
    return state_->finish();
}

} // namespace vantri

#include "backends/replay/ReplayTrackingSource.h"
#include "backends/replay/SessionRecorder.h"
#include "backends/sim/SimCapturedImage.h"
#include "platform/runloop/FrameLoop.h"

#include "tests/backends/sim/SimTestRig.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <unistd.h>

namespace vantri {
namespace {

using testing::livingRoom;
using testing::ViewRig;

constexpr double kStep = 1.0 / 30.0;

class TempFile {
public:
    explicit TempFile(const char* name)
        : path_(std::filesystem::temp_directory_path() /
                (std::to_string(::getpid()) + "-" + name)) {}
    ~TempFile() { std::filesystem::remove(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

struct Recording {
    std::vector<ARFrameRef> frames; // as the view got them
    std::string text;
};

// The living room along its camera path: planes found, a pause, a resume that drops every
// anchor, and planes found again.
Recording recordTheLivingRoom(const std::filesystem::path& saveTo) {
    auto recorder = std::make_shared<SessionRecorder>(
        std::make_shared<SimTrackingSource>(livingRoom()), "living-room.json");
    ViewRig rig(recorder);
    Recording out;
    const auto stepAndKeep = [&](int count) {
        for (int i = 0; i < count; ++i) {
            rig.driver.step(kStep);
            if (out.frames.empty() || rig.frame() != out.frames.back()) {
                out.frames.push_back(rig.frame());
            }
        }
    };
    rig.run();
    stepAndKeep(90);
    rig.view.session()->pause();
    stepAndKeep(10);
    rig.run(ARSessionRunOptionRemoveExistingAnchors);
    stepAndKeep(60);
    out.text = recorder->sessionText();
    EXPECT_EQ(recorder->frameCount(), out.frames.size());
    EXPECT_EQ(recorder->save(saveTo).message, "");
    return out;
}

TEST(RecordAndReplay, TheReplayGivesTheRecordedFramesExactly) {
    TempFile file("living-room.jsonl");
    const Recording recording = recordTheLivingRoom(file.path());
    ASSERT_EQ(recording.frames.size(), 150u);
    std::set<ARAnchorIdentifier> anchorsSeen;
    for (const auto& frame : recording.frames) {
        for (const auto& anchor : frame->anchors()) {
            anchorsSeen.insert(anchor->identifier());
        }
    }
    ASSERT_GE(anchorsSeen.size(), 4u) << "planes found before and after the anchors were dropped";

    ReplayTrackingSource::Open open = ReplayTrackingSource::open(file.path().string());
    ASSERT_TRUE(open.source) << open.error;
    // The file names the room it was recorded in, and the player shows that room again.
    EXPECT_EQ(open.source->session()->world, "living-room.json");
    const auto room = std::make_shared<const SimWorld>(livingRoom());
    open.source->setPictureMaker(simPicturesOf(room));
    ViewRig rig(open.source);
    rig.run();
    for (std::size_t i = 0; i < recording.frames.size(); ++i) {
        rig.driver.step(kStep);
        ASSERT_TRUE(rig.frame()->hasSameContents(*recording.frames[i])) << "frame " << i;
        const auto* picture =
            dynamic_cast<const SimCapturedImage*>(rig.frame()->capturedImage().get());
        ASSERT_TRUE(picture) << "frame " << i << " has no picture of the room";
        EXPECT_EQ(picture->world(), room);
        EXPECT_TRUE(picture->trueCamera() == recording.frames[i]->camera());
    }
    EXPECT_TRUE(open.source->finished());
    const ARFrameRef last = rig.frame();
    rig.driver.stepFrames(5, kStep);
    EXPECT_EQ(rig.frame(), last) << "after the end the view keeps the last frame";

    // Written again, the replayed session gives the same file.
    const auto reread = loadRecordedSession(file.path().string()).session;
    auto again = std::make_shared<SessionRecorder>(std::make_shared<ReplayTrackingSource>(reread),
                                                   reread->world);
    ViewRig second(again);
    second.run();
    second.driver.stepFrames(static_cast<int>(recording.frames.size()), kStep);
    EXPECT_TRUE(again->sessionText() == recording.text);
}

TEST(RecordAndReplay, RunsResumeRestartAndDropAnchorsAsTheTrackerWould) {
    TempFile file("runs.jsonl");
    const Recording recording = recordTheLivingRoom(file.path());
    auto source = ReplayTrackingSource::open(file.path().string()).source;
    ASSERT_TRUE(source);
    ViewRig rig(source);
    rig.run();
    rig.driver.stepFrames(80, kStep);
    ASSERT_TRUE(rig.frame()->hasSameContents(*recording.frames[79]));
    const std::vector<ARAnchorRef> before = rig.frame()->anchors();
    ASSERT_FALSE(before.empty());

    // Paused, nothing new arrives; resumed, it goes on where it stopped.
    rig.view.session()->pause();
    rig.driver.stepFrames(3, kStep);
    rig.run(0);
    rig.driver.step(kStep);
    EXPECT_TRUE(rig.frame()->hasSameContents(*recording.frames[80]));

    // A resume that removes existing anchors: none of the old ones comes back.
    rig.run(ARSessionRunOptionRemoveExistingAnchors);
    for (int i = 0; i < 5; ++i) {
        rig.driver.step(kStep);
        EXPECT_EQ(rig.frame()->timestamp(), recording.frames[81 + i]->timestamp());
        EXPECT_TRUE(rig.frame()->camera() == recording.frames[81 + i]->camera());
        for (const auto& anchor : rig.frame()->anchors()) {
            for (const auto& old : before) {
                EXPECT_NE(anchor->identifier(), old->identifier());
            }
        }
    }

    // A reset starts from the first frame again.
    rig.run();
    rig.driver.step(kStep);
    EXPECT_TRUE(rig.frame()->hasSameContents(*recording.frames[0]));
    rig.driver.stepFrames(79, kStep);
    EXPECT_TRUE(rig.frame()->hasSameContents(*recording.frames[79]));
}

// A recording of the app's whole run already holds what its runs did, so played straight through
// the runs neither rewind it nor hide anchors: the view gets the recorded frames in order.
TEST(RecordAndReplay, PlayedStraightThroughTheRunsChangeNothing) {
    TempFile file("straight.jsonl");
    const Recording recording = recordTheLivingRoom(file.path());
    auto source = ReplayTrackingSource::open(file.path().string()).source;
    ASSERT_TRUE(source);
    source->setPlaysStraightThrough(true);
    ViewRig rig(source);
    rig.run();
    rig.driver.stepFrames(80, kStep);
    rig.view.session()->pause();
    rig.driver.stepFrames(3, kStep);
    rig.run(); // a reset that removes the anchors
    for (std::size_t i = 80; i < recording.frames.size(); ++i) {
        rig.driver.step(kStep);
        ASSERT_TRUE(rig.frame()->hasSameContents(*recording.frames[i])) << "frame " << i;
    }
    EXPECT_TRUE(source->finished());
}

TEST(RecordAndReplay, ADamagedRecordingIsRefusedBeforeAnythingPlays) {
    TempFile file("damaged.jsonl");
    const Recording recording = recordTheLivingRoom(file.path());
    // Cut off in the middle of the frame at index 100 (the header is line 1).
    std::size_t pos = 0;
    for (int line = 0; line < 101; ++line) {
        pos = recording.text.find('\n', pos) + 1;
    }
    std::ofstream(file.path(), std::ios::binary | std::ios::trunc)
        << recording.text.substr(0, pos + 40);
    const ReplayTrackingSource::Open open = ReplayTrackingSource::open(file.path().string());
    EXPECT_FALSE(open.source);
    EXPECT_EQ(open.error.rfind(file.path().string() + ": frame 100 (line 102): ", 0), 0u)
        << open.error;
    EXPECT_NE(open.error.find("cut off"), std::string::npos) << open.error;
}

// What the frame loop delivers, as a backend hands it over: the touches of one frame, at the
// frame's time.
void deliver(std::vector<UITouch> touches, std::optional<double> frameTime) {
    FrameLoop::deliverTouches(UIApplication::sharedApplication(), touches, frameTime);
}

// Each touch is kept with the frame it came after, at the time of the frame it was delivered in;
// those before the first frame go with the first. The last frame waits for its touches until the
// recording finishes, and nothing is recorded after that.
TEST(RecordAndReplay, TouchesAreKeptWithTheFrameTheyCameAfter) {
    auto recorder = std::make_shared<SessionRecorder>(
        std::make_shared<SimTrackingSource>(livingRoom()), "living-room.json");
    ViewRig rig(recorder);
    rig.run();
    deliver({{1, UITouchPhase::began, {10, 20}, 99.0}}, 100.0);
    rig.driver.step(kStep);
    const double first = rig.frame()->timestamp();
    deliver(
        {{1, UITouchPhase::moved, {11.25, 20.5}, first}, {2, UITouchPhase::began, {300, 1}, first}},
        first);
    rig.driver.step(kStep);
    rig.driver.step(kStep);
    const double third = rig.frame()->timestamp();
    // A backend that does not say the frame's time: the touch's own time stands for it.
    deliver({{1, UITouchPhase::ended, {12, 21}, third}}, std::nullopt);
    // A frame with no tracking (a paused session): its touches stay with the last frame.
    rig.view.session()->pause();
    rig.driver.step(kStep);
    deliver({{2, UITouchPhase::ended, {300, 2}, third + kStep}}, third + kStep);
    EXPECT_EQ(recorder->frameCount(), 3u);
    EXPECT_EQ(recorder->touchCount(), 5u);
    EXPECT_EQ(recorder->finish().message, "");

    rig.run(0);
    rig.driver.step(kStep);
    deliver({{3, UITouchPhase::began, {1, 1}, third + 2 * kStep}}, third + 2 * kStep);
    EXPECT_EQ(recorder->frameCount(), 3u) << "nothing is recorded after the finish";
    EXPECT_EQ(recorder->touchCount(), 5u);

    const RecordedSessionLoad load = parseRecordedSession(recorder->sessionText(), "touches");
    ASSERT_TRUE(load.session) << load.error;
    using P = UITouchPhase;
    const std::vector<std::vector<RecordedTouch>> expected = {
        {{100.0, 1, P::began, {10, 20}},
         {first, 1, P::moved, {11.25, 20.5}},
         {first, 2, P::began, {300, 1}}},
        {},
        {{third, 1, P::ended, {12, 21}}, {third + kStep, 2, P::ended, {300, 2}}}};
    EXPECT_EQ(load.session->touches, expected);
}

// On the desktop the frames come from the thread that renders while the touches come from the
// main thread, with clocks that need not agree: whatever the interleaving, every frame and touch
// is kept and the file reads back.
TEST(RecordAndReplayThreaded, FramesAndTouchesFromTwoThreadsMakeAGoodFile) {
    auto recorder =
        std::make_shared<SessionRecorder>(std::make_shared<SimTrackingSource>(livingRoom()));
    recorder->run({}, ARSessionRunOptionResetTracking);
    constexpr int kFrames = 120;
    std::thread renderer([&] {
        for (int i = 0; i < kFrames; ++i) {
            recorder->nextFrame(100.0 + i * kStep);
        }
    });
    for (int i = 0; i < kFrames; ++i) {
        const double time = 100.0 + (i % 7) * kStep * 17;
        deliver({{1, i % 2 ? UITouchPhase::ended : UITouchPhase::began, {1.0 * i, 2}, time}}, time);
    }
    renderer.join();
    EXPECT_EQ(recorder->finish().message, "");
    const RecordedSessionLoad load = parseRecordedSession(recorder->sessionText(), "threads");
    ASSERT_TRUE(load.session) << load.error;
    EXPECT_EQ(load.session->frames.size(), static_cast<std::size_t>(kFrames));
    std::size_t touches = 0;
    for (const auto& frame : load.session->touches) {
        touches += frame.size();
    }
    EXPECT_EQ(touches, static_cast<std::size_t>(kFrames));
}

// Into a file: the lines go to FILE.partial while the app runs, and only a finished recording
// takes the file's own name, flushed to disk. An unfinished recording already there is never
// overwritten, and one abandoned before the app ran leaves nothing behind.
TEST(RecordAndReplay, ARecordingTakesItsNameOnlyWhenFinished) {
    test::ScratchFolder scratch;
    const auto path = scratch.path() / "take.session";
    const auto partial = SessionRecorder::partialPath(path);
    {
        SessionRecorder::Create made = SessionRecorder::create(
            std::make_shared<SimTrackingSource>(livingRoom()), path, "living-room.json");
        ASSERT_TRUE(made.recorder) << made.error;
        ViewRig rig(made.recorder);
        rig.run();
        rig.driver.stepFrames(5, kStep);
        deliver({{1, UITouchPhase::began, {10, 20}, rig.driver.now()}}, rig.driver.now());
        EXPECT_TRUE(std::filesystem::exists(partial));
        EXPECT_FALSE(std::filesystem::exists(path));

        const SessionRecorder::Create again = SessionRecorder::create(nullptr, path);
        EXPECT_FALSE(again.recorder);
        EXPECT_NE(again.error.find(partial.string() + ": an unfinished recording is already there"),
                  std::string::npos)
            << again.error;

        EXPECT_EQ(made.recorder->finish().message, "");
        EXPECT_EQ(made.recorder->finish().message, "") << "a second finish gives the same answer";
    }
    EXPECT_FALSE(std::filesystem::exists(partial));
    const RecordedSessionLoad load = loadRecordedSession(path.string());
    ASSERT_TRUE(load.session) << load.error;
    EXPECT_EQ(load.session->frames.size(), 5u);
    EXPECT_EQ(load.session->world, "living-room.json");
    ASSERT_EQ(load.session->touches.back().size(), 1u) << "the last frame's touch is kept";

    // A recorder dropped without a finish still puts the file in place, whole.
    const auto dropped = scratch.path() / "dropped.session";
    {
        auto recorder =
            SessionRecorder::create(std::make_shared<SimTrackingSource>(livingRoom()), dropped)
                .recorder;
        ViewRig rig(recorder);
        rig.run();
        rig.driver.stepFrames(3, kStep);
    }
    const RecordedSessionLoad droppedLoad = loadRecordedSession(dropped.string());
    ASSERT_TRUE(droppedLoad.session) << droppedLoad.error;
    EXPECT_EQ(droppedLoad.session->frames.size(), 3u);

    const auto abandoned = scratch.path() / "abandoned.session";
    auto recorder = SessionRecorder::create(nullptr, abandoned).recorder;
    ASSERT_TRUE(recorder);
    recorder->abandon();
    EXPECT_EQ(test::folderEntries(scratch.path()),
              (std::set<std::string>{"dropped.session", "take.session"}));
    EXPECT_NE(recorder->finish().message, "") << "an abandoned recording is not a good one";

    const SessionRecorder::Create nowhere =
        SessionRecorder::create(nullptr, scratch.path() / "missing" / "take.session");
    EXPECT_FALSE(nowhere.recorder);
    EXPECT_NE(nowhere.error.find("missing/take.session.partial: cannot be made"), std::string::npos)
        << nowhere.error;
}

// A disk that fills up while recording: the app goes on, and the finish says which file holds
// what was written, under the name that says it is unfinished.
TEST(RecordAndReplay, AFailedWriteIsReportedAndTheRecordingStaysUnfinished) {
    test::ScratchFolder scratch;
    test::TmpfsMount disk(scratch.path() / "disk", "size=64k", false);
    if (!disk.mounted()) {
        GTEST_SKIP() << "no tmpfs to fill: " << disk.error();
    }
    const auto path = scratch.path() / "disk" / "take.session";
    auto recorder =
        SessionRecorder::create(std::make_shared<SimTrackingSource>(livingRoom()), path).recorder;
    ASSERT_TRUE(recorder);
    ViewRig rig(recorder);
    rig.run();
    rig.driver.stepFrames(60, kStep);
    EXPECT_TRUE(rig.frame()) << "tracking goes on";
    const FileError error = recorder->finish();
    EXPECT_EQ(error.code, ENOSPC);
    EXPECT_EQ(error.message.rfind(SessionRecorder::partialPath(path).string() +
                                      ": cannot be written: No space left on device",
                                  0),
              0u)
        << error.message;
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(std::filesystem::exists(SessionRecorder::partialPath(path)));
}

} // namespace
} // namespace vantri

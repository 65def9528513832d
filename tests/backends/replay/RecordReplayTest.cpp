#include "backends/replay/ReplayTrackingSource.h"
#include "backends/replay/SessionRecorder.h"
#include "backends/sim/SimCapturedImage.h"

#include "tests/backends/sim/SimTestRig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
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

} // namespace
} // namespace vantri

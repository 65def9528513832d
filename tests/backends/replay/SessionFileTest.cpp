#include "backends/replay/SessionFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace vantri {
namespace {

ARCamera cameraAt(float x, ARTrackingState state, ARTrackingStateReason reason) {
    SCNMatrix4 m = SCNMatrix4MakeRotation(0.3f, 0.2f, 1.0f, 0.1f);
    m.at(0, 3) = x;
    m.at(1, 3) = 1.45f;
    m.at(2, 3) = 1.1f;
    return ARCamera(m, state, reason, 1.0995574f, {375, 812});
}

std::shared_ptr<const ARPlaneAnchor> plane(ARAnchorIdentifier id, float width) {
    SCNMatrix4 m;
    m.at(1, 3) = 0.75f;
    return std::make_shared<ARPlaneAnchor>(id, m, SCNVector3{0.01f, 0, -0.02f},
                                           SCNVector3{width, 0, 0.3f});
}

// Every kind of content a frame can hold, and each kind of anchor change.
std::vector<ARFrameRef> handMadeFrames() {
    const auto table = plane(18446744073709551615ull, 0.2f);
    const auto grown = plane(18446744073709551615ull, 0.35f);
    SCNMatrix4 pin = SCNMatrix4MakeTranslation(0.1f, 0.2f, 0.3f);
    const auto plain = std::make_shared<ARAnchor>(9, pin);
    auto points = std::make_shared<ARPointCloud>(
        std::vector<SCNVector3>{{0.1f, 0.75f, -0.3f}, {1e-7f, -2.5f, 3.14159265f}},
        std::vector<std::uint64_t>{42, 18446744073709551615ull});
    return {
        std::make_shared<ARFrame>(
            0.1, cameraAt(0, ARTrackingState::limited, ARTrackingStateReason::initializing),
            nullptr, std::vector<ARAnchorRef>{}),
        std::make_shared<ARFrame>(
            0.1 + 1.0 / 60, cameraAt(0.01f, ARTrackingState::normal, ARTrackingStateReason::none),
            points, std::vector<ARAnchorRef>{table}),
        std::make_shared<ARFrame>(
            0.2, cameraAt(0.02f, ARTrackingState::limited, ARTrackingStateReason::excessiveMotion),
            std::make_shared<ARPointCloud>(), std::vector<ARAnchorRef>{grown, plain}),
        std::make_shared<ARFrame>(
            0.2, cameraAt(0.03f, ARTrackingState::notAvailable, ARTrackingStateReason::none),
            nullptr, std::vector<ARAnchorRef>{plain}),
    };
}

std::string fileOf(const std::vector<ARFrameRef>& frames) {
    std::string text = sessionHeaderLine();
    std::vector<ARAnchorRef> before;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        text += sessionFrameLine(i, *frames[i], anchorChangesBetween(before, frames[i]->anchors()));
        before = frames[i]->anchors();
    }
    return text;
}

TEST(SessionFile, FramesComeBackExactly) {
    const auto frames = handMadeFrames();
    const std::string text = fileOf(frames);
    const RecordedSessionLoad load = parseRecordedSession(text, "hand.jsonl");
    ASSERT_TRUE(load.session) << load.error;
    ASSERT_EQ(load.session->frames.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_TRUE(load.session->frames[i]->hasSameContents(*frames[i])) << "frame " << i;
    }
    EXPECT_TRUE(load.session->frames[2]->rawFeaturePoints()) << "an empty cloud is not none";
    EXPECT_FALSE(load.session->frames[3]->rawFeaturePoints());
    // One line per frame, after the header; the unchanged anchor is not written again.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
    EXPECT_EQ(text.find("\"identifier\":9", text.find("\"frame\":3")), std::string::npos);
}

// A frame's touches come back exactly, times and points to the last bit; a frame without any
// writes no field, so files from before touches were recorded read as they always did.
TEST(SessionFile, TouchesComeBackExactlyWithTheirFrames) {
    const auto frames = handMadeFrames();
    const std::vector<std::vector<RecordedTouch>> touches = {
        {{0.05, 1, UITouchPhase::began, {187.5, 406.0}}},
        {},
        {{0.2, 1, UITouchPhase::moved, {0.1 + 0.2, 1.0 / 3.0}},
         {0.2, -7, UITouchPhase::cancelled, {-1e-300, 99999.999999999}},
         {0.2, 2147483647, UITouchPhase::ended, {1e6, -1e6}}},
        {}};
    std::string text = sessionHeaderLine();
    std::vector<ARAnchorRef> before;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        text += sessionFrameLine(i, *frames[i], anchorChangesBetween(before, frames[i]->anchors()),
                                 touches[i]);
        before = frames[i]->anchors();
    }
    const RecordedSessionLoad load = parseRecordedSession(text, "touches.jsonl");
    ASSERT_TRUE(load.session) << load.error;
    EXPECT_EQ(load.session->touches, touches);
    EXPECT_EQ(text.find("\"touches\"", text.find("\"frame\":3")), std::string::npos);

    const RecordedSessionLoad old = parseRecordedSession(fileOf(frames), "old.jsonl");
    ASSERT_TRUE(old.session) << old.error;
    ASSERT_EQ(old.session->touches.size(), frames.size());
    for (const auto& none : old.session->touches) {
        EXPECT_TRUE(none.empty());
    }
}

TEST(SessionFile, BlankLinesAndCarriageReturnsAreAllowed) {
    const std::string text = "\r\n" + sessionHeaderLine() + "\n  \n" +
                             sessionFrameLine(0, *handMadeFrames()[1], {}) + "\r\n";
    const RecordedSessionLoad load = parseRecordedSession(text, "crlf.jsonl");
    ASSERT_TRUE(load.session) << load.error;
    EXPECT_EQ(load.session->frames.size(), 1u);
    const RecordedSessionLoad headerOnly = parseRecordedSession(sessionHeaderLine(), "h.jsonl");
    ASSERT_TRUE(headerOnly.session) << headerOnly.error;
    EXPECT_TRUE(headerOnly.session->frames.empty());
}

struct BadSession {
    std::string text;
    const char* expected; // part of the message, after the file's name
};

class SessionFileErrors : public ::testing::TestWithParam<BadSession> {};

TEST_P(SessionFileErrors, NameTheFileTheFrameAndTheField) {
    const RecordedSessionLoad load = parseRecordedSession(GetParam().text, "take1.jsonl");
    EXPECT_FALSE(load.session);
    EXPECT_EQ(load.error.rfind("take1.jsonl: ", 0), 0u) << load.error;
    EXPECT_NE(load.error.find(GetParam().expected), std::string::npos) << load.error;
}

const std::string kHeader = R"({"format":"vantri-session","version":1})"
                            "\n";
const std::string kTransform = R"("transform":[1,0,0,0,0,1,0,0,0,0,1,0,0,1.5,1,1])";
const std::string kCamera = R"("camera":{)" + kTransform +
                            R"(,"trackingState":"normal","verticalFieldOfView":1.1,)"
                            R"("viewport":[375,812]})";
std::string frameLine(int index, double timestamp, const std::string& extra = "",
                      const std::string& camera = kCamera) {
    return R"({"frame":)" + std::to_string(index) + R"(,"timestamp":)" + std::to_string(timestamp) +
           "," + camera + extra + "}\n";
}
std::string withCamera(const std::string& fields) {
    return R"("camera":{)" + fields + "}";
}
const std::string kPlane5 =
    R"({"identifier":5,"kind":"plane",)" + kTransform + R"(,"center":[0,0,0],"extent":[1,0,1]})";

INSTANTIATE_TEST_SUITE_P(
    Cases, SessionFileErrors,
    ::testing::Values(
        BadSession{"", "empty: expected a \"vantri-session\" header line"},
        BadSession{"\n \n", "empty: expected a \"vantri-session\" header line"},
        BadSession{R"({"format":"vantri-world","version":1})", "header (line 1): format"},
        BadSession{R"({"format":"vantri-session","version":2})",
                   "header (line 1): version: this build reads version 1, found 2"},
        BadSession{R"({"format":"vantri-session"})", "header (line 1): version"},
        BadSession{R"({"format":"vantri-session","version":1,"world":""})",
                   "header (line 1): world: expected a world file's name or path"},
        BadSession{R"({"format":"vantri-session","version":1,"world":7})",
                   "header (line 1): world"},
        BadSession{R"({"format":"vantri-session","version":1,"version":1})",
                   "header (line 1): version: given twice, both on line 1"},
        BadSession{kHeader + std::string(64 * 1024, '['),
                   "frame 0 (line 2): nested more than 8 deep at line 1, column 9"},
        BadSession{frameLine(0, 1.0), "header (line 1): format"},
        BadSession{kHeader + frameLine(1, 1.0), "frame 0 (line 2): frame: expected 0"},
        BadSession{kHeader + frameLine(0, 2.0) + frameLine(1, 1.0),
                   "frame 1 (line 3): timestamp: earlier than the frame before"},
        BadSession{kHeader + "\n\n" + frameLine(0, 1.0, R"(,"colour":1)"),
                   "frame 0 (line 4): colour: unknown field"},
        BadSession{kHeader + R"({"frame":0,"timestamp":1})"
                             "\n",
                   "frame 0 (line 2): camera"},
        BadSession{kHeader + frameLine(0, 1.0, "",
                                       withCamera(R"("transform":[1,0,0],"trackingState":)"
                                                  R"("normal","verticalFieldOfView":1.1,)"
                                                  R"("viewport":[375,812])")),
                   "frame 0 (line 2): camera.transform"},
        BadSession{kHeader + frameLine(0, 1.0, "",
                                       withCamera(R"("transform":[1e39,0,0,0,0,1,0,0,0,0,1,)"
                                                  R"(0,0,0,0,1],"trackingState":"normal",)"
                                                  R"("verticalFieldOfView":1.1,)"
                                                  R"("viewport":[375,812])")),
                   "frame 0 (line 2): camera.transform[0]"},
        BadSession{kHeader + frameLine(0, 1.0, "",
                                       withCamera(kTransform + R"(,"trackingState":"good",)"
                                                               R"("verticalFieldOfView":1.1,)"
                                                               R"("viewport":[375,812])")),
                   "camera.trackingState: expected normal, limited or notAvailable"},
        BadSession{kHeader + frameLine(0, 1.0, "",
                                       withCamera(kTransform + R"(,"trackingState":"limited",)"
                                                               R"("verticalFieldOfView":1.1,)"
                                                               R"("viewport":[375,812])")),
                   "frame 0 (line 2): camera.reason"},
        BadSession{kHeader + frameLine(0, 1.0, "",
                                       withCamera(kTransform + R"(,"trackingState":"limited",)"
                                                               R"("reason":"none",)"
                                                               R"("verticalFieldOfView":1.1,)"
                                                               R"("viewport":[375,812])")),
                   "frame 0 (line 2): camera.reason: expected initializing"},
        BadSession{kHeader + frameLine(0, 1.0, "",
                                       withCamera(kTransform + R"(,"trackingState":"normal",)"
                                                               R"("verticalFieldOfView":1.1,)"
                                                               R"("viewport":[0,812])")),
                   "frame 0 (line 2): camera.viewport[0]"},
        BadSession{kHeader + frameLine(0, 1.0, "",
                                       withCamera(kTransform + R"(,"trackingState":"normal",)"
                                                               R"("verticalFieldOfView":4,)"
                                                               R"("viewport":[375,812])")),
                   "frame 0 (line 2): camera.verticalFieldOfView"},
        BadSession{kHeader + frameLine(0, 1.0,
                                       R"(,"featurePoints":{"points":[1,2],)"
                                       R"("identifiers":[]})"),
                   "frame 0 (line 2): featurePoints.points: expected x, y, z for each point"},
        BadSession{kHeader + frameLine(0, 1.0,
                                       R"(,"featurePoints":{"points":[1,2,3],)"
                                       R"("identifiers":[]})"),
                   "frame 0 (line 2): featurePoints.identifiers: expected one for each"},
        BadSession{kHeader + frameLine(0, 1.0,
                                       R"(,"featurePoints":{"points":[1,2,3],)"
                                       R"("identifiers":[-4]})"),
                   "frame 0 (line 2): featurePoints.identifiers[0]"},
        BadSession{kHeader + frameLine(0, 1.0,
                                       R"(,"featurePoints":{"points":[1,"2",3],)"
                                       R"("identifiers":[4]})"),
                   "frame 0 (line 2): featurePoints.points[1]"},
        BadSession{kHeader + frameLine(0, 1.0, R"(,"anchors":{"removed":[5]})"),
                   "frame 0 (line 2): anchors.removed[0]: no anchor 5 to remove"},
        BadSession{kHeader + frameLine(0, 1.0, R"(,"anchors":{"updated":[)" + kPlane5 + "]}"),
                   "frame 0 (line 2): anchors.updated[0].identifier: no anchor 5 to update"},
        BadSession{kHeader + frameLine(0, 1.0, R"(,"anchors":{"added":[)" + kPlane5 + "]}") +
                       frameLine(1, 1.1, R"(,"anchors":{"added":[)" + kPlane5 + "]}"),
                   "frame 1 (line 3): anchors.added[0].identifier: anchor 5 is already there"},
        BadSession{kHeader + frameLine(0, 1.0,
                                       R"(,"anchors":{"added":[{"identifier":5,)"
                                       R"("kind":"cube",)" +
                                           kTransform + "}]}"),
                   "frame 0 (line 2): anchors.added[0].kind"},
        BadSession{kHeader +
                       frameLine(0, 1.0,
                                 R"(,"anchors":{"added":[{"identifier":5,)"
                                 R"("kind":"plane",)" +
                                     kTransform + R"(,"center":[0,0,0],"extent":[1,0,-1]}]})"),
                   "frame 0 (line 2): anchors.added[0].extent"},
        BadSession{kHeader + frameLine(0, 1.0, R"(,"anchors":{"moved":[]})"),
                   "frame 0 (line 2): anchors.moved: unknown field"},
        BadSession{kHeader + "[1,2,3]\n",
                   "frame 0 (line 2): expected an object on each line, found an array"},
        BadSession{kHeader + "{\"frame\":0,\"times\n" + frameLine(1, 1.0),
                   "frame 0 (line 2): not valid JSON"},
        BadSession{kHeader + frameLine(0, 1.0) + R"({"frame":1,"timestamp":1.1,"cam)",
                   "frame 1 (line 3): the file is cut off here"},
        BadSession{kHeader + frameLine(0, 1.0,
                                       R"(,"touches":[{"time":1,"finger":1,)"
                                       R"("phase":"tapped","point":[1,2]}])"),
                   "frame 0 (line 2): touches[0].phase: expected began, moved, ended or "
                   "cancelled"},
        BadSession{kHeader + frameLine(0, 1.0,
                                       R"(,"touches":[{"time":1,"finger":1,)"
                                       R"("phase":"began","point":[1]}])"),
                   "frame 0 (line 2): touches[0].point: expected [x, y]"},
        BadSession{kHeader + frameLine(0, 1.0,
                                       R"(,"touches":[{"time":1,"finger":1.5,)"
                                       R"("phase":"began","point":[1,2]}])"),
                   "frame 0 (line 2): touches[0].finger"},
        BadSession{kHeader + frameLine(0, 1.0,
                                       R"(,"touches":[{"time":1,"finger":1,)"
                                       R"("phase":"began","point":[1,2],"force":1}])"),
                   "frame 0 (line 2): touches[0].force: unknown field"},
        BadSession{kHeader + frameLine(0, 1.0, R"(,"touches":{"time":1})"),
                   "frame 0 (line 2): touches: expected a list"},
        BadSession{kHeader + frameLine(0, 1.0,
                                       R"(,"touches":[{"time":1.5,"finger":1,)"
                                       R"("phase":"began","point":[1,2]},)"
                                       R"({"time":1.2,"finger":1,)"
                                       R"("phase":"ended","point":[1,2]}])"),
                   "frame 0 (line 2): touches[1].time: earlier than the touch before"},
        BadSession{kHeader + frameLine(0, 1.0) +
                       frameLine(1, 2.0,
                                 R"(,"touches":[{"time":1.5,"finger":1,)"
                                 R"("phase":"began","point":[1,2]}])"),
                   "frame 1 (line 3): touches[0].time: earlier than its frame"},
        BadSession{kHeader +
                       frameLine(0, 1.0,
                                 R"(,"touches":[{"time":3,"finger":1,)"
                                 R"("phase":"began","point":[1,2]}])") +
                       frameLine(1, 2.0),
                   "frame 1 (line 3): timestamp: earlier than a touch of the frame before"}));

// Frames whose anchors did not change share one list, so a long recording costs memory for what
// changed; a file that changes many anchors in frame after frame is refused instead of being
// allowed to demand gigabytes.
TEST(SessionFile, AnchorListsAreSharedAndTheirCopiesBounded) {
    const auto frames = handMadeFrames();
    const ARCamera camera = frames[1]->camera();
    const std::size_t anchorCount = 2000;
    std::vector<ARAnchorRef> many;
    for (std::size_t i = 0; i < anchorCount; ++i) {
        many.push_back(plane(i + 1, 0.2f));
    }
    std::string text = sessionHeaderLine();
    text += sessionFrameLine(0, ARFrame(0.0, camera, nullptr, many), {many, {}, {}});
    text += sessionFrameLine(1, ARFrame(0.1, camera, nullptr, many), {});
    RecordedSessionLoad load = parseRecordedSession(text, "calm.jsonl");
    ASSERT_TRUE(load.session) << load.error;
    EXPECT_EQ(load.session->frames[1]->anchors().size(), anchorCount);
    EXPECT_EQ(load.session->frames[0]->sharedAnchors(), load.session->frames[1]->sharedAnchors());

    // Every further frame grows one anchor, and so keeps a copy of all of them.
    const std::size_t framesToOverflow = kMaxRecordedAnchorCopies / anchorCount + 1;
    for (std::size_t i = 2; i <= framesToOverflow; ++i) {
        const ARAnchorRef grown = plane(1, 0.2f + 0.001f * static_cast<float>(i));
        text += sessionFrameLine(i, ARFrame(0.1 * static_cast<double>(i), camera, nullptr, many),
                                 {{}, {grown}, {}});
    }
    load = parseRecordedSession(text, "storm.jsonl");
    EXPECT_FALSE(load.session);
    EXPECT_NE(load.error.find("storm.jsonl: frame " + std::to_string(framesToOverflow) + " (line " +
                              std::to_string(framesToOverflow + 2) +
                              "): anchors: the recording changes too many anchors"),
              std::string::npos)
        << load.error;
}

TEST(SessionFile, HostileFilesAreRefusedWhileReadingAndNeverEchoed) {
    const auto path = std::filesystem::temp_directory_path() / "vantri-hostile-session.jsonl";
    struct Case {
        std::uintmax_t size; // the rest of the file after the header is zero bytes, sparse
        std::string says;
    };
    const Case cases[] = {
        {kMaxSessionFileBytes + 1, "is 4 GB, larger than the 4 GB limit for a session file"},
        {kHeader.size() + kMaxSessionLineBytes + 1, "line 2: longer than the 4 MB limit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        std::filesystem::remove(path);
        std::ofstream(path) << kHeader;
        std::filesystem::resize_file(path, c.size);
        const RecordedSessionLoad load = loadRecordedSession(path.string());
        EXPECT_FALSE(load.session);
        EXPECT_EQ(load.error.rfind(path.string() + ": ", 0), 0u) << load.error;
        EXPECT_NE(load.error.find(c.says), std::string::npos) << load.error;
        EXPECT_LT(load.error.size(), 200u);
    }
    std::filesystem::remove(path);
}

TEST(SessionFile, AMissingFileNamesItsPath) {
    const auto path = std::filesystem::temp_directory_path() / "vantri-no-such-session.jsonl";
    const RecordedSessionLoad load = loadRecordedSession(path.string());
    EXPECT_FALSE(load.session);
    EXPECT_EQ(load.error, path.string() + ": cannot be read: No such file or directory");
}

} // namespace
} // namespace vantri

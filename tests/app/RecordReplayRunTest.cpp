// Recording a headless run and playing it back, as the app does it: the live run and the replay
// each in a process of their own (the app's state is process-wide), each with its own home. The
// replay must measure exactly what the live run measured, and tell a bad session, a missing one
// or a folder it cannot write with status 2.
#include "app/ScriptRunner.h"
#include "backends/replay/SessionFile.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/Paths.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/RunCommand.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Transcript.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace vantri {
namespace {

// A length along the front of the living room's table, and a settings store in metres.
const char* const kTableScript = R"({
  "seed": 11,
  "defaults": {"com.ruler.defaultUnit": "meter"},
  "steps": [
    {"wait": 1.0},
    {"aim": "table.top.corner0", "inset": 0.03, "from": [-0.5, 1.45, 1.0], "over": 1.0},
    {"tap": "place"},
    {"aim": "table.top.corner1", "inset": 0.03, "from": [0.5, 1.45, 1.0], "over": 1.5},
    {"wait": 0.2},
    {"tap": "place"},
    {"expect": {"last": "length", "within": 0.01}}
  ]
})";

using test::readFile;
using test::transcript;

std::vector<std::string> labels(const std::filesystem::path& out) {
    std::vector<std::string> texts;
    for (const auto& line : transcript(out)) {
        if (line["event"] == "label") {
            texts.push_back(line["text"]);
        }
    }
    return texts;
}

// A run's result as text, every value to the last bit.
std::string describe(const ScriptRunResult& result) {
    nlohmann::json out = {{"status", result.status}, {"measurements", nlohmann::json::array()}};
    for (const auto& m : result.measurements) {
        char bits[64];
        std::snprintf(bits, sizeof bits, "%a", m.value);
        out["measurements"].push_back(
            {{"kind", m.kind}, {"value", bits}, {"label", m.label}, {"truth", m.truth}});
    }
    return out.dump();
}

struct Take {
    test::ScratchFolder scratch;
    std::filesystem::path session;
    nlohmann::json live;
};

// The table script run live in a fresh home, recorded.
void record(Take& take) {
    const auto script = take.scratch.path() / "table.json";
    std::ofstream(script) << kTableScript;
    take.session = take.scratch.path() / "table.session";
    const std::string live = test::runInChild([&] {
        setHomeOverride(take.scratch.path() / "live-home");
        ScriptRunOptions run;
        run.script = script;
        run.out = take.scratch.path() / "live";
        run.record = take.session;
        return describe(runScript(run));
    });
    take.live = nlohmann::json::parse(live, nullptr, false);
    ASSERT_FALSE(take.live.is_discarded()) << live;
    ASSERT_EQ(take.live["status"], 0) << live;
}

nlohmann::json replay(const std::filesystem::path& session, const std::filesystem::path& home,
                      const std::filesystem::path& out,
                      std::optional<std::filesystem::path> again = std::nullopt) {
    const std::string text = test::runInChild([&] {
        setHomeOverride(home);
        // The person's unit, as it was when the session was recorded.
        NSUserDefaults::standardUserDefaults().setObjectForKey(std::string("meter"),
                                                               "com.ruler.defaultUnit");
        ReplayRunOptions run;
        run.session = session;
        run.out = out;
        run.record = again;
        return describe(replaySession(run));
    });
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << text;
    return parsed;
}

TEST(RecordReplayRun, TheReplayMeasuresWhatTheLiveRunMeasuredToTheLastBit) {
    Take take;
    ASSERT_NO_FATAL_FAILURE(record(take));
    ASSERT_TRUE(std::filesystem::exists(take.session));
    EXPECT_FALSE(std::filesystem::exists(take.session.string() + ".partial"));
    const RecordedSessionLoad load = loadRecordedSession(take.session.string());
    ASSERT_TRUE(load.session) << load.error;
    EXPECT_EQ(load.session->world, "living-room.json");
    std::size_t touches = 0;
    for (const auto& frame : load.session->touches) {
        touches += frame.size();
    }
    EXPECT_EQ(touches, 4u) << "two taps, each down and up";

    const auto& s = take.scratch.path();
    const auto again = s / "again.session";
    const nlohmann::json replayed = replay(take.session, s / "replay-home", s / "replay", again);
    ASSERT_EQ(replayed["status"], 0) << replayed.dump();
    ASSERT_EQ(take.live["measurements"].size(), 1u) << take.live.dump();
    ASSERT_EQ(replayed["measurements"].size(), take.live["measurements"].size()) << replayed.dump();
    for (std::size_t i = 0; i < replayed["measurements"].size(); ++i) {
        const auto& live = take.live["measurements"][i];
        const auto& back = replayed["measurements"][i];
        EXPECT_EQ(back["kind"], live["kind"]);
        EXPECT_EQ(back["value"], live["value"]) << "the same double, bit for bit";
        EXPECT_EQ(back["label"], live["label"]);
        // Judged against the table under the screen's centre: within the tracker's error.
        ASSERT_TRUE(back["truth"].is_number()) << back.dump();
        double value = 0;
        std::sscanf(back["value"].get<std::string>().c_str(), "%la", &value);
        EXPECT_NEAR(back["truth"].get<double>(), value, 0.01);
    }
    EXPECT_EQ(labels(s / "replay"), labels(s / "live"));
    // Recorded again while it plays, the replay gives the very same file: the same frames at the
    // same times, and each touch with the same frame.
    EXPECT_TRUE(readFile(again) == readFile(take.session));
}

// A session from before touches were recorded plays its frames; nobody touched, so nothing is
// measured. Through the command line, as a person replays one.
TEST(RecordReplayRun, ASessionWithoutTouchesPlaysAndMeasuresNothing) {
    Take take;
    ASSERT_NO_FATAL_FAILURE(record(take));
    std::istringstream in(readFile(take.session));
    std::string stripped;
    std::size_t frames = 0;
    for (std::string line; std::getline(in, line);) {
        if (const auto at = line.find(",\"touches\":"); at != std::string::npos) {
            line = line.substr(0, at) + "}";
        }
        frames += line.find("\"frame\":") != std::string::npos;
        stripped += line + "\n";
    }
    const auto session = take.scratch.path() / "untouched.session";
    std::ofstream(session, std::ios::binary) << stripped;
    const auto out = take.scratch.path() / "out";
    std::filesystem::create_directories(take.scratch.path() / "home");
    const test::CommandRun run = test::runCommand(
        std::string(VANTRI_EXECUTABLE) + " --home '" + (take.scratch.path() / "home").string() +
        "' replay '" + session.string() + "' --out '" + out.string() + "'");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("Nothing was measured."), std::string::npos) << run.out;
    const auto lines = transcript(out);
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines) {
        EXPECT_NE(line["event"], "measurement") << line.dump();
    }
    EXPECT_EQ(lines.back()["event"], "summary");
    EXPECT_GE(lines.back()["frames"].get<std::size_t>(), frames) << "every recorded frame played";
}

// Whatever cannot be used is told in one line naming the file (and for a damaged session, the
// frame and line), with status 2, before anything runs.
TEST(RecordReplayRun, WhatCannotBeUsedGivesStatusTwoAndSaysWhere) {
    Take take;
    ASSERT_NO_FATAL_FAILURE(record(take));
    const auto& s = take.scratch.path();
    const std::string text = readFile(take.session);
    std::size_t cut = 0;
    for (int line = 0; line < 4; ++line) {
        cut = text.find('\n', cut) + 1;
    }
    std::ofstream(s / "cut.session", std::ios::binary) << text.substr(0, cut + 50);
    std::ofstream(s / "elsewhere.session", std::ios::binary)
        << R"({"format":"vantri-session","version":1,"world":"no-such-room.json"})"
        << "\n";
    std::ofstream(s / "a-file") << "not a folder";
    std::ofstream(s / "busy.session.partial") << "";
    std::filesystem::create_directories(s / "home");
    std::ofstream(s / "table.json") << kTableScript;

    struct Case {
        std::string args;
        std::string says;
    };
    const std::string out = " --out '" + (s / "out").string() + "'";
    const std::vector<Case> cases = {
        {"replay '" + (s / "cut.session").string() + "'" + out,
         (s / "cut.session").string() + ": frame 3 (line 5): the file is cut off here"},
        {"replay '" + (s / "missing.session").string() + "'" + out,
         (s / "missing.session").string() + ": cannot be read: No such file or directory"},
        {"replay '" + (s / "elsewhere.session").string() + "'" + out,
         "no-such-room.json, cannot be read (give another with --world)"},
        {"replay '" + take.session.string() + "' --out '" + (s / "a-file").string() + "'",
         (s / "a-file").string() + ": the output folder cannot be made"},
        {"record --script '" + (s / "table.json").string() + "' --session '" +
             (s / "no-folder" / "t.session").string() + "'" + out,
         (s / "no-folder" / "t.session.partial").string() + ": cannot be made"},
        {"replay" + out, "vantri replay: needs a session FILE and --out DIR"},
        {"record --script '" + (s / "table.json").string() + "'" + out,
         "vantri record: needs --script FILE, --session FILE and --out DIR"},
        {"record --script '" + (s / "table.json").string() + "' --session '" +
             (s / "busy.session").string() + "'" + out,
         "busy.session.partial: an unfinished recording is already there"},
    };
    for (const auto& c : cases) {
        const test::CommandRun run = test::runCommand(std::string(VANTRI_EXECUTABLE) + " --home '" +
                                                      (s / "home").string() + "' " + c.args);
        EXPECT_EQ(run.status, 2) << c.args << "\n" << run.out;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << c.args << "\n" << run.out;
        EXPECT_FALSE(std::filesystem::exists(s / "out" / "transcript.jsonl")) << c.args;
    }
    EXPECT_EQ(readFile(s / "busy.session.partial"), "") << "an unfinished recording is kept";
}

} // namespace
} // namespace vantri

// `vantri run --headless` as a person runs it: the real executable, a script, a scratch home and
// output folder. The app measures the living room's table and rug against their true sizes; a run
// repeats itself byte for byte; a failed check and a bad script give their exit statuses.
#include "tests/support/RunCommand.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Transcript.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace vantri {
namespace {

using VantriRun = test::CommandRun;

VantriRun runVantri(const std::filesystem::path& home, const std::string& args) {
    std::filesystem::create_directories(home);
    return test::runCommand(std::string(VANTRI_EXECUTABLE) + " --home '" + home.string() +
                            "' run --headless " + args);
}

using test::readFile;
using test::transcript;

std::filesystem::path writeScript(const std::filesystem::path& folder, const std::string& name,
                                  const std::string& text) {
    const auto path = folder / name;
    std::ofstream(path) << text;
    return path;
}

// A length between targets near the table's two ends, and the rug's area.
const std::string kMeasuringScript = R"({
  "seed": 3,
  "defaults": {"com.ruler.defaultUnit": "meter"},
  "steps": [
    {"wait": 1.0},
    {"aim": "table.top.corner0", "inset": 0.03, "from": [-0.5, 1.45, 1.0], "over": 1.0},
    {"tap": "place"},
    {"aim": "table.top.corner1", "inset": 0.03, "from": [0.5, 1.45, 1.0], "over": 1.5},
    {"wait": 0.2},
    {"tap": "place"},
    {"expect": {"last": "length", "within": 0.01, "mode": "length"}},
    {"tap": "cancel"},
    {"aim": "table.top.corner1", "inset": 0.03, "from": [1.5, 1.5, -0.3], "over": 3.0},
    {"tap": "place"},
    {"aim": "table.top.corner2", "inset": 0.03, "over": 1.0},
    {"wait": 0.2},
    {"tap": "place"},
    {"expect": {"last": "length", "within": 0.01}},
    {"tap": "more"}, {"wait": 0.4}, {"tap": "measurement"}, {"wait": 0.4},
    {"aim": "rug.corner0", "inset": 0.03, "from": [-0.2, 1.5, 0.9], "over": 2.5},
    {"tap": "place"},
    {"aim": "rug.corner1", "inset": 0.03, "from": [0.2, 1.5, 0.9], "over": 1.5},
    {"tap": "place"},
    {"aim": "rug.corner2", "inset": 0.03, "from": [0.2, 1.5, 1.1], "over": 1.5},
    {"tap": "place"},
    {"aim": "rug.corner3", "inset": 0.03, "from": [-0.2, 1.5, 1.1], "over": 1.5},
    {"wait": 0.2},
    {"tap": "finish"},
    {"expect": {"last": "area", "withinPercent": 2, "mode": "area"}}
  ]
})";

TEST(ScriptRunner, TheAppMeasuresTheTableAndTheRugWithinTheirTrueSizes) {
    test::ScratchFolder scratch;
    const auto script = writeScript(scratch.path(), "measure.json", kMeasuringScript);
    const auto out = scratch.path() / "out";
    const VantriRun run = runVantri(scratch.path() / "home", "--script '" + script.string() +
                                                                 "' --out '" + out.string() + "'");
    ASSERT_EQ(run.status, 0) << run.out;

    std::vector<nlohmann::json> measurements;
    std::vector<std::string> usage;
    bool sawLabel = false;
    for (const auto& line : transcript(out)) {
        ASSERT_TRUE(line.contains("t") && line.contains("frame")) << line.dump();
        if (line["event"] == "measurement") {
            measurements.push_back(line);
        } else if (line["event"] == "usage") {
            usage.push_back(line["name"]);
        } else if (line["event"] == "label") {
            sawLabel = true;
        }
    }
    ASSERT_EQ(measurements.size(), 3u) << run.out;
    const auto& length = measurements[0];
    EXPECT_EQ(length["kind"], "length");
    EXPECT_NEAR(length["true"].get<double>(), 1.14, 1e-6); // 1.20 m less two 3 cm insets
    EXPECT_LT(std::abs(length["error"].get<double>()), 0.01);
    // After a delete, the next length is followed as the first was.
    const auto& width = measurements[1];
    EXPECT_NEAR(width["true"].get<double>(), 0.74, 1e-6);
    EXPECT_LT(std::abs(width["error"].get<double>()), 0.01);
    const auto& area = measurements[2];
    EXPECT_EQ(area["kind"], "area");
    EXPECT_NEAR(area["true"].get<double>(), 1.94 * 1.34, 1e-6);
    EXPECT_LT(std::abs(area["error"].get<double>()), 0.02 * 1.94 * 1.34);
    EXPECT_TRUE(sawLabel);
    for (const char* event :
         {"MainScreenShow", "MeasuredByRuler", "SettingsOpen", "AreaMeasure", "MeasuredByArea"}) {
        EXPECT_NE(std::find(usage.begin(), usage.end(), event), usage.end()) << event;
    }
    EXPECT_EQ(transcript(out).back()["event"], "summary");
    EXPECT_NE(run.out.find("3 of 3 checks held"), std::string::npos) << run.out;
}

TEST(ScriptRunner, TheSameScriptGivesTheSameTranscriptAndPicturesByteForByte) {
    test::ScratchFolder scratch;
    const auto script = writeScript(scratch.path(), "pictures.json", R"({
      "steps": [
        {"wait": 0.8},
        {"aim": "table.top.center", "from": [0.3, 1.4, 0.9], "over": 0.8},
        {"tap": "place"},
        {"aim": "book.top.center", "over": 0.6},
        {"snapshot": "screen.png"},
        {"snapshot": "ar.png", "view": "ar"},
        {"tap": "more"}, {"wait": 0.4},
        {"tap": "save"}, {"wait": 0.4},
        {"tap": "Allow"}, {"wait": 0.5},
        {"expect": {"message": "SaveSuccess"}}
      ]})");
    std::array<std::filesystem::path, 2> outs{scratch.path() / "a", scratch.path() / "b"};
    for (std::size_t i = 0; i < outs.size(); ++i) {
        const VantriRun run =
            runVantri(scratch.path() / ("home" + std::to_string(i)),
                      "--script '" + script.string() + "' --out '" + outs[i].string() + "'");
        ASSERT_EQ(run.status, 0) << run.out;
    }
    for (const char* file :
         {"transcript.jsonl", "screen.png", "ar.png", "photos/photo-1.png", "contact-sheet.png"}) {
        const std::string a = readFile(outs[0] / file);
        EXPECT_FALSE(a.empty()) << file;
        EXPECT_TRUE(a == readFile(outs[1] / file)) << file << " differs between two runs";
    }
    // The prompt came and went by its title, and the photo went into the run's own home.
    std::vector<std::string> events;
    for (const auto& line : transcript(outs[0])) {
        if (line["event"] == "alert shown" || line["event"] == "alert dismissed" ||
            line["event"] == "photo saved") {
            events.push_back(line["event"].get<std::string>() + ": " +
                             line.value("title", line.value("file", "")));
        }
    }
    const std::string prompt = "Allow Vantri to save photos to your Pictures folder?";
    EXPECT_EQ(events, (std::vector<std::string>{
                          "alert shown: ARInitializing", "alert dismissed: ARInitializing",
                          "alert shown: " + prompt, "alert dismissed: " + prompt,
                          "photo saved: photos/photo-1.png", "alert shown: SaveSuccess"}));
    const auto saved = test::folderEntries(scratch.path() / "home0" / "Pictures" / "Vantri");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(readFile(scratch.path() / "home0" / "Pictures" / "Vantri" / *saved.begin()),
              readFile(outs[0] / "photos" / "photo-1.png"));
    EXPECT_EQ(transcript(outs[0]).back()["pictures"], 3) << "the saved photo is on the sheet";
}

TEST(ScriptRunner, AFailedCheckGivesStatusOneAndTheRunGoesOn) {
    test::ScratchFolder scratch;
    const auto script = writeScript(scratch.path(), "fails.json", R"({
      "steps": [
        {"wait": 0.5},
        {"expect": {"mode": "area"}},
        {"expect": {"mode": "length", "placeEnabled": true}}
      ]})");
    const auto out = scratch.path() / "out";
    const VantriRun run = runVantri(scratch.path() / "home", "--script '" + script.string() +
                                                                 "' --out '" + out.string() + "'");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("fails.json: step 2 (\"expect\")"), std::string::npos) << run.out;
    std::vector<bool> outcomes;
    for (const auto& line : transcript(out)) {
        if (line["event"] == "expect") {
            outcomes.push_back(line["ok"]);
        }
    }
    EXPECT_EQ(outcomes, (std::vector<bool>{false, true}));
    EXPECT_EQ(transcript(out).back()["failedChecks"], 1);
}

TEST(ScriptRunner, TheProfileComesFromTheCommandLineTheScriptOrTheWorldInThatOrder) {
    test::ScratchFolder scratch;
    const auto world = writeScript(scratch.path(), "room.json", R"({
      "tracking": {"profile": "ideal"},
      "surfaces": [{"name": "floor", "type": "plane", "center": [0, 0, 0], "size": [4, 4],
                    "texture": "wood"}],
      "motion": {"keyframes": [{"time": 0, "position": [0, 1.4, 1], "lookAt": [0, 0, 0]}]}})");
    const auto plain = writeScript(scratch.path(), "plain.json", R"({"steps": [{"wait": 0.1}]})");
    const auto named = writeScript(scratch.path(), "named.json",
                                   R"({"profile": "depth-phone", "steps": [{"wait": 0.1}]})");
    struct Case {
        std::filesystem::path script;
        std::string flags;
        nlohmann::json profile, noiseOnly;
    };
    const Case cases[] = {
        {plain, "", "ideal", nullptr},
        {named, "", "depth-phone", nullptr},
        {named, "--profile camera-phone --noise-only drift", "camera-phone", "drift"},
    };
    int i = 0;
    for (const auto& c : cases) {
        const auto out = scratch.path() / ("out" + std::to_string(i++));
        const VantriRun run =
            runVantri(scratch.path() / "home", "--script '" + c.script.string() + "' --world '" +
                                                   world.string() + "' --out '" + out.string() +
                                                   "' " + c.flags);
        ASSERT_EQ(run.status, 0) << run.out;
        const auto start = transcript(out).front();
        EXPECT_EQ(start["event"], "start");
        EXPECT_EQ(start["profile"], c.profile) << c.flags;
        EXPECT_EQ(start["noiseOnly"], c.noiseOnly) << c.flags;
    }

    // A name that is not known stops the run before it starts, and says what would do.
    for (const std::string flags : {"--profile phone", "--noise-only wobble"}) {
        const auto out = scratch.path() / "refused";
        const VantriRun run =
            runVantri(scratch.path() / "home",
                      "--script '" + plain.string() + "' --out '" + out.string() + "' " + flags);
        EXPECT_EQ(run.status, 2) << run.out;
        EXPECT_NE(run.out.find(flags.starts_with("--profile")
                                   ? "the profiles are ideal, depth-phone, camera-phone or "
                                     "living-room"
                                   : "the sources are pose-jitter, drift, scale, feature-noise, "
                                     "plane-detection or hand-tremor"),
                  std::string::npos)
            << run.out;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

// The profile chosen is the one the tracker runs with, not only the one the transcript names:
// with no noise the table is measured to the tenth of a millimetre, a camera alone is further off.
TEST(ScriptRunner, TheChosenProfileIsWhatTheTrackerRuns) {
    test::ScratchFolder scratch;
    const auto script = writeScript(scratch.path(), "measure.json", kMeasuringScript);
    double worst[2] = {0.0, 0.0};
    int i = 0;
    for (const char* profile : {"ideal", "camera-phone"}) {
        const auto out = scratch.path() / profile;
        const VantriRun run =
            runVantri(scratch.path() / "home", "--script '" + script.string() + "' --out '" +
                                                   out.string() + "' --profile " + profile);
        ASSERT_LE(run.status, 1) << run.out;
        int lengths = 0;
        for (const auto& line : transcript(out)) {
            if (line["event"] == "measurement" && line["kind"] == "length") {
                ++lengths;
                worst[i] = std::max(
                    worst[i], std::abs(line["value"].get<double>() - line["true"].get<double>()));
            }
        }
        EXPECT_EQ(lengths, 2) << profile;
        ++i;
    }
    EXPECT_LT(worst[0], 1e-4);
    EXPECT_GT(worst[1], 2e-3);
}

TEST(ScriptRunner, ABadScriptOrWorldIsRefusedWithStatusTwoAndNothingIsTouched) {
    test::ScratchFolder scratch;
    struct Case {
        std::string name, text, message;
    };
    const Case cases[] = {
        {"typo.json", R"({"steps": [{"wiat": 1}]})", "typo.json: step 1"},
        {"nowhere.json", R"({"world": "no-such-room.json", "steps": []})", "no-such-room.json"},
        {"off.json", R"({"steps": [{"aim": "sofa.center"}]})", "sofa"},
    };
    for (const auto& c : cases) {
        const auto script = writeScript(scratch.path(), c.name, c.text);
        const auto out = scratch.path() / ("out-" + c.name);
        const auto home = scratch.path() / ("home-" + c.name);
        const VantriRun run =
            runVantri(home, "--script '" + script.string() + "' --out '" + out.string() + "'");
        EXPECT_EQ(run.status, 2) << c.name << ": " << run.out;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.name;
        // No settings, logs or pictures: at most the folders every launch makes.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
            EXPECT_TRUE(entry.is_directory()) << c.name << ": " << entry.path() << " was written";
        }
    }
}

} // namespace
} // namespace vantri

// Scripts for headless runs: read strictly into typed steps, named points of the living room,
// the checks against a world, and the true values measurements are judged by.
#include "app/Script.h"
#include "app/ScriptTargets.h"
#include "app/ScriptTruth.h"

#include "backends/sim/SimWorldFile.h"
#include "platform/foundation/NSBundle.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantri {
namespace {

const SimWorld& livingRoom() {
    static const SimWorldLoad load = loadSimWorld(defaultSimWorldPath());
    if (!load.world) {
        throw std::runtime_error("the living room does not load: " + load.error);
    }
    return *load.world;
}

std::filesystem::path demoPath() {
    return NSBundle::mainBundle().resourcePath() / "scripts" / "demo.json";
}

Script parsed(const std::string& text) {
    ScriptLoad load = parseScript(text, "s.json");
    if (!load.script) {
        throw std::runtime_error(load.error);
    }
    return std::move(*load.script);
}

void expectNear(const SCNVector3& actual, const SCNVector3& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-6f) << actual;
    EXPECT_NEAR(actual.y, expected.y, 1e-6f) << actual;
    EXPECT_NEAR(actual.z, expected.z, 1e-6f) << actual;
}

// ---- Reading ----

TEST(Script, EveryKindOfStepReadsIntoItsTypedValue) {
    const Script script = parsed(R"({
        "world": "small-room.json", "seed": 18446744073709551615, "profile": "depth-phone",
        "defaults": {"com.ruler.defaultUnit": "inch", "com.ruler.displayFocus": false,
                     "count": 3, "ratio": 0.5, "list": [1, 2]},
        "steps": [
            {"wait": 0},
            {"wait": 2.5},
            {"aim": "table.top.corner2"},
            {"aim": [1, 0.5, -2], "from": [0, 1.5, 1], "over": 0},
            {"aim": "back wall.corner0", "inset": 0.05, "over": 1.25},
            {"tap": "place"}, {"tap": "measurement"}, {"tap": "torch"},
            {"tap": "OK"}, {"tap": "Place"},
            {"tap": [187.5, 0]},
            {"expect": {"label": "", "mode": "area", "placeEnabled": false, "message": null}},
            {"expect": {"message": "ARInitializing"}},
            {"expect": {"last": "length", "within": 0.01}},
            {"expect": {"last": "area", "withinPercent": 2}},
            {"snapshot": "start.png"},
            {"snapshot": "ar view.png", "view": "ar"},
            {"snapshot": "screen.png", "view": "screen"}
        ]})");

    EXPECT_EQ(script.source, "s.json");
    EXPECT_EQ(script.world, "small-room.json");
    EXPECT_EQ(script.seed, 18446744073709551615ull);
    EXPECT_EQ(script.profile, "depth-phone");
    const NSPropertyDictionary defaults{{"com.ruler.defaultUnit", std::string("inch")},
                                        {"com.ruler.displayFocus", false},
                                        {"count", std::int64_t{3}},
                                        {"ratio", 0.5},
                                        {"list", NSOtherValue{"[1,2]"}}};
    EXPECT_EQ(script.defaults, defaults);

    ExpectStep screen;
    screen.label = "";
    screen.mode = MeasurementMode::area;
    screen.placeEnabled = false;
    screen.message = ExpectedMessage{};
    ExpectStep alert;
    alert.message = ExpectedMessage{"ARInitializing"};
    ExpectStep length;
    length.last = LastMeasurementCheck{MeasurementMode::length, 0.01,
                                       LastMeasurementCheck::Tolerance::absolute};
    ExpectStep area;
    area.last =
        LastMeasurementCheck{MeasurementMode::area, 2.0, LastMeasurementCheck::Tolerance::percent};
    const std::vector<ScriptStep> expected{
        WaitStep{0.0},
        WaitStep{2.5},
        AimStep{std::string("table.top.corner2"), std::nullopt, 0.5, 0.0f},
        AimStep{SCNVector3{1.0f, 0.5f, -2.0f}, SCNVector3{0.0f, 1.5f, 1.0f}, 0.0, 0.0f},
        AimStep{std::string("back wall.corner0"), std::nullopt, 1.25, 0.05f},
        TapStep{ScriptControl::place},
        TapStep{ScriptControl::measurement},
        TapStep{ScriptControl::torch},
        TapStep{AlertButton{"OK"}},
        // Control names are exact; anything else is an alert's button.
        TapStep{AlertButton{"Place"}},
        TapStep{CGPoint{187.5, 0.0}},
        screen,
        alert,
        length,
        area,
        SnapshotStep{"start.png", SnapshotStep::View::screen},
        SnapshotStep{"ar view.png", SnapshotStep::View::ar},
        SnapshotStep{"screen.png", SnapshotStep::View::screen},
    };
    ASSERT_EQ(script.steps.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(script.steps[i] == expected[i]) << "step " << i + 1;
    }
    EXPECT_EQ(scriptStepKind(script.steps[4]), "aim");
    EXPECT_EQ(scriptStepPlace(script, 4), "s.json: step 5 (\"aim\")");
}

TEST(Script, ASmallScriptTakesTheDefaults) {
    const Script script = parsed(R"({"steps": []})");
    EXPECT_FALSE(script.world);
    EXPECT_FALSE(script.seed);
    EXPECT_FALSE(script.profile);
    EXPECT_TRUE(script.defaults.empty());
    EXPECT_TRUE(script.steps.empty());
}

struct DamagedScript {
    const char* text;
    const char* message; // the whole message
};

class ScriptErrors : public ::testing::TestWithParam<DamagedScript> {};

TEST_P(ScriptErrors, NameTheFileTheStepAndTheField) {
    const ScriptLoad load = parseScript(GetParam().text, "demo.json");
    EXPECT_FALSE(load.script);
    EXPECT_EQ(load.error, GetParam().message);
}

#define STEPS(...) R"({"steps": [{"wait": 1}, )" __VA_ARGS__ "]}"

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptErrors,
    ::testing::Values(
        // The file as a whole.
        DamagedScript{"", "demo.json: not valid JSON (it ends too soon) at line 1, column 1"},
        DamagedScript{"{\"steps\": [\n{\"wait\": 1},,\n]}",
                      "demo.json: not valid JSON at line 2, column 13"},
        DamagedScript{R"({"steps": [{"wait": 1e999}]})",
                      "demo.json: steps[0].wait: a number too large to hold at line 1, column 21"},
        DamagedScript{"[]", "demo.json: expected an object such as {\"steps\": [...]}, found an "
                            "empty list"},
        DamagedScript{R"({"stpes": []})", "demo.json: unknown field \"stpes\" (a script takes "
                                          "\"world\", \"seed\", \"profile\", \"defaults\" "
                                          "and \"steps\")"},
        DamagedScript{R"({"profile": "phone", "steps": []})",
                      "demo.json: \"profile\" must be one of the tracking profiles ideal, "
                      "depth-phone, camera-phone or living-room, found \"phone\""},
        DamagedScript{R"({"profile": 2, "steps": []})",
                      "demo.json: \"profile\" must be one of the tracking profiles ideal, "
                      "depth-phone, camera-phone or living-room, found 2"},
        DamagedScript{R"({"world": "den.json"})",
                      "demo.json: \"steps\" is missing: a script needs its list of steps"},
        DamagedScript{R"({"steps": {"wait": 1}})",
                      "demo.json: \"steps\" must be a list of steps, found an object"},
        DamagedScript{R"({"world": "", "steps": []})",
                      "demo.json: \"world\" must be a built-in world's file name or a path, "
                      "found \"\""},
        DamagedScript{R"({"seed": -1, "steps": []})",
                      "demo.json: \"seed\" must be a whole number from 0 to "
                      "18446744073709551615, found -1"},
        DamagedScript{R"({"seed": 1.5, "steps": []})",
                      "demo.json: \"seed\" must be a whole number from 0 to "
                      "18446744073709551615, found 1.5"},
        DamagedScript{R"({"defaults": ["inch"], "steps": []})",
                      "demo.json: \"defaults\" must be an object of key to value such as "
                      "{\"com.ruler.defaultUnit\": \"inch\"}, found a list of 1"},
        DamagedScript{R"({"defaults": {"com.ruler.defaultUnit": null}, "steps": []})",
                      "demo.json: \"defaults\": \"com.ruler.defaultUnit\" is null; leave the key "
                      "out to keep it unset"},
        // Members named twice, which a plain reader would settle silently for the last.
        DamagedScript{R"({"seed": 1, "steps": [], "seed": 2})",
                      "demo.json: seed: given twice, both on line 1"},
        DamagedScript{R"({"defaults": {"a": 1, "a": 2}, "steps": []})",
                      "demo.json: defaults.a: given twice, both on line 1"},
        DamagedScript{STEPS(R"({"aim": "rug.center", "over": 1, "over": 2})"),
                      "demo.json: steps[1].over: given twice, both on line 1"},
        // The document keeps the second list, which has no step 1 to name the kind of.
        DamagedScript{R"({"steps": [{"wait": 1, "wait": 2}], "steps": []})",
                      "demo.json: steps[0].wait: given twice, both on line 1"},
        DamagedScript{STEPS(R"({"expect": {"mode": "area", "mode": "length"}})"),
                      "demo.json: steps[1].expect.mode: given twice, both on line 1"},
        // Steps.
        DamagedScript{STEPS(R"("wait")"),
                      "demo.json: step 2 must be an object such as {\"wait\": 1}, found "
                      "\"wait\""},
        DamagedScript{STEPS("{}"), "demo.json: step 2 is empty; a step is one of \"wait\", "
                                   "\"aim\", \"tap\", \"expect\" or \"snapshot\""},
        DamagedScript{STEPS(R"({"aimm": "rug.center"})"),
                      "demo.json: step 2: \"aimm\" is not a kind of step; a step is one of "
                      "\"wait\", \"aim\", \"tap\", \"expect\" or \"snapshot\""},
        DamagedScript{STEPS(R"({"aim": "rug.center", "tap": "place"})"),
                      "demo.json: step 2 gives both \"aim\" and \"tap\"; a step does one thing"},
        DamagedScript{STEPS(R"({"aim": "rug.center", "ovr": 1})"),
                      "demo.json: step 2 (\"aim\"): unknown field \"ovr\" (an aim also takes "
                      "\"from\", \"over\" and \"inset\")"},
        DamagedScript{STEPS(R"({"tap": "place", "over": 1})"),
                      "demo.json: step 2 (\"tap\"): unknown field \"over\" (a tap takes nothing "
                      "else)"},
        DamagedScript{STEPS(R"({"wait": -0.5})"),
                      "demo.json: step 2 (\"wait\"): \"wait\" must be a number of seconds from 0 "
                      "to 3600, found -0.5"},
        DamagedScript{STEPS(R"({"wait": "1s"})"),
                      "demo.json: step 2 (\"wait\"): \"wait\" must be a number of seconds from 0 "
                      "to 3600, found \"1s\""},
        DamagedScript{STEPS(R"({"aim": "rug.center", "over": -1})"),
                      "demo.json: step 2 (\"aim\"): \"over\" must be a number of seconds from 0 "
                      "to 60, found -1"},
        DamagedScript{STEPS(R"({"aim": 3})"),
                      "demo.json: step 2 (\"aim\"): \"aim\" must be a point [x, y, z] in metres "
                      "or a named point such as \"table.top.corner0\", found 3"},
        DamagedScript{STEPS(R"({"aim": [1, 2]})"),
                      "demo.json: step 2 (\"aim\"): \"aim\" must be a point [x, y, z] in metres, "
                      "found a list of 2"},
        DamagedScript{STEPS(R"({"aim": [0, 0, 0], "from": [0, "1.5", 0]})"),
                      "demo.json: step 2 (\"aim\"): \"from\"[1] must be a number from -10000 to "
                      "10000 metres, found \"1.5\""},
        DamagedScript{STEPS(R"({"aim": [0, 0, 20000]})"),
                      "demo.json: step 2 (\"aim\"): \"aim\"[2] must be a number from -10000 to "
                      "10000 metres, found 20000"},
        DamagedScript{STEPS(R"({"aim": "table.top"})"),
                      "demo.json: step 2 (\"aim\"): \"aim\" must name a point as "
                      "\"<surface>.center\" or \"<surface>.corner0\" to \"corner3\", found "
                      "\"table.top\""},
        DamagedScript{STEPS(R"({"aim": "rug.corner4"})"),
                      "demo.json: step 2 (\"aim\"): \"aim\" must name a point as "
                      "\"<surface>.center\" or \"<surface>.corner0\" to \"corner3\", found "
                      "\"rug.corner4\""},
        DamagedScript{STEPS(R"({"aim": "rug.corner1", "inset": -0.01})"),
                      "demo.json: step 2 (\"aim\"): \"inset\" must be a number from 0 to 1000 "
                      "metres, found -0.01"},
        DamagedScript{STEPS(R"({"aim": "rug.center", "inset": 0.02})"),
                      "demo.json: step 2 (\"aim\"): \"inset\" moves a corner of a surface, not "
                      "\"rug.center\""},
        DamagedScript{STEPS(R"({"aim": [0, 0, 0], "inset": 0.02})"),
                      "demo.json: step 2 (\"aim\"): \"inset\" moves a corner of a surface; "
                      "\"aim\" here is a point"},
        DamagedScript{STEPS(R"({"tap": ""})"),
                      "demo.json: step 2 (\"tap\"): \"tap\" must name a control or an alert's "
                      "button, found \"\""},
        DamagedScript{STEPS(R"({"tap": true})"),
                      "demo.json: step 2 (\"tap\"): \"tap\" must be a control (\"place\", "
                      "\"finish\", \"cancel\", \"result\", \"more\", \"measurement\", \"save\" or "
                      "\"torch\"), the title of an alert's button, or a point [x, y] in screen "
                      "points, found true"},
        DamagedScript{STEPS(R"({"tap": [10, -1]})"),
                      "demo.json: step 2 (\"tap\"): \"tap\"[1] must be a number from 0 to 10000 "
                      "points, found -1"},
        DamagedScript{STEPS(R"({"expect": {}})"),
                      "demo.json: step 2 (\"expect\"): \"expect\" checks nothing; give one or "
                      "more of \"label\", \"mode\", \"placeEnabled\", \"message\" or \"last\""},
        DamagedScript{STEPS(R"({"expect": "area"})"),
                      "demo.json: step 2 (\"expect\"): \"expect\" must be an object of checks "
                      "such as {\"mode\": \"area\"}, found \"area\""},
        DamagedScript{STEPS(R"({"expect": {"lable": "x"}})"),
                      "demo.json: step 2 (\"expect\"): unknown check \"lable\" (an expect takes "
                      "\"label\", \"mode\", \"placeEnabled\", \"message\" and \"last\", the last "
                      "with \"within\" or \"withinPercent\")"},
        DamagedScript{STEPS(R"({"expect": {"label": 12}})"),
                      "demo.json: step 2 (\"expect\"): \"label\" must be the result label's "
                      "text, found 12"},
        DamagedScript{STEPS(R"({"expect": {"mode": "volume"}})"),
                      "demo.json: step 2 (\"expect\"): \"mode\" must be \"length\" or \"area\", "
                      "found \"volume\""},
        DamagedScript{STEPS(R"({"expect": {"placeEnabled": "yes"}})"),
                      "demo.json: step 2 (\"expect\"): \"placeEnabled\" must be true or false, "
                      "found \"yes\""},
        DamagedScript{STEPS(R"({"expect": {"message": false}})"),
                      "demo.json: step 2 (\"expect\"): \"message\" must be the title key of the "
                      "alert on screen, or null for none, found false"},
        DamagedScript{STEPS(R"({"expect": {"last": "length"}})"),
                      "demo.json: step 2 (\"expect\"): \"last\" needs \"within\" (metres for a "
                      "length, square metres for an area) or \"withinPercent\""},
        DamagedScript{STEPS(R"({"expect": {"last": "area", "within": 0.1, "withinPercent": 1}})"),
                      "demo.json: step 2 (\"expect\"): \"last\" takes \"within\" or "
                      "\"withinPercent\", not both"},
        DamagedScript{STEPS(R"({"expect": {"within": 0.1}})"),
                      "demo.json: step 2 (\"expect\"): \"within\" needs \"last\": \"length\" or "
                      "\"area\""},
        DamagedScript{STEPS(R"({"expect": {"last": "area", "within": -0.1}})"),
                      "demo.json: step 2 (\"expect\"): \"within\" must be a number from 0 to "
                      "1000000 square metres, found -0.1"},
        DamagedScript{STEPS(R"({"expect": {"last": "length", "withinPercent": 150}})"),
                      "demo.json: step 2 (\"expect\"): \"withinPercent\" must be a number from 0 "
                      "to 100, found 150"},
        DamagedScript{STEPS(R"({"snapshot": "start.jpg"})"),
                      "demo.json: step 2 (\"snapshot\"): \"snapshot\" \"start.jpg\" must be a "
                      "file name ending in \".png\""},
        DamagedScript{STEPS(R"({"snapshot": "../start.png"})"),
                      "demo.json: step 2 (\"snapshot\"): \"snapshot\" \"../start.png\" must be a "
                      "plain file name, without \"/\" or \"\\\""},
        DamagedScript{STEPS(R"({"snapshot": ".png"})"),
                      "demo.json: step 2 (\"snapshot\"): \"snapshot\" \".png\" must be a file "
                      "name ending in \".png\""},
        DamagedScript{STEPS(R"({"snapshot": ".hidden.png"})"),
                      "demo.json: step 2 (\"snapshot\"): \"snapshot\" \".hidden.png\" must not "
                      "begin with \".\""},
        DamagedScript{STEPS(R"({"snapshot": "a\u0007b.png"})"),
                      "demo.json: step 2 (\"snapshot\"): \"snapshot\" \"a\\u0007b.png\" must not "
                      "hold control characters"},
        DamagedScript{STEPS(R"({"snapshot": "a.png", "view": "AR"})"),
                      "demo.json: step 2 (\"snapshot\"): \"view\" must be \"ar\" for the AR view "
                      "alone, or \"screen\", found \"AR\""},
        DamagedScript{STEPS(R"({"snapshot": "a.png"}, {"wait": 1}, {"snapshot": "a.png"})"),
                      "demo.json: step 4 (\"snapshot\"): \"a.png\" is already written by step "
                      "2"}));

TEST(Script, ALongTextIsCutInItsMessage) {
    const std::string mode(100000, 'x');
    EXPECT_EQ(
        parseScript(R"({"steps": [{"expect": {"mode": ")" + mode + R"("}}]})", "s.json").error,
        "s.json: step 1 (\"expect\"): \"mode\" must be \"length\" or \"area\", found \"" +
            std::string(40, 'x') + "…\" (100000 bytes)");
}

TEST(Script, NestingIsLimitedBeforeItIsBuilt) {
    const auto nested = [](std::size_t depth) {
        // The defaults' value holds the extra levels: 2 for the script and its defaults.
        return R"({"steps": [], "defaults": {"deep": )" + std::string(depth - 2, '[') +
               std::string(depth - 2, ']') + "}}";
    };
    EXPECT_TRUE(parseScript(nested(kScriptMaximumDepth), "s.json").script);
    EXPECT_EQ(parseScript(nested(kScriptMaximumDepth + 1), "s.json").error,
              "s.json: nested more than 32 deep at line 1, column 66");
    // Far deeper than any stack would take if the reader recursed.
    EXPECT_EQ(parseScript(nested(500000), "s.json").error,
              "s.json: nested more than 32 deep at line 1, column 66");
}

TEST(Script, FilesAreMeasuredBeforeTheyAreRead) {
    test::ScratchFolder folder;
    const auto write = [&](const char* name, const std::string& text) {
        std::ofstream(folder.path() / name, std::ios::binary) << text;
        return folder.path() / name;
    };
    // Exactly at the limit, padded with spaces, is still a script; one byte more is not.
    const std::string steps = R"({"steps": []})";
    const auto atLimit =
        write("at-limit.json", steps + std::string(kScriptMaximumBytes - steps.size(), ' '));
    EXPECT_TRUE(loadScript(atLimit).script) << loadScript(atLimit).error;
    const auto over =
        write("over.json", steps + std::string(kScriptMaximumBytes - steps.size() + 1, ' '));
    EXPECT_EQ(loadScript(over).error,
              over.string() +
                  ": is 1048577 bytes, larger than the 1048576 bytes limit for a script");
    EXPECT_EQ(parseScript(std::string(kScriptMaximumBytes + 1, ' '), "s.json").error,
              "s.json: larger than 1048576 bytes, the most a script may hold");

    EXPECT_EQ(loadScript(folder.path()).error,
              folder.path().string() + ": is a folder, not a script");
    EXPECT_EQ(loadScript(folder.path() / "missing.json").error,
              (folder.path() / "missing.json").string() + ": cannot be read (no such file)");
    const auto script = loadScript(write("ok.json", R"({"steps": [{"wait": 1}]})"));
    ASSERT_TRUE(script.script);
    EXPECT_EQ(script.script->source, (folder.path() / "ok.json").string());
}

// ---- Named points ----

TEST(ScriptTargets, CornersFollowTheSurfaceOrderAndInsetsMoveThemInFromBothEdges) {
    const SimWorld& room = livingRoom();
    // The table's top is 1.20 m along x and 0.80 m along z at 0.75 m, centred on z = -0.3; its u
    // is +x and its v is -z, so corner0 (-u, -v) is the front left seen from the rug.
    const struct {
        const char* name;
        float inset;
        SCNVector3 point;
    } cases[] = {
        {"table.top.center", 0.0f, {0.0f, 0.75f, -0.3f}},
        {"table.top.corner0", 0.0f, {-0.6f, 0.75f, 0.1f}},
        {"table.top.corner1", 0.0f, {0.6f, 0.75f, 0.1f}},
        {"table.top.corner2", 0.0f, {0.6f, 0.75f, -0.7f}},
        {"table.top.corner3", 0.0f, {-0.6f, 0.75f, -0.7f}},
        {"table.top.corner0", 0.02f, {-0.58f, 0.75f, 0.08f}},
        {"table.top.corner2", 0.02f, {0.58f, 0.75f, -0.68f}},
        // A box's side, and a name with a space in it.
        {"table.front.corner2", 0.0f, {0.6f, 0.75f, 0.1f}},
        {"back wall.corner3", 0.1f, {-2.4f, 2.5f, -2.0f}},
        {"book.top.corner1", 0.01f, {0.36f, 0.78f, -0.125f}},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto point = resolveTarget(room, std::string(c.name), c.inset, &error);
        ASSERT_TRUE(point) << c.name << ": " << error;
        expectNear(*point, c.point);
    }
    // With no inset a corner is exactly the surface's own.
    const SimSurface* rug = room.surface("rug");
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(resolveTarget(room, "rug.corner" + std::to_string(i), 0.0f, nullptr),
                  rug->corners()[static_cast<std::size_t>(i)]);
    }
}

TEST(ScriptTargets, AMissedNameSaysWhatTheWorldHas) {
    const SimWorld& room = livingRoom();
    const struct {
        std::string name;
        float inset;
        const char* error;
    } cases[] = {
        {"tabel.top.corner0", 0.0f,
         "\"tabel.top.corner0\": the world \"Living room\" has no surface \"tabel.top\"; the "
         "nearest names are \"table.top\", \"book.top\", \"table.bottom\""},
        {"table", 0.0f,
         "\"table\" names no point; write \"<surface>.center\" or \"<surface>.corner0\" to "
         "\"corner3\""},
        {"rug.center", 0.1f, "\"rug.center\": an inset moves a corner, not the centre"},
        {"book.top.corner0", 0.085f,
         "\"book.top.corner0\": an inset of 0.085 m is too large for \"book.top\" (0.24 x 0.17 "
         "m); it must stay below half its shorter side, 0.085 m"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(resolveTarget(room, c.name, c.inset, &error)) << c.name;
        EXPECT_EQ(error, c.error);
    }
    EXPECT_FALSE(resolveTarget(room, ScriptTarget{SCNVector3{0, 0, 0}}, 0.01f, nullptr));
    EXPECT_EQ(resolveTarget(room, ScriptTarget{SCNVector3{1, 2, 3}}, 0.0f, nullptr),
              SCNVector3(1, 2, 3));
}

TEST(ScriptTargets, ValidationNamesEveryStepThatCannotRunInTheWorld) {
    const Script script = parsed(R"({"steps": [
        {"aim": "rug.corner0", "inset": 0.02},
        {"aim": "sofa.center"},
        {"tap": [100, 100]},
        {"aim": "rug.corner1", "inset": 0.8},
        {"aim": [0, 0.005, 1], "from": [0, 0.005, 1]},
        {"tap": [375, 10]}
    ]})");
    const std::vector<std::string> expected{
        "s.json: step 2 (\"aim\"): \"sofa.center\": the world \"Living room\" has no surface "
        "\"sofa\"; the nearest names are \"floor\", \"rug\", \"ceiling\"",
        "s.json: step 4 (\"aim\"): \"rug.corner1\": an inset of 0.8 m is too large for \"rug\" "
        "(2 x 1.4 m); it must stay below half its shorter side, 0.7 m",
        "s.json: step 5 (\"aim\"): \"from\" is the target itself; the camera must stand away "
        "from what it looks at",
        "s.json: step 6 (\"tap\"): \"tap\" [375, 10] lies off the 375 x 812 point screen of "
        "\"Living room\""};
    EXPECT_EQ(validateScript(script, livingRoom()), expected);
}

TEST(ScriptTargets, TheWorldIsBuiltInByNameOrAPathBesideTheScript) {
    Script script = parsed(R"({"steps": []})");
    const std::filesystem::path scriptPath = "/scripts/mine/run.json";
    EXPECT_EQ(scriptWorldPath(script, scriptPath), defaultSimWorldPath());
    script.world = "living-room.json";
    EXPECT_EQ(scriptWorldPath(script, scriptPath), defaultSimWorldPath());
    script.world = "den.json";
    EXPECT_EQ(scriptWorldPath(script, scriptPath), "/scripts/mine/den.json");
    script.world = "rooms/den.json";
    EXPECT_EQ(scriptWorldPath(script, scriptPath), "/scripts/mine/rooms/den.json");
    script.world = "/worlds/den.json";
    EXPECT_EQ(scriptWorldPath(script, scriptPath), "/worlds/den.json");
}

// ---- The built-in demo ----

TEST(ScriptDemo, LoadsAndRunsInTheLivingRoom) {
    const ScriptLoad load = loadScript(demoPath());
    ASSERT_TRUE(load.script) << load.error;
    const Script& demo = *load.script;
    EXPECT_EQ(scriptWorldPath(demo, demoPath()), defaultSimWorldPath());
    EXPECT_EQ(validateScript(demo, livingRoom()), std::vector<std::string>{});
}

// What the demo measures, from where, and what it should find: the truth of each finished
// measurement from the targets aimed at when it was placed and finished, and every aim seen
// from where the camera stands without anything in the way.
TEST(ScriptDemo, MeasuresTheTableTheBookAndTheRugFromWhereAPersonStands) {
    const Script demo = *loadScript(demoPath()).script;
    const SimWorld& room = livingRoom();
    const SimTrackingParameters& tracking = room.tracking;

    SCNVector3 camera = room.keyframes.front().position;
    std::optional<SCNVector3> aimedAt;
    std::vector<SCNVector3> placed;
    std::vector<double> lengths, areas;
    int unitTaps = 0, tipTaps = 0, torchTaps = 0, saves = 0, answers = 0;
    MeasurementMode mode = MeasurementMode::length;
    bool menuOpen = false;
    for (std::size_t i = 0; i < demo.steps.size(); ++i) {
        const ScriptStep& step = demo.steps[i];
        const std::string place = scriptStepPlace(demo, i);
        if (const auto* aim = std::get_if<AimStep>(&step)) {
            const SCNVector3 target = *resolveTarget(room, aim->target, aim->inset, nullptr);
            const SCNVector3 from = aim->from.value_or(camera);
            if (aim->from) {
                // A person holds the phone at eye height, within reach of what they measure.
                EXPECT_NEAR(from.y, 1.5f, 0.05f) << place << ": eye height";
                const float away = std::hypot(target.x - from.x, target.z - from.z);
                EXPECT_GE(away, 0.7f) << place;
                EXPECT_LE(away, 1.6f) << place;
                // Slow enough that an eased move stays well below excessive motion.
                EXPECT_LE(from.distance(camera) / aim->seconds,
                          tracking.excessiveMotionSpeed * 2.0 / 3.0)
                    << place;
            }
            const SCNVector3 toTarget = target - from;
            const auto hit = room.raycast(from, toTarget.normalized(), 10.0f);
            ASSERT_TRUE(hit) << place;
            const std::string& aimedName = std::get<std::string>(aim->target);
            EXPECT_EQ(room.surfaces[hit->surface].name, splitNamedPoint(aimedName)->surface)
                << place;
            EXPECT_NEAR(hit->distance, toTarget.length(), 1e-3f) << place;
            camera = from;
            aimedAt = target;
        } else if (const auto* tap = std::get_if<TapStep>(&step)) {
            if (const auto* button = std::get_if<AlertButton>(&tap->target)) {
                EXPECT_EQ(button->title, "Allow") << place << ": access for the snapshot";
                EXPECT_EQ(saves, 1) << place;
                ++answers;
                continue;
            }
            if (std::holds_alternative<CGPoint>(tap->target)) {
                EXPECT_EQ(lengths.size(), 1u) << place << ": the unit tip after the first length";
                ++tipTaps;
                continue;
            }
            const auto* control = std::get_if<ScriptControl>(&tap->target);
            ASSERT_TRUE(control) << place;
            switch (*control) {
            case ScriptControl::place:
                placed.push_back(*aimedAt);
                if (mode == MeasurementMode::length && placed.size() == 2) {
                    lengths.push_back(trueLength(placed[0], placed[1]));
                    placed.clear();
                }
                break;
            case ScriptControl::finish:
                placed.push_back(*aimedAt);
                areas.push_back(trueArea(placed));
                placed.clear();
                break;
            case ScriptControl::result:
                ++unitTaps;
                break;
            case ScriptControl::more:
                menuOpen = true;
                break;
            case ScriptControl::measurement:
                EXPECT_TRUE(menuOpen) << place;
                mode = MeasurementMode::area;
                menuOpen = false;
                break;
            case ScriptControl::torch:
                EXPECT_TRUE(menuOpen) << place;
                ++torchTaps;
                break;
            case ScriptControl::save:
                EXPECT_TRUE(menuOpen) << place;
                ++saves;
                break;
            case ScriptControl::cancel:
                EXPECT_EQ(i, demo.steps.size() - 4) << "the delete comes last";
                break;
            default:
                ADD_FAILURE() << place << ": the demo taps no " << scriptControlName(*control);
            }
        }
    }
    ASSERT_EQ(lengths.size(), 3u);
    EXPECT_NEAR(lengths[0], 1.16, 1e-6); // the table's length, 2 cm in from each end
    EXPECT_NEAR(lengths[1], 0.76, 1e-6); // its width
    EXPECT_NEAR(lengths[2], 0.15, 1e-6); // the book's width, 1 cm in
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_NEAR(areas[0], 1.96 * 1.36, 1e-6); // the rug
    EXPECT_EQ(unitTaps, 4) << "once round the four units";
    EXPECT_EQ(tipTaps, 1) << "the unit tip is tapped away before the unit taps";
    EXPECT_EQ(torchTaps, 2) << "lit and put out";
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(answers, 1);

    int expects = 0, snapshots = 0;
    for (const ScriptStep& step : demo.steps) {
        expects += std::holds_alternative<ExpectStep>(step);
        snapshots += std::holds_alternative<SnapshotStep>(step);
    }
    EXPECT_GE(expects, 5);
    EXPECT_GE(snapshots, 5);
}

// ---- Truth ----

TEST(ScriptTruth, LengthsAndAreasByHand) {
    EXPECT_DOUBLE_EQ(trueLength({0, 0, 0}, {3, 4, 12}), 13.0);
    // Far from the origin, the float coordinates are exact and so is the difference.
    EXPECT_DOUBLE_EQ(trueLength({4096, 0, 0}, {4096.5f, 0, 0}), 0.5);

    using Corners = std::vector<SCNVector3>;
    // The rug on the floor: 2.00 x 1.40 m.
    const Corners floor{{-1, 0, 1.7f}, {1, 0, 1.7f}, {1, 0, 0.3f}, {-1, 0, 0.3f}};
    EXPECT_NEAR(trueArea(floor), 2.0 * (1.7 - 0.3), 1e-6);
    // A ramp 2 m wide rising 0.6 m over 0.8 m: its slanted side is 1 m long.
    const Corners ramp{{0, 0, 0}, {2, 0, 0}, {2, 0.6f, -0.8f}, {0, 0.6f, -0.8f}};
    EXPECT_NEAR(trueArea(ramp), 2.0, 1e-6);
    // An L on a wall facing +x: a 2 x 2 square without its 1 x 1 top right quarter.
    const Corners l{{0, 0, 0}, {0, 0, -2}, {0, 1, -2}, {0, 1, -1}, {0, 2, -1}, {0, 2, 0}};
    EXPECT_NEAR(trueArea(l), 3.0, 1e-6);
    // The same L walked the other way round, and moved far from the origin.
    Corners reversed(l.rbegin(), l.rend());
    EXPECT_NEAR(trueArea(reversed), 3.0, 1e-6);
    Corners far;
    for (const SCNVector3& p : l) {
        far.push_back(p + SCNVector3{2048, 512, -1024});
    }
    EXPECT_NEAR(trueArea(far), 3.0, 1e-6);
    // A triangle across all three axes: half the length of (1, 0, 0) x (0, 1, 1) = (0, -1, 1).
    EXPECT_NEAR(trueArea(Corners{{0, 0, 0}, {1, 0, 0}, {0, 1, 1}}), std::sqrt(2.0) / 2.0, 1e-7);
    EXPECT_EQ(trueArea(Corners{{0, 0, 0}, {1, 0, 0}}), 0.0);
    EXPECT_EQ(trueArea(Corners{}), 0.0);
}

TEST(ScriptTruth, ToleranceIsAbsoluteOrAShareOfTheTruth) {
    using T = LastMeasurementCheck::Tolerance;
    const LastMeasurementCheck centimetre{MeasurementMode::length, 0.01, T::absolute};
    EXPECT_TRUE(centimetre.holds(1.169, 1.16));
    EXPECT_TRUE(centimetre.holds(1.151, 1.16));
    EXPECT_FALSE(centimetre.holds(1.171, 1.16));
    const LastMeasurementCheck twoPercent{MeasurementMode::area, 2.0, T::percent};
    EXPECT_TRUE(twoPercent.holds(2.0 * 1.019, 2.0));
    EXPECT_FALSE(twoPercent.holds(2.0 * 0.979, 2.0));
    EXPECT_FALSE(twoPercent.holds(std::nan(""), 2.0));
    EXPECT_FALSE(centimetre.holds(INFINITY, INFINITY));
}

} // namespace
} // namespace vantri

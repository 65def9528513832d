#include "backends/sim/SimWorldFile.h"

#include "backends/sim/SimTrackingProfiles.h"
#include "tests/backends/sim/SimTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

namespace vantri {
namespace {

using testing::livingRoom;

const SimSurface& named(const SimWorld& world, const char* name) {
    const SimSurface* s = world.surface(name);
    if (!s) {
        throw std::runtime_error(std::string("no surface named ") + name);
    }
    return *s;
}

// Every corner of `inner` lies on `outer`'s rectangle (both horizontal).
void expectFootprintWithin(const SimSurface& inner, const SimSurface& outer) {
    for (const SCNVector3& corner : inner.corners()) {
        const SCNVector3 local = corner - outer.center;
        EXPECT_LE(std::fabs(local.dot(outer.u)), outer.halfU + 1e-6f) << inner.name;
        EXPECT_LE(std::fabs(local.dot(outer.v)), outer.halfV + 1e-6f) << inner.name;
    }
}

TEST(SimLivingRoom, TableRugAndBookHaveTheirTrueSizes) {
    const SimWorld& room = livingRoom();

    const SimSurface& floor = named(room, "floor");
    EXPECT_EQ(floor.normal, (SCNVector3{0, 1, 0}));
    EXPECT_EQ(floor.center.y, 0.0f);
    EXPECT_TRUE(floor.isDetectablePlane());

    const SimSurface& top = named(room, "table.top");
    EXPECT_EQ(top.normal, (SCNVector3{0, 1, 0}));
    EXPECT_EQ(top.center.y, 0.75f); // exactly, not give or take a float's last bit
    EXPECT_NEAR(top.width(), 1.20f, 1e-6f);
    EXPECT_NEAR(top.height(), 0.80f, 1e-6f);
    EXPECT_TRUE(top.isDetectablePlane());
    expectFootprintWithin(top, floor);

    const SimSurface& rug = named(room, "rug");
    EXPECT_EQ(rug.normal, (SCNVector3{0, 1, 0}));
    EXPECT_NEAR(rug.width(), 2.00f, 1e-6f);
    EXPECT_NEAR(rug.height(), 1.40f, 1e-6f);
    EXPECT_GE(rug.center.y, 0.0f);
    EXPECT_LE(rug.center.y, 0.01f); // lies on the floor
    expectFootprintWithin(rug, floor);

    const SimSurface& book = named(room, "book.top");
    EXPECT_NEAR(book.width(), 0.24f, 1e-6f);
    EXPECT_NEAR(book.height(), 0.17f, 1e-6f);
    EXPECT_NEAR(named(room, "book.bottom").center.y, 0.75f, 1e-6f); // lies on the table
    expectFootprintWithin(book, top);
}

TEST(SimLivingRoom, WallsCloseTheRoomAndOneAreaIsPlainWhite) {
    const SimWorld& room = livingRoom();
    const SCNVector3 middle{0, 1.3f, 0};
    for (const char* name : {"back wall", "front wall", "left wall", "right wall"}) {
        const SimSurface& wall = named(room, name);
        EXPECT_NEAR(wall.normal.y, 0.0f, 1e-6f) << name;
        EXPECT_GT((middle - wall.center).dot(wall.normal), 1.0f) << name << " faces the room";
        EXPECT_NEAR(wall.center.y - wall.halfV, 0.0f, 1e-6f) << name << " stands on the floor";
    }

    const SimSurface& white = named(room, "white wall area");
    const SimSurface& back = named(room, "back wall");
    EXPECT_EQ(white.texture, SimTexture::none);
    EXPECT_EQ(featureDensity(white.texture), 0.0f);
    EXPECT_EQ(white.color, (SimColor{1, 1, 1}));
    EXPECT_EQ(white.normal, back.normal);
    const float gap = (white.center - back.center).dot(back.normal);
    EXPECT_GT(gap, 0.0f);
    EXPECT_LT(gap, 0.005f);
    // Seen from the room, the white area hides the wall behind it.
    const SCNVector3 eye{-1.0f, 1.4f, 0.0f};
    const auto hit = room.raycast(eye, (white.center - eye).normalized(), 10.0f);
    ASSERT_TRUE(hit);
    EXPECT_EQ(room.surfaces[hit->surface].name, "white wall area");
}

TEST(SimLivingRoom, BoxFacesPointOutwards) {
    const SimWorld& room = livingRoom();
    const SCNVector3 boxCentre{0, 0.73f, -0.3f};
    for (const char* face : {"top", "bottom", "left", "right", "back", "front"}) {
        const SimSurface& s = named(room, (std::string("table.") + face).c_str());
        const SCNVector3 cross = s.u.cross(s.v);
        EXPECT_NEAR(cross.distance(s.normal), 0.0f, 1e-6f) << face;
        EXPECT_GT((s.center - boxCentre).dot(s.normal), 0.0f) << face;
    }
}

TEST(SimWorldFile, TheHandsTremorIsReadFromTheTrackingModel) {
    const SimWorldLoad load = parseSimWorld(
        R"({"tracking":{"handTremorPosition":0.002,"handTremorRotation":0},)"
        R"("surfaces":[{"name":"floor","type":"plane","center":[0,0,0],"size":[4,3]}]})",
        "hand.json");
    ASSERT_TRUE(load.world) << load.error;
    EXPECT_EQ(load.world->tracking.handTremor, (SimHandTremor{0.002f, 0.0f}));
}

TEST(SimWorldFile, AProfileGivesTheNoiseAndTheFieldsBesideItOverrideIt) {
    const SimWorldLoad load = parseSimWorld(
        R"({"tracking":{"positionNoise":0.003,"profile":"camera-phone","seed":9,)"
        R"("headingDrift":0.01,"planeDetectionDelay":2},)"
        R"("surfaces":[{"name":"floor","type":"plane","center":[0,0,0],"size":[4,3]}]})",
        "phone.json");
    ASSERT_TRUE(load.world) << load.error;
    EXPECT_EQ(load.world->trackingProfile, "camera-phone");
    SimTrackingParameters expected = *trackingProfile("camera-phone");
    expected.seed = 9;
    expected.positionNoise = 0.003f; // written before the profile, and still over it
    expected.headingDrift = 0.01f;
    expected.planeDetectionDelay = 2.0;
    EXPECT_EQ(load.world->tracking, expected);

    const SimWorldLoad plain = parseSimWorld(
        R"({"tracking":{"positionDrift":0.05,"scaleError":0.1,"planeGrowthTime":0.5},)"
        R"("surfaces":[{"name":"floor","type":"plane","center":[0,0,0],"size":[4,3]}]})",
        "plain.json");
    ASSERT_TRUE(plain.world) << plain.error;
    EXPECT_FALSE(plain.world->trackingProfile);
    EXPECT_EQ(plain.world->tracking.positionDrift, 0.05f);
    EXPECT_EQ(plain.world->tracking.scaleError, 0.1f);
    EXPECT_EQ(plain.world->tracking.planeGrowthTime, 0.5);
}

TEST(SimWorldFile, AMinimalWorldTakesTheDefaults) {
    const SimWorldLoad load = parseSimWorld(
        R"({"surfaces":[{"name":"floor","type":"plane","center":[0,0,0],"size":[4,3]}]})",
        "tiny.json");
    ASSERT_TRUE(load.world) << load.error;
    const SimWorld& world = *load.world;
    EXPECT_EQ(world.name, "tiny.json");
    EXPECT_EQ(world.tracking, SimTrackingParameters{});
    EXPECT_EQ(world.camera.verticalFieldOfViewDegrees, 63.0f);
    ASSERT_EQ(world.keyframes.size(), 1u);
    EXPECT_FALSE(world.loop);
    ASSERT_EQ(world.surfaces.size(), 1u);
    EXPECT_EQ(world.surfaces[0].texture, SimTexture::paint);
    EXPECT_EQ(world.surfaces[0].normal, (SCNVector3{0, 1, 0}));
    EXPECT_EQ(world.surfaces[0].width(), 4.0f);
    EXPECT_EQ(world.surfaces[0].height(), 3.0f);
}

struct BadWorld {
    const char* text;
    const char* expected; // part of the message, after the file's name
};

class SimWorldFileErrors : public ::testing::TestWithParam<BadWorld> {};

TEST_P(SimWorldFileErrors, NameTheFileAndTheField) {
    const SimWorldLoad load = parseSimWorld(GetParam().text, "worlds/bad.json");
    EXPECT_FALSE(load.world);
    EXPECT_EQ(load.error.rfind("worlds/bad.json: ", 0), 0u) << load.error;
    EXPECT_NE(load.error.find(GetParam().expected), std::string::npos) << load.error;
}

#define FLOOR R"({"name":"floor","type":"plane","center":[0,0,0],"size":[4,4]})"
#define STILL R"({"time":0,"position":[0,1.5,1],"lookAt":[0,0,0]})"

INSTANTIATE_TEST_SUITE_P(
    Cases, SimWorldFileErrors,
    ::testing::Values(
        BadWorld{"", "not valid JSON"},
        BadWorld{R"({"surfaces":[)" FLOOR, "not valid JSON (it ends too soon)"},
        BadWorld{"[]", "expected an object"}, BadWorld{"{}", "surfaces"},
        BadWorld{"{\"surfaces\":[" FLOOR "],\n\"surfaces\":[" FLOOR "]}",
                 "surfaces: given twice, on line 1 and on line 2"},
        BadWorld{R"({"surfaces":[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]})",
                 "nested more than 16 deep at line 1, column 28"},
        // Found by fuzzing: above 0 in a double, but no extent at all in the float it is kept in.
        BadWorld{
            R"({"surfaces":[{"name":"leg","type":"box","center":[0,0,0],"size":[5e-124,1,1]}]})",
            "surfaces[0] (\"leg\").size[0]: a size must be at least 0.000001 m"},
        BadWorld{R"({"tracking":{"seed":1e30},"surfaces":[)" FLOOR "]}",
                 "tracking.seed: expected a whole number from 0 to 18446744073709551615, found "
                 "1e+30"},
        BadWorld{R"({"surfaces":[{"name":"floor","type":"plane","center":[1e400,0,0]}]})",
                 "surfaces[0].center[0]: a number too large to hold at line 1, column 55"},
        BadWorld{R"({"surfaces":[]})", "surfaces: expected at least one surface"},
        BadWorld{R"({"surfaces":[)" FLOOR R"(], "colour":"red"})", "colour: unknown field"},
        BadWorld{R"({"surfaces":[{"name":"rug","type":"plane","center":[0,0,0],"size":[2,-1]}]})",
                 "surfaces[0] (\"rug\").size[1]"},
        BadWorld{R"({"surfaces":[{"name":"rug","type":"plane","center":[0,0,0],"size":[2,0]}]})",
                 "surfaces[0] (\"rug\").size[1]: a size must be greater than 0"},
        BadWorld{R"({"surfaces":[{"name":"rug","type":"box","center":[0,0,0],"size":[2,1]}]})",
                 "surfaces[0] (\"rug\").size: expected a list of 3 sizes"},
        BadWorld{R"({"surfaces":[{"name":"rug","type":"cone","center":[0,0,0],"size":[2,1]}]})",
                 "surfaces[0] (\"rug\").type"},
        BadWorld{R"({"surfaces":[{"name":"","type":"plane","center":[0,0,0],"size":[2,1]}]})",
                 "surfaces[0].name: must not be empty"},
        BadWorld{R"({"surfaces":[{"name":"rug","type":"plane","center":[0,0],"size":[2,1]}]})",
                 "surfaces[0] (\"rug\").center"},
        BadWorld{R"({"surfaces":[{"name":"rug","type":"plane","center":[0,0,1e6],"size":[2,1]}]})",
                 "surfaces[0] (\"rug\").center[2]"},
        BadWorld{R"({"surfaces":[{"name":"rug","type":"plane","center":[0,0,0],"size":[2,1],
                    "texture":"marble"}]})",
                 "surfaces[0] (\"rug\").texture"},
        BadWorld{R"({"surfaces":[{"name":"rug","type":"plane","center":[0,0,0],"size":[2,1],
                    "color":"#12345g"}]})",
                 "surfaces[0] (\"rug\").color"},
        BadWorld{R"({"surfaces":[{"name":"rug","type":"plane","center":[0,0,0],"size":[2,1],
                    "facing":"sideways"}]})",
                 "surfaces[0] (\"rug\").facing"},
        BadWorld{R"({"surfaces":[{"name":"t","type":"box","center":[0,0,0],"size":[1,1,1],
                    "facing":"up"}]})",
                 "surfaces[0] (\"t\").facing: unknown field"},
        BadWorld{R"({"surfaces":[)" FLOOR "," FLOOR "]}", "surfaces[1] (\"floor\").name"},
        BadWorld{R"({"surfaces":[{"name":"t.top","type":"plane","center":[0,0,0],"size":[1,1]},
                    {"name":"t","type":"box","center":[0,0,0],"size":[1,1,1]}]})",
                 "\"t.top\" is used twice"},
        BadWorld{R"({"camera":{"verticalFieldOfView":200},"surfaces":[)" FLOOR "]}",
                 "camera.verticalFieldOfView"},
        BadWorld{R"({"camera":{"screen":[0,812]},"surfaces":[)" FLOOR "]}", "camera.screen[0]"},
        BadWorld{R"({"tracking":{"featurePoints":-5},"surfaces":[)" FLOOR "]}",
                 "tracking.featurePoints"},
        BadWorld{R"({"tracking":{"handTremorPosition":0.2},"surfaces":[)" FLOOR "]}",
                 "tracking.handTremorPosition"},
        BadWorld{R"({"tracking":{"seed":-1},"surfaces":[)" FLOOR "]}", "tracking.seed"},
        BadWorld{R"({"tracking":{"featureNoise":"small"},"surfaces":[)" FLOOR "]}",
                 "tracking.featureNoise"},
        BadWorld{R"({"tracking":{"planeCoverageCells":2},"surfaces":[)" FLOOR "]}",
                 "tracking.planeCoverageCells: unknown field"},
        BadWorld{R"({"tracking":{"profile":"phone"},"surfaces":[)" FLOOR "]}",
                 "tracking.profile: expected ideal, depth-phone, camera-phone or living-room, "
                 "found \"phone\""},
        BadWorld{R"({"tracking":{"profile":7},"surfaces":[)" FLOOR "]}", "tracking.profile"},
        BadWorld{R"({"tracking":{"scaleError":0.9},"surfaces":[)" FLOOR "]}",
                 "tracking.scaleError"},
        BadWorld{R"({"tracking":{"planeGrowthTime":-1},"surfaces":[)" FLOOR "]}",
                 "tracking.planeGrowthTime"},
        BadWorld{R"({"motion":{"keyframes":[]},"surfaces":[)" FLOOR "]}",
                 "motion.keyframes: expected at least one keyframe"},
        BadWorld{R"({"motion":{"keyframes":[)" STILL "," STILL R"(]},"surfaces":[)" FLOOR "]}",
                 "motion.keyframes[1].time: must be later"},
        BadWorld{R"({"motion":{"keyframes":[{"time":0,"position":[0,1,1],"lookAt":[0,0,0],
                    "yaw":10}]},"surfaces":[)" FLOOR "]}",
                 "motion.keyframes[0]: give either lookAt or yaw"},
        BadWorld{R"({"motion":{"keyframes":[{"time":0,"position":[0,1,1]}]},"surfaces":[)" FLOOR
                 "]}",
                 "motion.keyframes[0]: give either lookAt or yaw"},
        BadWorld{R"({"motion":{"keyframes":[{"time":0,"position":[0,1,1],"lookAt":[0,1,1]}]},
                    "surfaces":[)" FLOOR "]}",
                 "motion.keyframes[0].lookAt: must differ from the position"},
        BadWorld{R"({"motion":{"keyframes":[{"time":0,"position":[0,1,1],"pitch":95}]},
                    "surfaces":[)" FLOOR "]}",
                 "motion.keyframes[0].pitch"},
        BadWorld{R"({"motion":{"loop":"yes","keyframes":[)" STILL R"(]},"surfaces":[)" FLOOR "]}",
                 "motion.loop"}));

// A room written by hand gets the line of the field at fault, not only its path.
TEST(SimWorldFile, FieldErrorsNameTheirLine) {
    const std::string head = "{\n  \"surfaces\": [\n    " FLOOR ",\n";
    struct Case {
        std::string tail;
        std::string says;
    };
    const Case cases[] = {
        {R"(    {"name": "rug", "type": "plane", "center": [0, 0, 0],)"
         "\n"
         R"(     "size": [2, 0]})"
         "\n  ]\n}",
         "w.json: line 5: surfaces[1] (\"rug\").size[1]: a size must be greater than 0"},
        {R"(    {"name": "rug", "type": "plane", "center": [0, 0, 0], "size": [2, 1],)"
         "\n\n"
         R"(     "texture": "velvet"}  ]})",
         "w.json: line 6: surfaces[1] (\"rug\").texture: expected wood"},
        {"    " FLOOR "\n  ],\n  \"colour\": 1\n}", "w.json: line 4: surfaces[1] (\"floor\").name"},
        {R"(    {"name": "rug", "type": "plane", "center": [0, 0, 0], "size": [2, 1]})"
         "\n  ],\n  \"tracking\": {\"seed\": -1}\n}",
         "w.json: line 6: tracking.seed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        const SimWorldLoad load = parseSimWorld(head + c.tail, "w.json");
        EXPECT_FALSE(load.world);
        EXPECT_EQ(load.error.rfind(c.says, 0), 0u) << load.error;
    }
}

TEST(SimWorldFile, WholeNumbersMayBeWrittenWithAPoint) {
    const SimWorldLoad load =
        parseSimWorld(R"({"tracking":{"featurePoints":500.0},"surfaces":[)" FLOOR "]}", "w.json");
    ASSERT_TRUE(load.world) << load.error;
    EXPECT_EQ(load.world->tracking.featurePoints, 500);
}

TEST(SimWorldFile, HostileFilesAreRefusedBeforeTheyAreReadAndNeverEchoed) {
    const auto path = std::filesystem::temp_directory_path() / "vantri-huge-world.json";
    std::filesystem::remove(path);
    { std::ofstream(path) << "["; }
    // Sparse: as large as a hostile file without taking the disk.
    std::filesystem::resize_file(path, 200 * 1024 * 1024);
    const SimWorldLoad huge = loadSimWorld(path);
    std::filesystem::remove(path);
    EXPECT_EQ(huge.error,
              path.string() + ": is 200 MB, larger than the 8 MB limit for a world file");

    const std::string longName(64 * 1024, 'x');
    const SimWorldLoad echo = parseSimWorld(
        R"({"surfaces":[{"name":"floor","type":"plane","center":[0,0,0],"size":[1,1],)"
        R"("texture":")" +
            longName + R"("}]})",
        "w.json");
    EXPECT_FALSE(echo.world);
    EXPECT_NE(echo.error.find("texture: expected wood, fabric, paper, paint or none, found \"xxx"),
              std::string::npos);
    EXPECT_LT(echo.error.size(), 200u);
}

TEST(SimWorldFile, AMissingFileNamesItsPath) {
    const auto path = std::filesystem::temp_directory_path() / "vantri-no-such-world.json";
    const SimWorldLoad load = loadSimWorld(path);
    EXPECT_FALSE(load.world);
    EXPECT_EQ(load.error, path.string() + ": cannot be read: No such file or directory");
}

} // namespace
} // namespace vantri

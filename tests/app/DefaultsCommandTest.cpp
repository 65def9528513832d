// The `vantri defaults` tool as a user runs it: the real executable against a scratch home.
#include "tests/support/RunCommand.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <sys/wait.h>

namespace vantri {
namespace {

using test::CommandRun;

CommandRun vantri(const std::filesystem::path& home, const std::string& args) {
    return test::runCommand(std::string(VANTRI_EXECUTABLE) + " --home '" + home.string() + "' " +
                            args);
}

TEST(DefaultsCommand, WriteReadDeleteRoundTripWithTypes) {
    test::ScratchFolder home;
    const auto& h = home.path();
    EXPECT_EQ(vantri(h, "defaults write com.ruler.defaultUnit inch").status, 0);
    EXPECT_EQ(vantri(h, "defaults write com.ruler.displayFocus --bool NO").status, 0);
    EXPECT_EQ(vantri(h, "defaults write numberOfRuns --int 12").status, 0);

    EXPECT_EQ(vantri(h, "defaults read com.ruler.defaultUnit").out, "inch\n");
    EXPECT_EQ(vantri(h, "defaults read com.ruler.displayFocus").out, "false\n");
    EXPECT_EQ(vantri(h, "defaults read numberOfRuns").out, "12\n");

    // The values land in the user's settings file with their kinds.
    std::ifstream in(h / ".config" / "vantri" / "defaults.json");
    const auto stored = nlohmann::json::parse(in);
    EXPECT_EQ(stored, nlohmann::json::parse(
                          R"({"com.ruler.defaultUnit": "inch", "com.ruler.displayFocus": false,
                              "numberOfRuns": 12})"));
    EXPECT_EQ(nlohmann::json::parse(vantri(h, "defaults read").out), stored);

    EXPECT_EQ(vantri(h, "defaults delete numberOfRuns").status, 0);
    const CommandRun missing = vantri(h, "defaults read numberOfRuns");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("no value is stored under \"numberOfRuns\""), std::string::npos);
}

TEST(DefaultsCommand, BadInputIsRefusedWithAReasonAndStoresNothing) {
    test::ScratchFolder home;
    const auto& h = home.path();
    struct Case {
        const char* args;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"defaults write com.ruler.displayFocus --bool maybe", 2, "--bool takes true, false"},
        {"defaults write numberOfRuns --int 12abc", 2, "--int takes a whole number"},
        {"defaults write numberOfRuns --int 99999999999999999999", 2, "--int takes a whole number"},
        {"defaults write numberOfRuns --int --bool 1", 108, "excludes"},
        {"defaults write onlyakey", 106, "value is required"},
        {"defaults delete nothing-here", 1, "no value is stored"},
        {"defaults frobnicate", 106, "A subcommand is required"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const CommandRun run = vantri(h, c.args);
        EXPECT_EQ(run.status, c.status) << run.out;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
    }
    EXPECT_FALSE(std::filesystem::exists(h / ".config" / "vantri" / "defaults.json"));
}

TEST(DefaultsCommand, AFailedSaveIsReportedNotSwallowed) {
    test::ScratchFolder home;
    // A file where the settings folder should be makes every save fail.
    std::ofstream(home.path() / ".config") << "in the way";
    const CommandRun run = vantri(home.path(), "defaults write com.ruler.defaultUnit meter");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("could not save"), std::string::npos) << run.out;
    // Said once, not at every retry.
    EXPECT_EQ(run.out.find("Not a directory"), run.out.rfind("Not a directory")) << run.out;
}

// A hostile settings file cannot stop the tool: it is refused in one short line that names the
// file and the limit, set aside, and the command runs on defaults with exit status 2.
TEST(DefaultsCommand, AHostileFileIsSetAsideInOneLineAndTheToolCarriesOn) {
    const std::string deep =
        "{\"numberOfRuns\": " + std::string(70'000, '[') + std::string(70'000, ']') + "}";
    struct Case {
        std::string text;
        std::string says;
    };
    const Case cases[] = {
        {deep, "nested more than 32 deep at line 1, column 49"},
        {std::string(64 * 1024, '['), "nested more than 32 deep at line 1, column 33"},
        {"{\"a\": 1,\n\"a\": 2}", "a: given twice, on line 1 and on line 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        test::ScratchFolder home;
        const auto file = home.path() / ".config" / "vantri" / "defaults.json";
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << c.text;
        const CommandRun read = vantri(home.path(), "defaults read");
        EXPECT_EQ(read.status, 2);
        EXPECT_EQ(read.out.find("vantri defaults: " + file.string() + ": " + c.says), 0u)
            << read.out;
        EXPECT_EQ(std::count(read.out.begin(), read.out.end(), '\n'), 2) << read.out; // and {}
        EXPECT_LT(read.out.size(), 400u);

        const CommandRun again = vantri(home.path(), "defaults write numberOfRuns --int 2");
        EXPECT_EQ(again.status, 0) << again.out;
        EXPECT_EQ(vantri(home.path(), "defaults read numberOfRuns").out, "2\n");
    }
}

// Printing grows with the values, never with their depth.
TEST(DefaultsCommand, ReadPrintsOneKeyToALineWithoutIndentingByDepth) {
    test::ScratchFolder home;
    const auto file = home.path() / ".config" / "vantri" / "defaults.json";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file)
        << R"({"b": [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1, 2]]]]]]]]]]]]]]]]]]]]]]]]]]]]]], "a": "x"})";
    const CommandRun read = vantri(home.path(), "defaults read");
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.out, "{\n  \"a\": \"x\",\n  \"b\": "
                        "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1,2]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]\n}\n");
}

} // namespace
} // namespace vantri

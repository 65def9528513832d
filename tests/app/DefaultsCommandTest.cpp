// The `vantri defaults` tool as a user runs it: the real executable against a scratch home.
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <fstream>
#include <sys/wait.h>

namespace vantri {
namespace {

struct CommandRun {
    int status;
    std::string out;
};

CommandRun vantri(const std::filesystem::path& home, const std::string& args) {
    const std::string command =
        std::string(VANTRI_EXECUTABLE) + " --home '" + home.string() + "' " + args + " 2>&1";
    CommandRun run{-1, {}};
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    std::array<char, 4096> buffer{};
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
        run.out.append(buffer.data(), n);
    }
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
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
}

} // namespace
} // namespace vantri

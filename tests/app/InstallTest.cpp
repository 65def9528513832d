// The app as a user installs it: `cmake --install` into a fresh prefix, then the installed program
// run from another folder with nothing in its environment saying where its resources are.
#include "tests/support/RunCommand.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace vantri {
namespace {

namespace fs = std::filesystem;
using test::CommandRun;

std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// Every file under `folder`, as paths relative to it.
std::set<std::string> filesUnder(const fs::path& folder) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_directory()) {
            files.insert(fs::relative(entry.path(), folder).string());
        }
    }
    return files;
}

// The keys of a desktop entry's [Desktop Entry] group.
std::map<std::string, std::string> desktopEntry(const fs::path& file) {
    std::map<std::string, std::string> keys;
    std::ifstream in(file);
    bool inGroup = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.front() == '[') {
            inGroup = line == "[Desktop Entry]";
        } else if (const auto equals = line.find('='); inGroup && equals != std::string::npos) {
            keys[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return keys;
}

class InstalledApp : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(elsewhere());
        fs::create_directories(home());
        const CommandRun install =
            test::runCommand(quoted(CMAKE_COMMAND) + " --install " + quoted(VANTRI_BUILD_DIR) +
                             " --prefix " + quoted(prefix()));
        ASSERT_EQ(install.status, 0) << install.out;
    }

    fs::path prefix() const { return scratch_.path() / "prefix"; }
    fs::path elsewhere() const { return scratch_.path() / "elsewhere"; }
    fs::path home() const { return scratch_.path() / "home"; }
    fs::path resources() const { return prefix() / "share" / "vantri"; }

    // The installed program, started from another folder, with VANTRI_RESOURCES unset unless
    // `resources` names a folder.
    CommandRun vantri(const std::string& args, const std::string& resources = "") const {
        const std::string environment =
            resources.empty() ? "env -u VANTRI_RESOURCES" : "env VANTRI_RESOURCES=" + resources;
        return test::runCommand("cd " + quoted(elsewhere()) + " && " + environment + " " +
                                quoted(prefix() / "bin" / "vantri") + " --home " + quoted(home()) +
                                " " + args);
    }

    test::ScratchFolder scratch_;
};

TEST_F(InstalledApp, PutsTheProgramResourcesMenuEntryAndIconsInPlaceAndNothingElse) {
    std::set<std::string> expected = {
        "bin/vantri",
        "share/applications/vantri.desktop",
        "share/icons/hicolor/scalable/apps/vantri.svg",
        "share/icons/hicolor/256x256/apps/vantri.png",
    };
    for (const std::string& file : filesUnder(VANTRI_RESOURCE_DIR)) {
        expected.insert("share/vantri/" + file);
        EXPECT_EQ(fs::file_size(resources() / file),
                  fs::file_size(fs::path(VANTRI_RESOURCE_DIR) / file))
            << file;
    }
    // No tests, benchmarks, libraries or build tools.
    EXPECT_EQ(filesUnder(prefix()), expected);
    EXPECT_NE(fs::status(prefix() / "bin" / "vantri").permissions() & fs::perms::owner_exec,
              fs::perms::none);

    // A PNG whose header says 256 x 256.
    std::array<unsigned char, 24> header{};
    std::ifstream png(prefix() / "share/icons/hicolor/256x256/apps/vantri.png", std::ios::binary);
    png.read(reinterpret_cast<char*>(header.data()), header.size());
    ASSERT_TRUE(png.good());
    const auto bigEndian = [&](std::size_t at) {
        return std::uint32_t{header[at]} << 24 | std::uint32_t{header[at + 1]} << 16 |
               std::uint32_t{header[at + 2]} << 8 | std::uint32_t{header[at + 3]};
    };
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(header.data()) + 1, 3), "PNG");
    EXPECT_EQ(bigEndian(16), 256u);
    EXPECT_EQ(bigEndian(20), 256u);
}

// Valid for desktops, and what it names is what was installed.
TEST_F(InstalledApp, MenuEntryValidatesAndNamesTheInstalledProgramAndIcon) {
    const fs::path entry = prefix() / "share/applications/vantri.desktop";
    const CommandRun validate = test::runCommand("desktop-file-validate " + quoted(entry));
    EXPECT_EQ(validate.status, 0) << validate.out;
    EXPECT_EQ(validate.out, "") << "warnings and hints count too";

    const auto keys = desktopEntry(entry);
    EXPECT_EQ(keys.at("Type"), "Application");
    EXPECT_EQ(keys.at("Name"), "Vantri");
    EXPECT_EQ(keys.at("Exec"), "vantri");
    EXPECT_EQ(keys.at("Icon"), "vantri");
    EXPECT_EQ(keys.at("Terminal"), "false");
    EXPECT_EQ(keys.at("Categories"), "Utility;");
    EXPECT_FALSE(keys.at("Comment").empty());
    EXPECT_TRUE(fs::is_regular_file(prefix() / "bin" / keys.at("Exec")));
    EXPECT_TRUE(fs::is_regular_file(prefix() / "share/icons/hicolor/scalable/apps" /
                                    (keys.at("Icon") + ".svg")));
}

TEST_F(InstalledApp, RunsFromAnotherFolderOnTheResourcesInstalledBesideIt) {
    const CommandRun version = vantri("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("vantri ") + VANTRI_VERSION + "\n");

    // A room only the installed resources hold: a run that fell back to the build's resources
    // (or the working folder) could not find it.
    fs::copy_file(resources() / "worlds/living-room.json",
                  resources() / "worlds/installed-only.json");
    const fs::path script = scratch_.path() / "scripts" / "start.json";
    fs::create_directories(script.parent_path());
    std::ofstream(script) << R"({
      "world": "installed-only.json",
      "steps": [
        {"wait": 1.0},
        {"expect": {"mode": "length", "label": "Tap + to start measuring", "placeEnabled": true}},
        {"snapshot": "start.png"}
      ]
    })";
    const fs::path out = scratch_.path() / "out";
    const CommandRun run =
        vantri("run --headless --script " + quoted(script) + " --out " + quoted(out));
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("1 of 1 checks held"), std::string::npos) << run.out;
    EXPECT_TRUE(fs::is_regular_file(out / "start.png"));
    EXPECT_TRUE(fs::is_regular_file(out / "transcript.jsonl"));
}

// A folder named on purpose is not swapped for the installed one: the run stops before anything
// and says which folder is wrong.
TEST_F(InstalledApp, AResourcesFolderNamedButMissingStopsTheRunAndIsNamed) {
    const fs::path missing = scratch_.path() / "no-such-resources";
    const fs::path out = scratch_.path() / "out";
    const CommandRun run =
        vantri("run --headless --script " + quoted(resources() / "scripts/demo.json") + " --out " +
                   quoted(out),
               quoted(missing));
    EXPECT_EQ(run.status, 2) << run.out;
    EXPECT_EQ(run.out, "vantri run: cannot find the app's resources: VANTRI_RESOURCES names " +
                           missing.string() + ", which is not a folder\n");
    EXPECT_FALSE(fs::exists(out));
}

} // namespace
} // namespace vantri

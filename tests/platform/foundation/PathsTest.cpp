/*
 * Tests how the app's folders follow the home. Observers of a home override run once the state and
 * config folders already point into the new home. The Pictures folder comes from an absolute
 * XDG_PICTURES_DIR, then a quoted entry in user-dirs.dirs, then Pictures under the home, with
 * Vantri appended. Each case runs in a child process through runInChild, which hands back the
 * string its function returns, so environment changes, the override and observers stay out of the
 * test process.
 */
#include "platform/foundation/Paths.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace vantri {
namespace {

// Observers stay for the life of the process, so the case runs in a child of its own.
TEST(Paths, HomeOverrideObserversRunOnceTheFoldersHaveMoved) {
    test::ScratchFolder home;
    const std::string seen = test::runInChild([&home] {
        std::string log;
        addHomeOverrideObserver([&log] { log += "first " + stateFolder().string() + "\n"; });
        addHomeOverrideObserver([&log] { log += "second " + configFolder().string() + "\n"; });
        // Both observers run in the order they were added, and each already sees its folder under
        // the new home.
        setHomeOverride(home.path());
        return log;
    });
    EXPECT_EQ(seen, "first " + (home.path() / ".local/state/vantri").string() + "\nsecond " +
                        (home.path() / ".config/vantri").string() + "\n");
}

// The Pictures folder as desktops find it. Each case runs in a child, with its own environment.
TEST(Paths, ThePicturesFolderFollowsTheEnvironmentThenUserDirsThenHome) {
    struct Case {
        const char* name;
        std::optional<std::string> picturesVariable; // XDG_PICTURES_DIR
        std::optional<std::string> userDirs;         // the user-dirs.dirs file's text
        std::string expected;                        // under the home; absolute when it starts '/'
    };
    // The variable wins over the file, and a relative variable is ignored. A file entry counts
    // only when quoted and starting with $HOME or /, and "$HOME" alone gives the home itself.
    // Escaped quotes are unescaped, and of two entries the later wins. Comments, unclosed quotes
    // and longer names are skipped.
    const std::vector<Case> cases{
        {"nothing set", std::nullopt, std::nullopt, "Pictures/Vantri"},
        {"the variable", "/srv/pics", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/srv/pics/Vantri"},
        {"a relative variable is ignored", "pics", std::nullopt, "Pictures/Vantri"},
        {"a German desktop", std::nullopt,
         "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
         "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
         "Bilder/Vantri"},
        {"an absolute entry", std::nullopt, "XDG_PICTURES_DIR=\"/data/Fotos\"\n",
         "/data/Fotos/Vantri"},
        {"escaped quote and spaces", std::nullopt, "  XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\"\"\n",
         "My \"Pics\"/Vantri"},
        {"the folder turned off", std::nullopt, "XDG_PICTURES_DIR=\"$HOME\"\n", "Vantri"},
        {"a commented line", std::nullopt, "#XDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
         "Pictures/Vantri"},
        {"unquoted or relative entries", std::nullopt,
         "XDG_PICTURES_DIR=$HOME/Bilder\nXDG_PICTURES_DIR=\"Bilder\"\n", "Pictures/Vantri"},
        {"a longer name is another entry", std::nullopt, "XDG_PICTURES_DIRS=\"$HOME/Other\"\n",
         "Pictures/Vantri"},
        {"the last entry wins", std::nullopt,
         "XDG_PICTURES_DIR=\"$HOME/A\"\nXDG_PICTURES_DIR=\"$HOME/B\"\n", "B/Vantri"},
        {"an unclosed quote", std::nullopt, "XDG_PICTURES_DIR=\"$HOME/Bilder\n", "Pictures/Vantri"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets fresh home and config folders. The file is written only when the case
        // gives text, so its absence is tested too.
        test::ScratchFolder home;
        test::ScratchFolder config;
        if (c.userDirs) {
            std::ofstream(config.path() / "user-dirs.dirs") << *c.userDirs;
        }
        // setenv and unsetenv change only the child's environment. XDG_PICTURES_DIR is unset when
        // the case gives none, so an inherited value cannot leak in.
        const std::string found = test::runInChild([&] {
            ::setenv("HOME", home.path().c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
            if (c.picturesVariable) {
                ::setenv("XDG_PICTURES_DIR", c.picturesVariable->c_str(), 1);
            } else {
                ::unsetenv("XDG_PICTURES_DIR");
            }
            return picturesFolder().string();
        });
        // Relative expectations are joined to the case's home, the folder HOME points at.
        const std::string expected =
            c.expected.starts_with('/') ? c.expected : (home.path() / c.expected).string();
        EXPECT_EQ(found, expected);
    }
}

// Under --home the environment is left aside, but the home's own user-dirs.dirs still counts.
TEST(Paths, UnderAHomeOverrideThePicturesFolderIsTheHomesOwn) {
    test::ScratchFolder home;
    // Each call forks a new child, so the second run sees the file written between the two runs.
    const auto run = [&] {
        return test::runInChild([&] {
            ::setenv("XDG_PICTURES_DIR", "/srv/pics", 1);
            setHomeOverride(home.path());
            return picturesFolder().string();
        });
    };
    // The absolute XDG_PICTURES_DIR is ignored, giving Pictures under the override home.
    EXPECT_EQ(run(), (home.path() / "Pictures/Vantri").string());
    std::filesystem::create_directories(home.path() / ".config");
    // Written under the override home's .config, where the second run finds it.
    std::ofstream(home.path() / ".config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    EXPECT_EQ(run(), (home.path() / "Bilder/Vantri").string());
}

} // namespace
} // namespace vantri

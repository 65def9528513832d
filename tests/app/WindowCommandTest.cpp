// `vantri` and `vantri run` without --headless, where the window cannot open or is asked for
// wrongly: each says so in one line, with status 2, and touches nothing.
#include "tests/support/RunCommand.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vantri {
namespace {

TEST(WindowCommand, BadOptionsAndNoDisplayAreRefusedWithStatusTwo) {
    test::ScratchFolder scratch;
    struct Case {
        const char* args;
        const char* message;
    };
    const Case cases[] = {
        {"", "vantri: no display"},
        {"run", "vantri: no display"},
        {"--world kitchen", "vantri: no display"}, // a built-in room by its name is found
        {"run --screen 12x", "--screen \"12x\" is not a size"},
        {"--screen 100x800", "each side must be from 200 to 4096 points"},
        {"run --world no-such-room",
         "no built-in room or world file called \"no-such-room\"; the rooms are garden-deck, hall, "
         "kitchen, living-room and office"},
        {"--world ./missing.json", "missing.json: cannot be read"},
        {"--replay missing.session", "missing.session"},
        {"--profile shaky", "there is no tracking profile \"shaky\""},
        {"run --script demo.json", "add --headless"},
        {"run --headless --report-frames --script s.json --out o", "are for the window"},
    };
    for (const Case& c : cases) {
        const auto home = scratch.path() / "home";
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        const auto run = test::runCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " +
                                          std::string(VANTRI_EXECUTABLE) + " --home '" +
                                          home.string() + "' " + c.args);
        EXPECT_EQ(run.status, 2) << c.args << ": " << run.out;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << c.args << ": " << run.out;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
            EXPECT_TRUE(entry.is_directory()) << c.args << ": " << entry.path() << " was written";
        }
    }
    // Without a display the one line says how to run without a window.
    const auto run = test::runCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " +
                                      std::string(VANTRI_EXECUTABLE) + " --home '" +
                                      scratch.path().string() + "'");
    EXPECT_NE(run.out.find("vantri run --headless --script"), std::string::npos) << run.out;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
}

} // namespace
} // namespace vantri

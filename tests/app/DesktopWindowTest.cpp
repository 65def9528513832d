// The app in its desktop window as a person uses it, on a virtual display (Xvfb, started by the
// test through xvfb-run): the real executable, driven with xdotool's clicks and keys, its window
// photographed with ImageMagick's import and compared with the headless picture of the same room
// from the same place. Skipped, saying why, where those tools are missing.
#include "platform/ui/UIImage.h"
#include "tests/support/RunCommand.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Transcript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vantri {
namespace {

using test::readFile;
bool haveTools() {
    return test::runCommand("command -v xvfb-run && command -v xdotool && command -v import")
               .status == 0;
}

// The picture as a coarse grid of mean colours over the screen in points, so that pictures of
// different pixel sizes, and of scattered feature points that differ frame by frame, compare.
std::vector<double> blocks(const UIImage& image, int columns, int rows) {
    std::vector<double> out;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const int x0 = image.pixelWidth() * c / columns,
                      x1 = image.pixelWidth() * (c + 1) / columns;
            const int y0 = image.pixelHeight() * r / rows,
                      y1 = image.pixelHeight() * (r + 1) / rows;
            double sum[3] = {0, 0, 0};
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    const auto p = *image.pixelAt(x, y);
                    for (int k = 0; k < 3; ++k) {
                        sum[k] += p[k];
                    }
                }
            }
            for (double s : sum) {
                out.push_back(s / ((x1 - x0) * (y1 - y0)));
            }
        }
    }
    return out;
}

// Mean absolute difference of two pictures' blocks, 0 to 255, over rows [rowFrom, rowTo) and
// columns [columnFrom, columnTo) of a 15 x 32 grid.
double difference(const UIImage& a, const UIImage& b, int rowFrom = 0, int rowTo = 32,
                  int columnFrom = 0, int columnTo = 15) {
    const auto ba = blocks(a, 15, 32), bb = blocks(b, 15, 32);
    double sum = 0.0;
    int n = 0;
    for (int r = rowFrom; r < rowTo; ++r) {
        for (int i = columnFrom * 3; i < columnTo * 3; ++i) {
            const std::size_t at = static_cast<std::size_t>(r) * 45 + i;
            sum += std::fabs(ba[at] - bb[at]);
            ++n;
        }
    }
    return sum / n;
}

// The window's walk-through: the key panel at the start, a click that puts it away, a length
// measured by clicking the place button, walking right with D and clicking again, then the
// menu opened, then the window closed the way a desktop closes it (SIGTERM, as a session's end
// sends). The session is recorded as it goes, and replayed headless afterwards.
// In a sanitizer build the program's own leak check is off: SDL keeps a few blocks per thread
// that touched it (the current GL context, the last error) until SDL_Quit, which the program
// cannot call while its sounds may still play, and SDL is built without frame pointers, so those
// blocks cannot be told apart by where they were made. Every other check stays on.
constexpr const char* kDriver = R"(#!/bin/sh
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$VANTRI" --home "$DIR/home" run --report-frames --record "$DIR/take.session" > "$DIR/stdout.txt" 2> "$DIR/stderr.txt" &
PID=$!
W=$(timeout 30 xdotool search --sync --name '^Vantri' | head -1)
[ -n "$W" ] || { kill $PID; echo "no window" > "$DIR/status.txt"; exit 1; }
sleep 4
import -window "$W" "$DIR/help.png"
xdotool mousemove --window "$W" 187 300 click 1
sleep 2
import -window "$W" "$DIR/start.png"
xdotool mousemove --window "$W" 187 742 click 1
sleep 0.7
xdotool keydown d
sleep 0.8
xdotool keyup d
sleep 0.7
xdotool mousemove --window "$W" 187 742 click 1
sleep 2
import -window "$W" "$DIR/measured.png"
xdotool mousemove --window "$W" 306 742 click 1
sleep 1.5
import -window "$W" "$DIR/menu.png"
kill -TERM $PID
wait $PID
echo $? > "$DIR/status.txt"
)";

TEST(DesktopWindowTest, APersonMeasuresInTheWindowAndClosesIt) {
    if (!haveTools()) {
        GTEST_SKIP() << "needs xvfb-run, xdotool and ImageMagick's import (scripts/deps.txt)";
    }
    test::ScratchFolder scratch;
    const auto dir = scratch.path();
    std::filesystem::create_directories(dir / "home");
    std::ofstream(dir / "driver.sh") << kDriver;
    const auto run = test::runCommand(
        "VANTRI='" + std::string(VANTRI_EXECUTABLE) + "' DIR='" + dir.string() +
        "' xvfb-run -a -s '-screen 0 1280x1024x24' sh '" + (dir / "driver.sh").string() + "'");
    ASSERT_EQ(readFile(dir / "status.txt"), "0\n")
        << run.out << readFile(dir / "stdout.txt") << readFile(dir / "stderr.txt");

    // Closed cleanly: the frame report printed, the settings on disk, the length measured.
    EXPECT_NE(readFile(dir / "stdout.txt").find("whole frame"), std::string::npos);
    const std::string defaults = readFile(dir / "home/.config/vantri/defaults.json");
    EXPECT_NE(defaults.find("\"isDesktopHelpShown\": true"), std::string::npos) << defaults;
    EXPECT_NE(readFile(dir / "home/.local/state/vantri/events.jsonl").find("MeasuredByRuler"),
              std::string::npos)
        << "the clicks did not measure a length";

    const auto help = UIImage::imageWithContentsOfFile(dir / "help.png");
    const auto start = UIImage::imageWithContentsOfFile(dir / "start.png");
    const auto measured = UIImage::imageWithContentsOfFile(dir / "measured.png");
    const auto menu = UIImage::imageWithContentsOfFile(dir / "menu.png");
    ASSERT_TRUE(help && start && measured && menu);
    EXPECT_EQ(start->pixelWidth(), 375);
    EXPECT_EQ(start->pixelHeight(), 812);
    // The key panel covered the middle of the screen, and went with the click.
    EXPECT_GT(difference(*help, *start, 12, 20), 20.0);
    // The result label at the top shows the length now.
    EXPECT_GT(difference(*start, *measured, 0, 5), 8.0);
    // The menu's buttons stand above the menu button, at the bottom right, when it is open: that
    // corner changes well beyond what the hand's tremor does to the same rows on the left.
    const double menuCorner = difference(*measured, *menu, 21, 28, 11, 15);
    const double leftSide = difference(*measured, *menu, 21, 28, 0, 4);
    EXPECT_GT(menuCorner, leftSide + 4.0) << "the left side changed by " << leftSide;

    // The recording holds what was done in the window: played back headless, the app measures
    // the length again.
    const auto replay = test::runCommand(
        std::string(VANTRI_EXECUTABLE) + " --home '" + (dir / "home").string() + "' replay '" +
        (dir / "take.session").string() + "' --out '" + (dir / "replay").string() + "'");
    EXPECT_EQ(replay.status, 0) << replay.out;
    EXPECT_NE(readFile(dir / "replay/transcript.jsonl").find(R"("kind":"length")"),
              std::string::npos)
        << replay.out;

    // The same room from the same place, drawn headless: the window shows what a script sees.
    std::filesystem::create_directories(dir / "home2");
    std::ofstream(dir / "look.json") << R"({"steps": [{"wait": 2}, {"snapshot": "look.png"}]})";
    const auto headless =
        test::runCommand(std::string(VANTRI_EXECUTABLE) + " --home '" + (dir / "home2").string() +
                         "' run --headless --script '" + (dir / "look.json").string() +
                         "' --out '" + (dir / "out").string() + "'");
    ASSERT_EQ(headless.status, 0) << headless.out;
    const auto reference = UIImage::imageWithContentsOfFile(dir / "out/look.png");
    ASSERT_TRUE(reference);
    EXPECT_LT(difference(*start, *reference), 6.0);
    if (HasFailure()) {
        for (const char* name : {"help.png", "start.png", "measured.png", "menu.png"}) {
            std::filesystem::copy_file(dir / name,
                                       std::filesystem::temp_directory_path() /
                                           (std::string("vantri-window-") + name),
                                       std::filesystem::copy_options::overwrite_existing);
        }
        std::filesystem::copy_file(
            dir / "out/look.png", std::filesystem::temp_directory_path() / "vantri-window-look.png",
            std::filesystem::copy_options::overwrite_existing);
    }
}

} // namespace
} // namespace vantri

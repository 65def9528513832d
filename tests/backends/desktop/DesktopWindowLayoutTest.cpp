// Where the phone's screen goes in the desktop window, and back from the mouse to its points.
#include "backends/desktop/DesktopWindowLayout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantri {
namespace {

const CGSize kPhone{375.0, 812.0};

TEST(DesktopWindowLayout, TheWindowShrinksUniformlyToFitTheDisplayAndNeverGrows) {
    struct Case {
        const char* what;
        double zoom;
        int usableWidth, usableHeight;
        int width, height;
        bool shrunk;
    };
    const Case cases[] = {
        {"fits", 1.0, 1920, 1080, 375, 812, false},
        {"zoomed and fits", 2.0, 3840, 2160, 750, 1624, false},
        // 768 - the frame's allowance leaves 720 units for 812 points.
        {"a laptop's short display", 1.0, 1366, 768, 332, 720, true},
        {"zoomed on a display too small", 2.0, 1920, 1080, 476, 1032, true},
        {"a narrow display", 1.0, 300, 2000, 300, 649, true},
        {"display unknown", 1.0, 0, 0, 375, 812, false},
        {"a zoom that is no number", NAN, 1920, 1080, 375, 812, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto size =
            DesktopWindowLayout::windowSize(kPhone, c.zoom, c.usableWidth, c.usableHeight);
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
        EXPECT_EQ(size.shrunk, c.shrunk);
        // Never cropped: the whole window lies within the usable area, frame included.
        if (c.usableWidth > 0) {
            EXPECT_LE(size.width, c.usableWidth);
            EXPECT_LE(size.height + DesktopWindowLayout::kFrameAllowance, c.usableHeight);
        }
        // Uniform: the window keeps the phone's shape within a unit's rounding.
        EXPECT_NEAR(size.width / size.unitsPerPoint, kPhone.width, 1.0 / size.unitsPerPoint);
        EXPECT_NEAR(size.height / size.unitsPerPoint, kPhone.height, 1.0 / size.unitsPerPoint);
    }
}

TEST(DesktopWindowLayout, TheScreenIsCentredWholeAndPointsMapBackFromAnyArea) {
    // A HiDPI drawable twice the window, a window that fits exactly, and one the window manager
    // made wider (bars left and right).
    const auto hidpi = DesktopWindowLayout::place(kPhone, 750, 1624);
    EXPECT_DOUBLE_EQ(hidpi.scale, 2.0);
    EXPECT_DOUBLE_EQ(hidpi.x, 0.0);
    EXPECT_DOUBLE_EQ(hidpi.width, 750.0);
    const auto wide = DesktopWindowLayout::place(kPhone, 575, 812);
    EXPECT_DOUBLE_EQ(wide.scale, 1.0);
    EXPECT_DOUBLE_EQ(wide.x, 100.0);
    EXPECT_DOUBLE_EQ(wide.y, 0.0);
    // The shrunk window's width was rounded down: the width sets the scale, a sliver of bar
    // stays above and below.
    const auto shrunk = DesktopWindowLayout::place(kPhone, 332, 720);
    EXPECT_NEAR(shrunk.scale, 332.0 / 375.0, 1e-12);
    EXPECT_NEAR(shrunk.y, (720 - 812 * shrunk.scale) / 2, 1e-9);

    struct Case {
        DesktopWindowLayout::Placement placement;
        double x, y;
        std::optional<CGPoint> point;
    };
    const Case cases[] = {
        {hidpi, 374, 1484, CGPoint{187, 742}},
        {wide, 100, 0, CGPoint{0, 0}},
        {wide, 287, 742, CGPoint{187, 742}},
        {wide, 99, 400, std::nullopt},  // in the bar beside the screen
        {wide, 475, 400, std::nullopt}, // just past its right edge
        {shrunk, 166, 360, CGPoint{187.5, 406}},
        {DesktopWindowLayout::place(kPhone, 0, 0), 1, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto p = DesktopWindowLayout::pointAt(kPhone, c.placement, c.x, c.y);
        ASSERT_EQ(p.has_value(), c.point.has_value()) << c.x << ", " << c.y;
        if (p) {
            EXPECT_NEAR(p->x, c.point->x, 1e-9);
            EXPECT_NEAR(p->y, c.point->y, 1e-9);
        }
    }
}

TEST(DesktopWindowLayout, ScreenSizesAreReadStrictly) {
    for (const auto& [text, width, height] :
         {std::tuple{"375x812", 375.0, 812.0}, std::tuple{"390X844", 390.0, 844.0},
          std::tuple{"1024\xC3\x97"
                     "1366",
                     1024.0, 1366.0},
          std::tuple{"414.5x896", 414.5, 896.0}}) {
        std::string error;
        const auto size = DesktopWindowLayout::parseScreenSize(text, &error);
        ASSERT_TRUE(size) << text << ": " << error;
        EXPECT_EQ(size->width, width);
        EXPECT_EQ(size->height, height);
    }
    for (const char* text : {"", "375", "375x", "x812", "375x812x2", "375 x 812", "abcxdef",
                             "375x812pt", "nanxnan", "infx812"}) {
        std::string error;
        EXPECT_FALSE(DesktopWindowLayout::parseScreenSize(text, &error)) << text;
        EXPECT_NE(error.find("expected WIDTHxHEIGHT"), std::string::npos) << text << ": " << error;
    }
    for (const char* text : {"100x812", "375x5000", "0x0", "-375x812"}) {
        std::string error;
        EXPECT_FALSE(DesktopWindowLayout::parseScreenSize(text, &error)) << text;
        EXPECT_NE(error.find("from 200 to 4096 points"), std::string::npos) << error;
    }
}

} // namespace
} // namespace vantri

// Which rows of the views' overlay the window sends and draws: every row with anything on it,
// or the screen would lose a control.
#include "backends/desktop/DesktopCompositor.h"

#include <gtest/gtest.h>

namespace vantri {
namespace {

std::shared_ptr<UIImage> overlayWithInkOn(int width, int height, const std::vector<int>& rows,
                                          int column = 3) {
    std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4, 0);
    for (int y : rows) {
        rgba[(std::size_t(y) * width + column) * 4 + 3] = 1; // the faintest shadow counts
    }
    return UIImage::imageWithRGBA(width, height, std::move(rgba));
}

TEST(DesktopCompositor, InkedRowsCoverEveryRowWithAnythingOnIt) {
    using Bands = DesktopCompositor::RowBands;
    struct Case {
        const char* what;
        std::vector<int> rows;
        Bands bands;
    };
    const Case cases[] = {
        {"clear", {}, {}},
        {"one row", {5}, {{5, 6}}},
        {"the first and last rows", {0, 99}, {{0, 1}, {99, 100}}},
        {"fewer than 16 clear rows between join", {10, 26}, {{10, 27}}},
        {"16 clear rows between split", {10, 27}, {{10, 11}, {27, 28}}},
        {"label and buttons", {20, 21, 22, 70, 80}, {{20, 23}, {70, 81}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DesktopCompositor::inkedRows(*overlayWithInkOn(8, 100, c.rows)), c.bands)
            << c.what;
    }
    // Ink in the last column of a row is found too.
    EXPECT_EQ(DesktopCompositor::inkedRows(*overlayWithInkOn(8, 10, {4}, 7)), (Bands{{4, 5}}));
}

} // namespace
} // namespace vantri

/*
 * Loads every screen icon at scale 1, 2 and 3 and checks its size in points and its pixel width.
 * It also checks that the pixels look like a glyph: bright opaque strokes, a dark translucent halo
 * and clear corners. TearDown puts the named-image scale back to 2, so later tests start from that
 * value.
 */
#include "platform/ui/UIImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace vantri {
namespace {

struct NamedIcon {
    const char* name;
    double side; // points: icons are square, the size of the button they sit on
};

constexpr NamedIcon kIcons[] = {
    {"place_length", 80},
    {"place_area", 80},
    {"place_done", 60},
    {"cancel_and_delete", 60},
    {"cancel_back", 60},
    {"menu_area", 50},
    {"menu_length", 50},
    {"menu_save", 50},
    {"torch_on", 50},
    {"torch_off", 50},
    {"more_on", 60},
    {"more_off", 60},
    {"img_indicator_enable", 60},
    {"img_indicator_disable", 60},
};

class ImageResourcesTest : public ::testing::TestWithParam<double> {
protected:
    void TearDown() override { UIImage::setNamedImageScale(2.0); }
};

TEST_P(ImageResourcesTest, EveryScreenImageLoadsAtItsSizeWithVisibleWhiteAndDarkPixels) {
    const double scale = GetParam();
    UIImage::setNamedImageScale(scale);
    for (const auto& icon : kIcons) {
        SCOPED_TRACE(icon.name);
        const auto image = UIImage::imageNamed(icon.name);
        ASSERT_TRUE(image);
        EXPECT_DOUBLE_EQ(image->scale(), scale);
        EXPECT_DOUBLE_EQ(image->width(), icon.side);
        EXPECT_DOUBLE_EQ(image->height(), icon.side);
        // Pixel width is side × scale, rounded; for example, 50 × 3 = 150.
        EXPECT_EQ(image->pixelWidth(), static_cast<int>(std::lround(icon.side * scale)));

        // A glyph: some pixels are solid and bright, the corners stay clear, and a dark halo
        // somewhere keeps it readable over a bright picture.
        std::size_t solid = 0;
        std::size_t halo = 0;
        const auto& rgba = image->rgba();
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            const int a = rgba[i + 3];
            const int brightness = (rgba[i] + rgba[i + 1] + rgba[i + 2]) / 3;
            // A pixel counts as solid if it is opaque and bright, or opaque with red above 200, so
            // a red glyph also counts.
            solid += a > 200 && (brightness > 200 || rgba[i] > 200) ? 1 : 0;
            halo += a > 10 && a < 200 && brightness < 60 ? 1 : 0;
        }
        const std::size_t pixels = rgba.size() / 4;
        // Solid pixels must make up more than 1% and less than half of the image.
        EXPECT_GT(solid, pixels / 100);
        EXPECT_LT(solid, pixels / 2);
        EXPECT_GT(halo, 0u);
        const int last = image->pixelWidth() - 1;
        for (const auto& [x, y] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}}) {
            // Byte 3 is alpha: all four corner pixels must be fully transparent.
            EXPECT_EQ((*image->pixelAt(x, y))[3], 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, ImageResourcesTest, ::testing::Values(1.0, 2.0, 3.0),
                         [](const auto& info) {
                             // Names the instances x1, x2 and x3.
                             return "x" + std::to_string(static_cast<int>(info.param));
                         });

} // namespace
} // namespace vantri

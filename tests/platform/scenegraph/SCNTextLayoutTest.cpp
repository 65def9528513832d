#include "platform/scenegraph/SCNTextLayout.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vantri {
namespace {

TEST(SCNTextLayout, MeasuresWithTheDejaVuFaces) {
    const auto regular = SCNTextFontFile(UIFont::systemFontOfSize(16));
    const auto bold = SCNTextFontFile(UIFont::boldSystemFontOfSize(16));
    ASSERT_TRUE(regular && bold);
    EXPECT_EQ(std::filesystem::path(*regular).filename(), "DejaVuSans.ttf");
    EXPECT_EQ(std::filesystem::path(*bold).filename(), "DejaVuSans-Bold.ttf");

    // DejaVu Sans: ascent 0.928 em and descent 0.236 em; digits are 0.636 em wide (bold 0.696).
    const SCNTextLayout r = SCNTextLayoutMake("0000", UIFont::systemFontOfSize(100));
    EXPECT_NEAR(r.ascent, 92.8f, 0.1f);
    EXPECT_NEAR(r.descent, 23.6f, 0.1f);
    EXPECT_NEAR(r.height, 116.4f, 0.2f);
    EXPECT_NEAR(r.width, 4 * 63.6f, 0.5f);
    const SCNTextLayout b = SCNTextLayoutMake("0000", UIFont::boldSystemFontOfSize(100));
    EXPECT_NEAR(b.width, 4 * 69.6f, 0.5f);
    // Size scales linearly: no hinting to a pixel grid.
    EXPECT_NEAR(SCNTextLayoutMake("0000", UIFont::systemFontOfSize(10)).width * 10, r.width, 0.01f);
}

TEST(SCNTextLayout, LinesStackDownwardsAndAlign) {
    const UIFont font = UIFont::systemFontOfSize(10);
    const SCNTextLayout l = SCNTextLayoutMake("wide line\nx", font, kCAAlignmentCenter);
    ASSERT_EQ(l.lines.size(), 2u);
    const float lineHeight = l.ascent + l.descent;
    EXPECT_FLOAT_EQ(l.height, 2 * lineHeight);
    EXPECT_FLOAT_EQ(l.lines[0].baseline, l.height - l.ascent);
    EXPECT_FLOAT_EQ(l.lines[1].baseline, l.descent);
    EXPECT_FLOAT_EQ(l.width, l.lines[0].width);
    EXPECT_FLOAT_EQ(l.lines[1].x, (l.width - l.lines[1].width) / 2);
    EXPECT_FLOAT_EQ(SCNTextLayoutMake("wide line\nx", font, kCAAlignmentRight).lines[1].x,
                    l.width - l.lines[1].width);
    EXPECT_EQ(SCNTextLayoutMake("wide line\nx", font, kCAAlignmentLeft).lines[1].x, 0.0f);
}

TEST(SCNTextLayout, BadInputLaysOutSafely) {
    const UIFont font = UIFont::systemFontOfSize(16);
    // Broken UTF-8 (a lone continuation byte, a cut-off sequence, an overlong slash) and control
    // characters are shown as replacement characters instead of upsetting the text engine.
    const std::string bad =
        std::string("a\x80") + "\xE2\x82" + "\xC0\xAF" + std::string(1, '\0') + "\t";
    EXPECT_EQ(SCNTextSanitize(bad), "a\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD");
    const SCNTextLayout l = SCNTextLayoutMake(bad, font);
    EXPECT_GT(l.width, SCNTextLayoutMake("a", font).width);
    // The engine still measures good text afterwards.
    EXPECT_GT(SCNTextLayoutMake("12.3cm", font).width, 0.0f);
    EXPECT_EQ(SCNTextSanitize("µm² ✓"), "µm² ✓");

    EXPECT_EQ(SCNTextLayoutMake("", font), SCNTextLayout{});
    EXPECT_EQ(SCNTextLayoutMake("12", UIFont::systemFontOfSize(0)), SCNTextLayout{});
    EXPECT_EQ(SCNTextLayoutMake("12", UIFont::systemFontOfSize(-4)), SCNTextLayout{});
}

} // namespace
} // namespace vantri

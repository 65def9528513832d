/*
 * Tests UITextLayoutMake, which breaks attributed text into lines of font runs with positions and
 * sizes, and UILabel, which lays out its text the same way. The cases cover mixed fonts on one
 * baseline, wrapping at spaces and inside long words, blank lines between paragraphs, alignment
 * within a fixed width, truncation by line count or by height, invalid UTF-8 and zero-size fonts.
 * Widths are compared with UITextWidth and heights with the font's metrics, not with fixed
 * numbers.
 */
#include "platform/ui/UITextLayout.h"

#include "platform/ui/UILabel.h"

#include <gtest/gtest.h>

namespace vantri {
namespace {

// Builds two runs: a 60-point bold number followed by a 20-point regular unit.
NSAttributedString twoFonts(const char* number, const char* unit) {
    NSMutableAttributedString s(number, {UIFont::boldSystemFontOfSize(60), UIColor::blackColor()});
    s.appendAttributedString(
        NSAttributedString(unit, {UIFont::systemFontOfSize(20), UIColor::blackColor()}));
    return s;
}

TEST(UITextLayout, RunsOfTwoFontsShareOneBaseline) {
    const UITextLayout l = UITextLayoutMake(twoFonts("12.3", "cm"), {});
    ASSERT_EQ(l.lines.size(), 1u);
    const UITextLine& line = l.lines[0];
    ASSERT_EQ(line.segments.size(), 2u);
    EXPECT_EQ(line.segments[0].text, "12.3");
    EXPECT_EQ(line.segments[1].text, "cm");
    // The second run starts where the first one ends.
    EXPECT_NEAR(line.segments[1].x, line.segments[0].width, 1e-9);
    EXPECT_NEAR(line.width,
                UITextWidth(UIFont::boldSystemFontOfSize(60), "12.3") +
                    UITextWidth(UIFont::systemFontOfSize(20), "cm"),
                1e-9);
    // The big font decides the line's height.
    const UIFontMetrics big = UIFontMetricsFor(UIFont::boldSystemFontOfSize(60));
    EXPECT_NEAR(line.baseline, big.ascent, 1e-9);
    EXPECT_NEAR(l.size.height, big.ascent + big.descent, 1e-9);
}

TEST(UITextLayout, WrapsAtSpacesBreaksLongWordsAndKeepsParagraphs) {
    UITextLayoutOptions o;
    o.font = UIFont::systemFontOfSize(20);
    const double word = UITextWidth(o.font, "measure");
    // At 1.5 words wide one "measure" fits but two do not, so the first paragraph breaks at its
    // space.
    o.maxWidth = word * 1.5;
    const UITextLayout l = UITextLayoutMake(NSAttributedString("measure measure\n\nmeasure"), o);
    ASSERT_EQ(l.lines.size(), 4u);
    EXPECT_EQ(l.lines[0].segments[0].text, "measure"); // the space hangs at the break
    EXPECT_EQ(l.lines[1].segments[0].text, "measure");
    // The empty line between the two newlines has no runs but still keeps its height.
    EXPECT_TRUE(l.lines[2].segments.empty());
    EXPECT_GT(l.lines[2].height, 0.0);
    // The last paragraph starts below three lines of equal height.
    EXPECT_NEAR(l.lines[3].top, 3 * l.lines[0].height, 1e-9);

    // At half a word wide the word itself has to break, and its pieces joined together give back
    // the whole word.
    o.maxWidth = word * 0.5;
    const UITextLayout broken = UITextLayoutMake(NSAttributedString("measure"), o);
    EXPECT_GE(broken.lines.size(), 2u);
    std::string joined;
    for (const auto& line : broken.lines) {
        EXPECT_LE(line.width, o.maxWidth + 1e-6);
        joined += line.segments.at(0).text;
    }
    EXPECT_EQ(joined, "measure");
}

TEST(UITextLayout, AlignsInTheBoxAndTruncatesWithAnEllipsis) {
    UITextLayoutOptions o;
    o.maxWidth = 300;
    o.alignment = NSTextAlignmentCenter;
    const UITextLayout centred = UITextLayoutMake(NSAttributedString("cm"), o);
    // Centred text starts at x = (300 - width) / 2, and right-aligned text at x = 300 - width.
    EXPECT_NEAR(centred.lines[0].x, (300 - centred.lines[0].width) / 2, 1e-9);
    o.alignment = NSTextAlignmentRight;
    EXPECT_NEAR(UITextLayoutMake(NSAttributedString("cm"), o).lines[0].x,
                300 - centred.lines[0].width, 1e-9);

    o.alignment = NSTextAlignmentLeft;
    o.maxWidth = 120;
    o.numberOfLines = 1;
    const UITextLayout cut = UITextLayoutMake(NSAttributedString("one two three four five"), o);
    ASSERT_EQ(cut.lines.size(), 1u);
    EXPECT_TRUE(cut.truncated);
    const std::string& shown = cut.lines[0].segments.back().text;
    // The last run ends in the ellipsis, and the line still fits within the 120 width.
    EXPECT_EQ(shown.substr(shown.size() - 3), "\xE2\x80\xA6");
    EXPECT_LE(cut.lines[0].width, 120 + 1e-6);

    o.numberOfLines = 0;
    // A height of 2.5 lines leaves room for two whole lines, so the rest is dropped.
    o.maxHeight = cut.lines[0].height * 2.5; // two lines fit
    EXPECT_EQ(
        UITextLayoutMake(NSAttributedString("one two three four five six seven"), o).lines.size(),
        2u);
}

TEST(UITextLayout, HostileTextIsMadeDrawableAndEmptyTextTakesNoSpace) {
    const UITextLayout bad = UITextLayoutMake(NSAttributedString(std::string("a\xff\x01z", 4)), {});
    ASSERT_EQ(bad.lines.size(), 1u);
    // Both bytes between "a" and "z" are replaced by U+FFFD.
    EXPECT_EQ(bad.lines[0].segments[0].text, "a\uFFFD\uFFFDz");
    // Empty text gives a layout equal to the default one, with no lines and no size.
    EXPECT_EQ(UITextLayoutMake(NSAttributedString(""), {}), UITextLayout{});
    // A run in a font of no size is left out.
    NSMutableAttributedString zero("x", {UIFont::systemFontOfSize(0), std::nullopt});
    EXPECT_EQ(UITextLayoutMake(zero, {}), UITextLayout{});
}

TEST(UILabel, PlainTextFollowsTheLabelsFontAndIsCentredVertically) {
    UILabel label(CGRectMake(40, 40, 295, 70));
    label.setText("Tap + to start measuring");
    label.setFont(UIFont::systemFontOfSize(10, UIFontWeightHeavy));
    label.setTextAlignment(NSTextAlignmentCenter);
    const UITextLayout& l = label.textLayout();
    ASSERT_EQ(l.lines.size(), 1u);
    // The heavy weight counts as bold.
    EXPECT_TRUE(l.lines[0].segments[0].font.isBold());
    // A single line is centred vertically in the 70-point height: top = (70 - height) / 2.
    EXPECT_NEAR(label.textTop(), (70 - l.size.height) / 2, 1e-9);
    label.setAttributedText(twoFonts("1.23", "m"));
    // text() joins the runs' strings.
    EXPECT_EQ(label.text(), "1.23m");
    EXPECT_EQ(label.textLayout().lines[0].segments.size(), 2u);
    // With no size limit, "1.23m" in big digits comes out wider than it is tall.
    EXPECT_GT(label.sizeThatFits({0, 0}).width, label.sizeThatFits({0, 0}).height);
}

} // namespace
} // namespace vantri

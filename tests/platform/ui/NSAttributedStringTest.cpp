/*
 * Checks that appending attributed pieces joins their text and keeps one run per stretch of equal
 * attributes, with empty pieces adding no run. Font constructors must tell bold from regular.
 */
#include "platform/ui/NSAttributedString.h"

#include <gtest/gtest.h>

namespace vantri {
namespace {

const NSAttributes kBig{UIFont::boldSystemFontOfSize(60), UIColor::blackColor()};
const NSAttributes kSmall{UIFont::systemFontOfSize(20), UIColor::blackColor()};

TEST(NSAttributedString, AppendKeepsRunsInOrderAndMergesEqualNeighbours) {
    NSMutableAttributedString text;
    text.appendAttributedString(NSAttributedString("12.", kBig));
    text.appendAttributedString(NSAttributedString("3", kBig));
    // An empty piece adds no run, so "cm" still starts at index 4.
    text.appendAttributedString(NSAttributedString("", kSmall));
    text.appendAttributedString(NSAttributedString("cm", kSmall));

    EXPECT_EQ(text.string(), "12.3cm");
    ASSERT_EQ(text.runs().size(), 2u);
    // "12." and "3" share attributes and merge into one run of length 4.
    EXPECT_EQ(text.runs()[0], (NSAttributedRun{0, 4, kBig}));
    EXPECT_EQ(text.runs()[1], (NSAttributedRun{4, 2, kSmall}));
    EXPECT_EQ(text.attributesAtIndex(3), kBig);
    EXPECT_EQ(text.attributesAtIndex(4), kSmall);
    // Index 6 is one past the end and yields empty attributes.
    EXPECT_EQ(text.attributesAtIndex(6), NSAttributes{});
}

TEST(UIFont, BoldAndSystemFontsDiffer) {
    EXPECT_TRUE(UIFont::boldSystemFontOfSize(60).isBold());
    EXPECT_FALSE(UIFont::systemFontOfSize(20).isBold());
    EXPECT_NE(UIFont::boldSystemFontOfSize(20), UIFont::systemFontOfSize(20));
    EXPECT_EQ(UIFont::systemFontOfSize(20, UIFontWeightBold), UIFont::boldSystemFontOfSize(20));
}

} // namespace
} // namespace vantri

#include "core/MeasurementMode.h"

#include "platform/foundation/NSBundle.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vantri {
namespace {

const NSAttributes kPromptAttributes{UIFont::boldSystemFontOfSize(20), UIColor::blackColor()};

TEST(MeasurementMode, PromptIsTheLocalisedTextInBoldTwenty) {
    for (MeasurementMode mode : {MeasurementMode::length, MeasurementMode::area}) {
        const NSAttributedString prompt = mode.promptText();
        const std::string expected =
            NSBundle::mainBundle().localizedStringForKey(mode.promptKey(), "", "");
        EXPECT_EQ(prompt.string(), expected);
        EXPECT_NE(prompt.string(), mode.promptKey()); // the shipped strings have English texts
        ASSERT_EQ(prompt.runs().size(), 1u);
        EXPECT_EQ(prompt.runs()[0], (NSAttributedRun{0, expected.size(), kPromptAttributes}));
    }
    EXPECT_EQ(MeasurementMode(MeasurementMode::length).promptKey(), "StartLength");
    EXPECT_EQ(MeasurementMode(MeasurementMode::area).promptKey(), "StartArea");
}

TEST(MeasurementMode, PromptFallsBackToTheKeyWithoutAnEntry) {
    const NSBundle empty(std::filesystem::temp_directory_path() / "vantri-no-such-bundle");
    const NSAttributedString prompt = MeasurementMode(MeasurementMode::area).promptText(empty);
    EXPECT_EQ(prompt.string(), "StartArea");
    EXPECT_EQ(prompt.attributesAtIndex(0), kPromptAttributes);
}

TEST(MeasurementMode, EqualityAndHashAreByCase) {
    const MeasurementMode a = MeasurementMode::area;
    EXPECT_EQ(a, MeasurementMode(MeasurementMode::area));
    EXPECT_NE(a, MeasurementMode(MeasurementMode::length));
    EXPECT_NE(std::hash<MeasurementMode>{}(a),
              std::hash<MeasurementMode>{}(MeasurementMode::length));
}

} // namespace
} // namespace vantri

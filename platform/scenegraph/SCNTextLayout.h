// Lays out 3-D label text with the fonts the renderer draws with: DejaVu Sans (book or bold)
// through fontconfig, FreeType and Cairo, with unhinted metrics so sizes do not depend on a
// pixel grid. The renderer draws each line's glyphs at the origins given here, so a label's
// bounding box, and the pivot the app derives from it, match what appears on screen.
// Units are the font's points, which the text geometry uses as its own units.
#pragma once

#include "platform/ui/UIFont.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantri {

enum class CATextLayerAlignmentMode { natural, left, right, center, justified };
inline constexpr CATextLayerAlignmentMode kCAAlignmentNatural = CATextLayerAlignmentMode::natural;
inline constexpr CATextLayerAlignmentMode kCAAlignmentLeft = CATextLayerAlignmentMode::left;
inline constexpr CATextLayerAlignmentMode kCAAlignmentRight = CATextLayerAlignmentMode::right;
inline constexpr CATextLayerAlignmentMode kCAAlignmentCenter = CATextLayerAlignmentMode::center;
inline constexpr CATextLayerAlignmentMode kCAAlignmentJustified =
    CATextLayerAlignmentMode::justified;

struct SCNTextLine {
    std::string text;      // valid UTF-8
    float x = 0.0f;        // left end of the line's advance
    float baseline = 0.0f; // y of the baseline
    float width = 0.0f;    // advance width

    bool operator==(const SCNTextLine&) const = default;
};

// Text occupies x in [0, width] and y in [0, height], first line at the top; a line's height
// is the font's ascent plus descent, whatever characters it holds, so a label does not jump
// when its digits change.
struct SCNTextLayout {
    float width = 0.0f;
    float height = 0.0f;
    float ascent = 0.0f;
    float descent = 0.0f;
    std::vector<SCNTextLine> lines;

    bool operator==(const SCNTextLayout&) const = default;
};

// Lines split at '\n'; bytes that are not UTF-8 show as U+FFFD. Lines narrower than the widest
// are placed by the alignment. An empty string, or a font size that is not positive, lays out
// nothing (zero size).
SCNTextLayout SCNTextLayoutMake(std::string_view text, const UIFont& font,
                                CATextLayerAlignmentMode alignment = kCAAlignmentNatural);

// The font file a UIFont is drawn from; absent when fontconfig finds none at all.
std::optional<std::string> SCNTextFontFile(const UIFont& font);

// Replaces what is not UTF-8, and control characters other than '\n', with U+FFFD.
std::string SCNTextSanitize(std::string_view text);

} // namespace vantri

// Lays out attributed text for 2-D labels and tip bubbles: runs of fonts and colours, word
// wrapping to a width, a limit on lines and height with a trailing ellipsis, and alignment.
// Measured with the same unhinted DejaVu fonts the painter draws with, so a line's width here
// is its width on screen at any scale. Units are points, y grows downwards.
#pragma once

#include "platform/foundation/CGGeometry.h"
#include "platform/ui/NSAttributedString.h"

#include <string>
#include <vector>

namespace vantri {

enum NSTextAlignment : int {
    NSTextAlignmentLeft = 0,
    NSTextAlignmentCenter = 1,
    NSTextAlignmentRight = 2,
    NSTextAlignmentJustified = 3, // laid out as left
    NSTextAlignmentNatural = 4,   // left: every text we show reads left to right
};

// Text drawn in one font and colour, starting at x on its line.
struct UITextSegment {
    std::string text; // valid UTF-8, no control characters
    UIFont font = UIFont::systemFontOfSize(17);
    UIColor color;
    double x = 0.0;
    double width = 0.0;

    bool operator==(const UITextSegment&) const = default;
};

struct UITextLine {
    std::vector<UITextSegment> segments;
    double x = 0.0;     // left end, placed by the alignment within the layout's box
    double width = 0.0; // advance width of the segments
    double top = 0.0;
    double baseline = 0.0;
    double height = 0.0; // the largest ascent plus the largest descent of its fonts

    bool operator==(const UITextLine&) const = default;
};

struct UITextLayout {
    CGSize size;                   // widest line by the lines' total height
    std::vector<UITextLine> lines; // first line at y = 0
    bool truncated = false;        // lines or characters were left out

    bool operator==(const UITextLayout&) const = default;
};

struct UITextLayoutOptions {
    UIFont font = UIFont::systemFontOfSize(17); // for runs without a font
    UIColor color = UIColor::blackColor();      // for runs without a colour
    double maxWidth = 0.0;  // wrap at this width; 0 or less: one line per paragraph
    double maxHeight = 0.0; // drop lines that would end below it (one line always stays)
    int numberOfLines = 0;  // 0: no limit
    NSTextAlignment alignment = NSTextAlignmentNatural;
};

// Words break at spaces; a word wider than the line breaks between characters. '\n' ends a
// paragraph. When lines are dropped, the last one kept ends in an ellipsis that fits.
UITextLayout UITextLayoutMake(const NSAttributedString& text, const UITextLayoutOptions& options);

// Advance width of `text` in `font`, and its ascent and descent.
double UITextWidth(const UIFont& font, std::string_view text);
struct UIFontMetrics {
    double ascent = 0.0;
    double descent = 0.0;
};
UIFontMetrics UIFontMetricsFor(const UIFont& font);

} // namespace vantri

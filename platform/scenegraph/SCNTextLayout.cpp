/*
 * Measures label text with Cairo scaled-font metrics. It sanitizes the string, splits it at '\n'
 * and takes each line's advance width. It then stacks the lines downward from the top and offsets
 * each one by the alignment. Every line's height is the font's ascent plus descent, whatever the
 * line holds.
 */
#include "platform/scenegraph/SCNTextLayout.h"

#include "platform/ui/FontFaces.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace vantri {

std::string SCNTextSanitize(std::string_view text) {
    return sanitizeDisplayText(text);
}

std::optional<std::string> SCNTextFontFile(const UIFont& font) {
    return FontFaces::shared().file(font.isBold());
}

SCNTextLayout SCNTextLayoutMake(std::string_view text, const UIFont& font,
                                CATextLayerAlignmentMode alignment) {
    SCNTextLayout layout;
    const double size = font.pointSize();
    // This returns zero width, zero height and no lines. NaN sizes are caught by the isfinite
    // check.
    if (text.empty() || !std::isfinite(size) || size <= 0.0) {
        return layout;
    }
    const std::string clean = SCNTextSanitize(text);
    FontFaces::shared().withScaledFont(font.isBold(), size, [&](cairo_scaled_font_t* scaled) {
        // Without a scaled font no lines are added, so the check after the callback returns a
        // zero-size layout.
        if (!scaled) {
            return;
        }
        cairo_font_extents_t fe;
        cairo_scaled_font_extents(scaled, &fe);
        layout.ascent = static_cast<float>(fe.ascent);
        layout.descent = static_cast<float>(fe.descent);

        std::size_t start = 0;
        for (;;) {
            // find gives npos once no '\n' remains, and the min clamps that to the end. A trailing
            // '\n' therefore adds a final empty line: "a\n" gives the lines "a" and "".
            const std::size_t end = std::min(clean.find('\n', start), clean.size());
            SCNTextLine line;
            line.text = clean.substr(start, end - start);
            // Empty lines keep width 0 but still count toward the height.
            if (!line.text.empty()) {
                cairo_text_extents_t te;
                cairo_scaled_font_text_extents(scaled, line.text.c_str(), &te);
                line.width = static_cast<float>(te.x_advance);
            }
            layout.lines.push_back(std::move(line));
            if (end >= clean.size()) {
                break;
            }
            start = end + 1;
        }
    });
    if (layout.lines.empty()) {
        return layout;
    }
    for (const auto& line : layout.lines) {
        layout.width = std::max(layout.width, line.width);
    }
    const float lineHeight = layout.ascent + layout.descent;
    layout.height = lineHeight * static_cast<float>(layout.lines.size());
    // The first line is at the top: y grows upwards in the scene.
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
        SCNTextLine& line = layout.lines[i];
        line.baseline = layout.height - lineHeight * static_cast<float>(i) - layout.ascent;
        switch (alignment) {
        case CATextLayerAlignmentMode::right:
            line.x = layout.width - line.width;
            break;
        case CATextLayerAlignmentMode::center:
            line.x = (layout.width - line.width) * 0.5f;
            break;
        default:
            line.x = 0.0f;
            break;
        }
    }
    return layout;
}

} // namespace vantri

/*
 * Extruded text geometry whose setters store the string, font, depth, alignment and truncation,
 * then call touch(). The setters that affect line placement also drop the cached layout. layout()
 * rebuilds that cache on demand from the string, font and alignment through SCNTextLayoutMake, and
 * keeps it until one of those changes. boundingBox() and shapeAt() both read from that cache.
 */
#include "platform/scenegraph/SCNText.h"

#include <cmath>

namespace vantri {

std::shared_ptr<SCNText> SCNText::textWithString(std::string string, double extrusionDepth) {
    return std::make_shared<SCNText>(std::move(string), extrusionDepth);
}

SCNText::SCNText(std::string string, double extrusionDepth) : string_(std::move(string)) {
    // The constructor goes through the setter so that the depth is clamped in one place.
    setExtrusionDepth(extrusionDepth);
}

void SCNText::setString(std::string string) {
    // An unchanged string returns early, so it keeps the cached layout and skips touch().
    if (string != string_) {
        string_ = std::move(string);
        layout_.reset();
        touch();
    }
}

void SCNText::setFont(const UIFont& font) {
    if (!(font == font_)) {
        font_ = font;
        layout_.reset();
        touch();
    }
}

void SCNText::setExtrusionDepth(double depth) {
    // NaN, infinities, zero and negatives all store 0. For example, -2.0 stores 0.0f and 3.5
    // stores 3.5f. The layout does not depend on depth, so the cache is kept.
    extrusionDepth_ = std::isfinite(depth) && depth > 0.0 ? static_cast<float>(depth) : 0.0f;
    touch();
}

void SCNText::setAlignmentMode(CATextLayerAlignmentMode mode) {
    if (mode != alignment_) {
        alignment_ = mode;
        layout_.reset();
        touch();
    }
}

void SCNText::setTruncationMode(CATextLayerTruncationMode mode) {
    // Truncation does not enter the layout, so the cache survives this change. touch() runs even
    // when the mode is unchanged.
    truncation_ = mode;
    touch();
}

const SCNTextLayout& SCNText::layout() const {
    // The cache is mutable, so this const accessor can fill it on first use.
    if (!layout_) {
        layout_ = SCNTextLayoutMake(string_, font_, alignment_);
    }
    return *layout_;
}

SCNBoundingBox SCNText::boundingBox() const {
    const SCNTextLayout& l = layout();
    // An empty layout yields a default-constructed box rather than a flat box at the origin.
    if (l.width == 0.0f && l.height == 0.0f) {
        return {};
    }
    return {{0.0f, 0.0f, 0.0f}, {l.width, l.height, extrusionDepth_}};
}

SCNShape SCNText::shapeAt(double) const {
    return SCNTextShape{string_, font_, extrusionDepth_, alignment_, truncation_, layout()};
}

} // namespace vantri

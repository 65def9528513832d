// Extruded 3-D text. Its units are the font's points, so a label is scaled down by its node.
// The text lies in x in [0, width] and y in [0, height] of its layout (first line on top), and
// is extruded along z from 0 to the extrusion depth; the bounding box is measured with the
// fonts the renderer draws with, so it is right as soon as the string is set.
// The alignment places lines of a multi-line string against the widest one; the truncation
// mode is carried to the renderer and has no effect without a container to truncate to.
#pragma once

#include "platform/scenegraph/SCNGeometry.h"

#include <optional>

namespace vantri {

class SCNText final : public SCNGeometry {
public:
    static std::shared_ptr<SCNText> textWithString(std::string string, double extrusionDepth);
    explicit SCNText(std::string string = {}, double extrusionDepth = 1.0);

    const std::string& string() const { return string_; }
    void setString(std::string string);
    // The system font of size 36 unless set.
    const UIFont& font() const { return font_; }
    void setFont(const UIFont& font);
    double extrusionDepth() const { return extrusionDepth_; }
    // Negative depths count as 0.
    void setExtrusionDepth(double depth);
    CATextLayerAlignmentMode alignmentMode() const { return alignment_; }
    void setAlignmentMode(CATextLayerAlignmentMode mode);
    CATextLayerTruncationMode truncationMode() const { return truncation_; }
    void setTruncationMode(CATextLayerTruncationMode mode);

    const SCNTextLayout& layout() const;
    SCNBoundingBox boundingBox() const override;

private:
    SCNShape shapeAt(double t) const override;

    std::string string_;
    UIFont font_ = UIFont::systemFontOfSize(36.0);
    float extrusionDepth_;
    CATextLayerAlignmentMode alignment_ = kCAAlignmentNatural;
    CATextLayerTruncationMode truncation_ = kCATruncationNone;
    mutable std::optional<SCNTextLayout> layout_;
};

} // namespace vantri

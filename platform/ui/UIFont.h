// A font value: the system font at a size and weight. The system face is DejaVu Sans, which the
// renderer and the label measurer both use, so text metrics agree everywhere.
#pragma once

#include <iosfwd>
#include <string>

namespace vantri {

// Weights on the toolkit's scale, -1 (thinnest) to 1 (heaviest).
using UIFontWeight = double;
inline constexpr UIFontWeight UIFontWeightUltraLight = -0.8;
inline constexpr UIFontWeight UIFontWeightThin = -0.6;
inline constexpr UIFontWeight UIFontWeightLight = -0.4;
inline constexpr UIFontWeight UIFontWeightRegular = 0.0;
inline constexpr UIFontWeight UIFontWeightMedium = 0.23;
inline constexpr UIFontWeight UIFontWeightSemibold = 0.3;
inline constexpr UIFontWeight UIFontWeightBold = 0.4;
inline constexpr UIFontWeight UIFontWeightHeavy = 0.56;
inline constexpr UIFontWeight UIFontWeightBlack = 0.62;

class UIFont {
public:
    static UIFont systemFontOfSize(double pointSize, UIFontWeight weight = UIFontWeightRegular);
    static UIFont boldSystemFontOfSize(double pointSize);

    double pointSize() const { return pointSize_; }
    UIFontWeight weight() const { return weight_; }
    // DejaVu has a book and a bold face only; semibold and heavier draw bold.
    bool isBold() const { return weight_ >= UIFontWeightSemibold; }
    // The face to draw with, as a fontconfig family name ("DejaVu Sans").
    std::string familyName() const { return "DejaVu Sans"; }
    std::string fontName() const { return isBold() ? "DejaVuSans-Bold" : "DejaVuSans"; }

    bool operator==(const UIFont&) const = default;

private:
    UIFont(double pointSize, UIFontWeight weight) : pointSize_(pointSize), weight_(weight) {}

    double pointSize_;
    UIFontWeight weight_;
};

std::ostream& operator<<(std::ostream& os, const UIFont& f);

} // namespace vantri

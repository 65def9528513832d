// A measured value in metres (or square metres) and the texts it is shown with: plain for the
// 3-D labels, two fonts for the result label. Conversion to the display unit happens only here.
#pragma once

#include "core/Unit.h"
#include "platform/ui/NSAttributedString.h"

#include <string>

namespace vantri {

struct MeasurementUnit {
    float rawValue = 0.0f; // metres, or square metres when isArea
    bool isArea = false;

    // The number in `unit` immediately followed by the suffix, e.g. "12.3cm" or "27ft^2".
    std::string formattedString(Unit unit) const;
    // The same characters, the number in numberFont and the suffix in unitFont, both in color.
    NSMutableAttributedString attributedString(Unit unit, const UIFont& numberFont,
                                               const UIFont& unitFont, const UIColor& color) const;
    // The value converted to `unit` (squared factor for areas), in single precision.
    float displayValue(Unit unit) const;
    // The number alone, with as many decimals as the size of the display value calls for.
    std::string numberText(Unit unit) const;
    std::string_view suffix(Unit unit) const;

    bool operator==(const MeasurementUnit&) const = default;
};

} // namespace vantri

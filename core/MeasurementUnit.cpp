#include "core/MeasurementUnit.h"

#include <array>
#include <charconv>
#include <cmath>

namespace vantri {

float MeasurementUnit::displayValue(Unit unit) const {
    float scale = 1.0f;
    if (unit != Unit::meter) {
        scale = std::pow(unit.factor(), isArea ? 2.0f : 1.0f); // powf: single precision
    }
    return rawValue * scale;
}

std::string MeasurementUnit::numberText(Unit unit) const {
    const float value = displayValue(unit);
    // Chosen on the unrounded value, so 0.0995 m prints "0.100" with one decimal more than 0.1 m.
    // A NaN fails every comparison and takes no decimals.
    int decimals = 0;
    if (value < 0.1f) {
        decimals = 3;
    } else if (value < 1.0f) {
        decimals = 2;
    } else if (value < 10.0f) {
        decimals = 1;
    }
    // to_chars prints exactly as printf("%.*f") does in the C locale, whatever the process
    // locale is: never a decimal comma, never grouping.
    std::array<char, 64> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), static_cast<double>(value),
                      std::chars_format::fixed, decimals);
    return std::string(buffer.data(), result.ptr);
}

std::string_view MeasurementUnit::suffix(Unit unit) const {
    return isArea ? unit.areaSuffix() : unit.lengthSuffix();
}

std::string MeasurementUnit::formattedString(Unit unit) const {
    return numberText(unit) + std::string(suffix(unit));
}

NSMutableAttributedString MeasurementUnit::attributedString(Unit unit, const UIFont& numberFont,
                                                            const UIFont& unitFont,
                                                            const UIColor& color) const {
    NSMutableAttributedString text;
    text.appendAttributedString(NSAttributedString(numberText(unit), {numberFont, color}));
    text.appendAttributedString(NSAttributedString(std::string(suffix(unit)), {unitFont, color}));
    return text;
}

} // namespace vantri

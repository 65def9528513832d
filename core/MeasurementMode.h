// What the user is measuring: a length between two points or the area of a polygon. The result
// label shows the mode's prompt while nothing is measured.
#pragma once

#include "platform/ui/NSAttributedString.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace vantri {

class NSBundle;

class MeasurementMode {
public:
    enum Case : std::uint8_t { length = 0, area = 1 };

    constexpr MeasurementMode(Case c) : case_(c) {}

    constexpr Case value() const { return case_; }
    constexpr int ordinal() const { return static_cast<int>(case_); }
    // The localisation key of the prompt: "StartLength" or "StartArea".
    std::string_view promptKey() const;
    // The localised prompt in the bold system font of size 20, black; the key itself when the
    // bundle has no text for it.
    NSAttributedString promptText() const;
    NSAttributedString promptText(const NSBundle& bundle) const;

    constexpr bool operator==(const MeasurementMode&) const = default;

private:
    Case case_;
};

} // namespace vantri

template <> struct std::hash<vantri::MeasurementMode> {
    std::size_t operator()(vantri::MeasurementMode m) const noexcept {
        return std::hash<int>{}(m.ordinal());
    }
};

// The display unit of measured values, its conversion factor and suffixes, and the cycle a tap on
// the result label walks through. The raw value is what the default-unit preference stores.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string_view>

namespace vantri {

class Unit {
public:
    enum Case : std::uint8_t { inch = 0, foot = 1, centimeter = 2, meter = 3 };

    static constexpr std::array<Case, 4> allCases{inch, foot, centimeter, meter};

    constexpr Unit(Case c) : case_(c) {}

    // Exact, case-sensitive match on the whole string: "meter" is a unit, "Meter" and "cm" are not.
    static std::optional<Unit> fromRawValue(std::string_view rawValue);

    constexpr Case value() const { return case_; }
    constexpr int ordinal() const { return static_cast<int>(case_); }
    std::string_view rawValue() const;
    // Display units per metre, in single precision.
    float factor() const;
    std::string_view lengthSuffix() const;
    std::string_view areaSuffix() const;
    // inch -> foot -> centimeter -> meter -> inch.
    Unit next() const;

    constexpr bool operator==(const Unit&) const = default;

private:
    Case case_;
};

std::ostream& operator<<(std::ostream& os, Unit unit);

} // namespace vantri

template <> struct std::hash<vantri::Unit> {
    std::size_t operator()(vantri::Unit u) const noexcept { return std::hash<int>{}(u.ordinal()); }
};

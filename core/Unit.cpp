#include "core/Unit.h"

#include <ostream>

namespace vantri {

namespace {

struct UnitInfo {
    std::string_view rawValue;
    float factor;
    std::string_view lengthSuffix;
    std::string_view areaSuffix;
    Unit::Case next;
};

// Indexed by ordinal.
constexpr std::array<UnitInfo, 4> kUnits{{
    {"inch", 39.37f, "in", "in^2", Unit::foot},
    {"foot", 3.28084f, "ft", "ft^2", Unit::centimeter},
    {"centimeter", 100.0f, "cm", "cm^2", Unit::meter},
    {"meter", 1.0f, "m", "m^2", Unit::inch},
}};

const UnitInfo& info(Unit u) {
    return kUnits[static_cast<std::size_t>(u.ordinal())];
}

} // namespace

std::optional<Unit> Unit::fromRawValue(std::string_view rawValue) {
    for (Case c : allCases) {
        if (info(c).rawValue == rawValue) {
            return Unit(c);
        }
    }
    return std::nullopt;
}

std::string_view Unit::rawValue() const {
    return info(*this).rawValue;
}
float Unit::factor() const {
    return info(*this).factor;
}
std::string_view Unit::lengthSuffix() const {
    return info(*this).lengthSuffix;
}
std::string_view Unit::areaSuffix() const {
    return info(*this).areaSuffix;
}
Unit Unit::next() const {
    return info(*this).next;
}

std::ostream& operator<<(std::ostream& os, Unit unit) {
    return os << unit.rawValue();
}

} // namespace vantri

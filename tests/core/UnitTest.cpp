/*
 * Tests Unit's raw strings, its per-unit factor, suffixes and ordinal, and the order next() steps
 * through. The first test checks that every case survives a trip through rawValue() and
 * fromRawValue(), and that only exact strings are accepted. The table pins each unit's values, and
 * the last test walks the next() cycle.
 */
#include "core/Unit.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace vantri {
namespace {

TEST(Unit, RawValuesRoundTripAndOnlyExactStringsMatch) {
    for (Unit::Case c : Unit::allCases) {
        const Unit unit(c);
        EXPECT_EQ(Unit::fromRawValue(unit.rawValue()), unit);
    }
    EXPECT_EQ(Unit::fromRawValue("meter"), Unit(Unit::meter));
    EXPECT_EQ(Unit::fromRawValue("inch"), Unit(Unit::inch));
    // Case, spelling, whitespace, empty and plural variants must each be refused. The quotes
    // streamed after the check show which one failed.
    for (const char* bad : {"Meter", "metre", "", "cm", "meter ", " meter", "METER", "inches"}) {
        EXPECT_EQ(Unit::fromRawValue(bad), std::nullopt) << '"' << bad << '"';
    }
    // An embedded NUL must not let a longer string pass as "meter".
    EXPECT_EQ(Unit::fromRawValue(std::string_view("meter\0x", 7)), std::nullopt);
}

TEST(Unit, TableOfFactorsAndSuffixes) {
    struct Row {
        Unit::Case unit;
        int ordinal;
        double factor;
        const char* length;
        const char* area;
        Unit::Case next;
    };
    // Factors are compared exactly after widening factor() to double, so each must match its
    // single-precision value bit for bit. The next column chains inch, foot, centimeter, meter and
    // back to inch.
    const Row rows[] = {
        {Unit::inch, 0, 39.369998931884766, "in", "in^2", Unit::foot},
        {Unit::foot, 1, 3.2808399200439453, "ft", "ft^2", Unit::centimeter},
        {Unit::centimeter, 2, 100.0, "cm", "cm^2", Unit::meter},
        {Unit::meter, 3, 1.0, "m", "m^2", Unit::inch},
    };
    for (const auto& r : rows) {
        const Unit u(r.unit);
        SCOPED_TRACE(u.rawValue());
        EXPECT_EQ(u.ordinal(), r.ordinal);
        EXPECT_EQ(static_cast<double>(u.factor()), r.factor);
        EXPECT_EQ(u.lengthSuffix(), r.length);
        EXPECT_EQ(u.areaSuffix(), r.area);
        EXPECT_EQ(u.next(), Unit(r.next));
    }
}

TEST(Unit, FourStepsOfTheCycleReturnHomeAndVisitEveryUnit) {
    for (Unit::Case c : Unit::allCases) {
        // Unit is stored in an unordered_set here, so it needs a std::hash specialization as well
        // as operator==.
        std::unordered_set<Unit> seen;
        Unit u(c);
        for (int i = 0; i < 4; ++i) {
            seen.insert(u);
            u = u.next();
        }
        // Four distinct entries and a return to the start mean the cycle has length four, with no
        // unit repeated early.
        EXPECT_EQ(u, Unit(c));
        EXPECT_EQ(seen.size(), 4u);
    }
}

} // namespace
} // namespace vantri

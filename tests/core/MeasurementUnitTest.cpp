#include "core/MeasurementUnit.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <locale>
#include <random>

namespace vantri {
namespace {

struct FormatCase {
    float metres;
    bool isArea;
    Unit::Case unit;
    const char* expected;
};

// Every example the formatting rules were written with, plus both sides of each threshold.
const FormatCase kFormatCases[] = {
    {0.254f, false, Unit::inch, "10.0in"}, // 9.99998 in: one decimal, rounds up to 10.0
    {1.0f, false, Unit::inch, "39in"},
    {0.3048f, false, Unit::foot, "1.0ft"},
    {0.05f, false, Unit::centimeter, "5.0cm"},
    {0.0f, false, Unit::meter, "0.000m"},
    {0.0995f, false, Unit::meter, "0.100m"},
    {0.1f, false, Unit::meter, "0.10m"},
    {0.999f, false, Unit::meter, "1.00m"},
    {10.0f, false, Unit::meter, "10m"},
    {2.5f, true, Unit::foot, "27ft^2"},
    {0.02f, true, Unit::centimeter, "200cm^2"},
    {1.0f, true, Unit::centimeter, "10000cm^2"},
    {1.5f, true, Unit::meter, "1.5m^2"},
    // Thresholds: just below and at 0.1, 1 and 10 in the display unit.
    {0.099999994f, false, Unit::meter, "0.100m"},
    {0.0999f, false, Unit::centimeter, "10.0cm"}, // 9.99: one decimal
    {0.99999994f, false, Unit::meter, "1.00m"},
    {1.0f, false, Unit::meter, "1.0m"},
    {9.949f, false, Unit::meter, "9.9m"},
    {9.99f, false, Unit::meter, "10.0m"},
    {0.001f, false, Unit::centimeter, "0.10cm"}, // lands exactly on 0.1
    {0.0001f, false, Unit::centimeter, "0.010cm"},
    {1.0f, false, Unit::foot, "3.3ft"},
    {3.048f, false, Unit::foot, "10ft"},
    {0.0254f, false, Unit::inch, "1.00in"}, // 0.99999 in
    {0.001f, true, Unit::inch, "1.5in^2"},
    {0.0001f, true, Unit::meter, "0.000m^2"},
    // Large values get no grouping separator; negative values fall below every threshold.
    {12345.678f, false, Unit::centimeter, "1234568cm"},
    {-0.5f, false, Unit::meter, "-0.500m"},
    {-2.0f, true, Unit::foot, "-21.528ft^2"},
    // Not a number fails every comparison and takes no decimals.
    {std::numeric_limits<float>::quiet_NaN(), false, Unit::centimeter, "nancm"},
    {std::numeric_limits<float>::quiet_NaN(), true, Unit::inch, "nanin^2"},
    {std::numeric_limits<float>::infinity(), false, Unit::meter, "infm"},
};

TEST(MeasurementUnit, FormattedStringTable) {
    for (const auto& c : kFormatCases) {
        const MeasurementUnit value{c.metres, c.isArea};
        EXPECT_EQ(value.formattedString(c.unit), c.expected)
            << c.metres << (c.isArea ? " m^2 in " : " m in ") << Unit(c.unit);
    }
}

TEST(MeasurementUnit, ConvertsInSinglePrecisionWithTheSquaredFactorForAreas) {
    const MeasurementUnit length{0.254f, false};
    EXPECT_EQ(length.displayValue(Unit::inch), 0.254f * 39.37f);
    EXPECT_LT(length.displayValue(Unit::inch), 10.0f);
    const MeasurementUnit area{2.5f, true};
    EXPECT_EQ(area.displayValue(Unit::foot), 2.5f * std::pow(3.28084f, 2.0f));
    EXPECT_EQ(area.displayValue(Unit::meter), 2.5f);
}

// The number text must be exactly what printf("%.Nf") prints in the C locale, rounding included,
// over a wide spread of magnitudes.
TEST(MeasurementUnit, NumberTextMatchesPrintfRounding) {
    std::mt19937 rng(20261212);
    std::uniform_real_distribution<float> mantissa(1.0f, 10.0f);
    std::uniform_int_distribution<int> exponent(-6, 6);
    for (int i = 0; i < 20000; ++i) {
        const float metres = mantissa(rng) * std::pow(10.0f, static_cast<float>(exponent(rng)));
        const MeasurementUnit value{metres, (i % 3) == 0};
        for (Unit::Case unit : Unit::allCases) {
            const float shown = value.displayValue(unit);
            const int decimals = shown < 0.1f ? 3 : shown < 1.0f ? 2 : shown < 10.0f ? 1 : 0;
            char expected[64];
            std::snprintf(expected, sizeof expected, "%.*f", decimals, static_cast<double>(shown));
            ASSERT_EQ(value.numberText(unit), expected) << metres << " in " << Unit(unit);
        }
    }
}

TEST(MeasurementUnit, TwoFontTextHasTheSameCharactersAsThePlainText) {
    const UIFont numberFont = UIFont::boldSystemFontOfSize(60);
    const UIFont unitFont = UIFont::systemFontOfSize(20);
    const UIColor color = UIColor::blackColor();
    for (const auto& c : kFormatCases) {
        const MeasurementUnit value{c.metres, c.isArea};
        const NSMutableAttributedString text =
            value.attributedString(c.unit, numberFont, unitFont, color);
        const std::string plain = value.formattedString(c.unit);
        EXPECT_EQ(text.string(), plain);
        ASSERT_EQ(text.runs().size(), 2u) << plain;
        const auto& number = text.runs()[0];
        const auto& suffix = text.runs()[1];
        EXPECT_EQ(number.location, 0u);
        EXPECT_EQ(number.length, value.numberText(c.unit).size());
        EXPECT_EQ(suffix.location + suffix.length, plain.size());
        EXPECT_EQ(number.attributes.font, numberFont);
        EXPECT_EQ(suffix.attributes.font, unitFont);
        EXPECT_EQ(number.attributes.foregroundColor, color);
        EXPECT_EQ(suffix.attributes.foregroundColor, color);
    }
}

// A process running in a region that writes "3,14" must still show "3.1m".
class CommaLocale : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = std::setlocale(LC_ALL, nullptr);
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
            generate();
        }
        ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
            << "could not set or generate de_DE.UTF-8 (is the locales package installed?)";
        std::locale::global(std::locale("de_DE.UTF-8"));
    }

    void TearDown() override {
        std::setlocale(LC_ALL, saved_.c_str());
        std::locale::global(std::locale::classic());
        if (!localeDir_.empty()) {
            std::filesystem::remove_all(localeDir_);
        }
    }

    // The machine has no such locale: compile one into a private folder and point glibc at it.
    void generate() {
        localeDir_ = std::filesystem::temp_directory_path() /
                     ("vantri-locale-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(localeDir_);
        const std::string command = "localedef -i de_DE -f UTF-8 '" +
                                    (localeDir_ / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) == 0) {
            setenv("LOCPATH", localeDir_.c_str(), 1);
        }
    }

    std::string saved_;
    std::filesystem::path localeDir_;
};

TEST_F(CommaLocale, NumbersNeverUseTheLocalesSeparators) {
    char check[32];
    std::snprintf(check, sizeof check, "%.1f", 3.14);
    ASSERT_STREQ(check, "3,1") << "the comma locale is not in effect";

    EXPECT_EQ((MeasurementUnit{3.14f, false}).formattedString(Unit::meter), "3.1m");
    EXPECT_EQ((MeasurementUnit{0.0995f, false}).formattedString(Unit::meter), "0.100m");
    EXPECT_EQ((MeasurementUnit{12345.678f, false}).formattedString(Unit::centimeter), "1234568cm");
    EXPECT_EQ((MeasurementUnit{1.5f, true}).formattedString(Unit::meter), "1.5m^2");
    for (const auto& c : kFormatCases) {
        const std::string text = MeasurementUnit{c.metres, c.isArea}.formattedString(c.unit);
        EXPECT_EQ(text, c.expected);
        EXPECT_EQ(text.find(','), std::string::npos) << text;
    }
}

} // namespace
} // namespace vantri

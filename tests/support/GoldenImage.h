// Compares a drawn picture with its reference in the test folder's golden/ (VANTRI_GOLDEN_DIR).
// On a mismatch the picture and a difference map go to golden-output/ in the build folder
// (VANTRI_GOLDEN_OUTPUT_DIR); scripts/accept-golden.sh adopts them as the new references after
// a deliberate change (look at each one first).
#pragma once

#include "platform/ui/UIImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace vantri::testing {

// How close a picture must be: a pixel differs when one of its channels is more than
// `channel` off, and a picture matches when at most `differingFraction` of its pixels differ.
struct GoldenTolerance {
    int channel = 0;
    double differingFraction = 0.0;
};

inline void expectMatchesGolden(const UIImage& actual, const std::string& name,
                                GoldenTolerance tolerance) {
    namespace fs = std::filesystem;
    const fs::path reference = fs::path(VANTRI_GOLDEN_DIR) / (name + ".png");
    const fs::path out = fs::path(VANTRI_GOLDEN_OUTPUT_DIR);
    fs::create_directories(out);
    fs::remove(out / (name + ".actual.png"));
    fs::remove(out / (name + ".diff.png"));
    const auto writeActual = [&] {
        EXPECT_EQ(writePNGFileAtomically(actual, out / (name + ".actual.png")).message, "");
    };
    const auto expected = UIImage::imageWithContentsOfFile(reference, actual.scale());
    if (!expected) {
        writeActual();
        ADD_FAILURE() << "no reference picture " << reference << "; what was drawn is in "
                      << out / (name + ".actual.png") << " (scripts/accept-golden.sh adopts it)";
        return;
    }
    if (expected->pixelWidth() != actual.pixelWidth() ||
        expected->pixelHeight() != actual.pixelHeight()) {
        writeActual();
        ADD_FAILURE() << name << ": drawn " << actual.pixelWidth() << " x " << actual.pixelHeight()
                      << ", reference " << expected->pixelWidth() << " x "
                      << expected->pixelHeight();
        return;
    }
    const auto& a = actual.rgba();
    const auto& e = expected->rgba();
    std::vector<std::uint8_t> diff(a.size());
    std::size_t differing = 0;
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); i += 4) {
        int d = 0;
        for (int c = 0; c < 4; ++c) {
            d = std::max(d, std::abs(int(a[i + c]) - int(e[i + c])));
        }
        worst = std::max(worst, d);
        const bool off = d > tolerance.channel;
        differing += off ? 1 : 0;
        // The reference faded to grey; red beyond the tolerance, yellow within it.
        const auto grey = static_cast<std::uint8_t>((e[i] + e[i + 1] + e[i + 2]) / 12 + 40);
        diff[i] = d > 0 ? 255 : grey;
        diff[i + 1] = off ? 0 : (d > 0 ? 200 : grey);
        diff[i + 2] = d > 0 ? 0 : grey;
        diff[i + 3] = 255;
    }
    const double fraction = double(differing) / double(a.size() / 4);
    if (fraction > tolerance.differingFraction) {
        writeActual();
        if (const auto image = UIImage::imageWithRGBA(actual.pixelWidth(), actual.pixelHeight(),
                                                      std::move(diff), actual.scale())) {
            writePNGFileAtomically(*image, out / (name + ".diff.png"));
        }
        ADD_FAILURE() << name << ": " << differing << " pixels (" << fraction * 100
                      << "%) differ by more than " << tolerance.channel << " (largest " << worst
                      << "); see " << out;
    }
}

} // namespace vantri::testing

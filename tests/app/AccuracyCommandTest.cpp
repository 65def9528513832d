// `vantri accuracy` as a person runs it: the quick run end to end, with its report checked
// against generous bounds, and the errors for what it cannot run. The plots are checked here too:
// PNG files of the chart's size with something drawn on them.
#include "app/AccuracyChart.h"
#include "tests/support/RunCommand.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/ScratchFolder.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <set>

namespace vantri {
namespace {

test::CommandRun accuracy(const std::string& args) {
    return test::runCommand(std::string(VANTRI_EXECUTABLE) + " accuracy " + args);
}

// The size of a PNG file and how many of its pixels are not the background's white.
struct Picture {
    int width = 0, height = 0;
    std::size_t inked = 0;
    std::size_t colours = 0;
};
Picture readPng(const std::filesystem::path& file) {
    Picture picture;
    cairo_surface_t* surface = cairo_image_surface_create_from_png(file.c_str());
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        picture.width = cairo_image_surface_get_width(surface);
        picture.height = cairo_image_surface_get_height(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        std::set<std::uint32_t> colours;
        for (int y = 0; y < picture.height; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
            for (int x = 0; x < picture.width; ++x) {
                const std::uint32_t rgb = row[x] & 0xffffff;
                picture.inked += rgb != 0xffffff ? 1 : 0;
                colours.insert(rgb);
            }
        }
        picture.colours = colours.size();
    }
    cairo_surface_destroy(surface);
    return picture;
}

TEST(AccuracyCommand, QuickRunWritesAReportWithinGenerousBounds) {
    test::ScratchFolder scratch;
    const auto out = scratch.path() / "report";
    // Under AddressSanitizer every session runs ten times slower: one seed from one distance
    // keeps the same checks to a few minutes.
    const std::string subset = test::kAddressSanitizer ? " --seeds 1 --distances 1" : "";
    const auto run = accuracy("--quick" + subset + " --jobs 2 --out '" + out.string() + "'");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("sessions per minute"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("real time per worker"), std::string::npos) << run.out;

    std::ifstream file(out / "report.json");
    const auto report = nlohmann::json::parse(file, nullptr, false);
    ASSERT_FALSE(report.is_discarded());
    // Every run accounted for: each one finished and gave its record.
    const auto& runs = report.at("runs");
    EXPECT_GT(runs.at("total").get<int>(), 0);
    EXPECT_EQ(runs.at("finished"), runs.at("total"));
    EXPECT_EQ(runs.at("failed").get<int>(), 0);
    const auto& records = report.at("records");
    ASSERT_FALSE(records.empty());
    std::map<std::string, std::size_t> perRun;
    std::size_t measured = 0;
    std::set<std::string> kinds;
    for (const auto& r : records) {
        perRun[r.at("room").get<std::string>() + r.at("profile").get<std::string>() +
               std::to_string(r.at("seed").get<int>()) +
               std::to_string(r.at("distance").get<double>()) + r.at("case").get<std::string>()]++;
        if (!r.at("value").is_null()) {
            ++measured;
            kinds.insert(r.at("hitKind").get<std::string>());
        }
    }
    EXPECT_EQ(perRun.size(), runs.at("total").get<std::size_t>());
    EXPECT_EQ(records.size(), perRun.size());
    EXPECT_GT(measured, records.size() / 2);
    EXPECT_TRUE(kinds.contains("plane"));
    EXPECT_TRUE(kinds.contains("feature")); // the office's whiteboard: paper on a plain wall
    EXPECT_FALSE(kinds.contains(""));

    // The ideal tracker leaves only the app's own error: a few per cent at most.
    bool sawIdeal = false;
    for (const auto& row : report.at("summaries")) {
        if (row.at("by") == "profile" && row.at("profile") == "ideal" &&
            row.at("kind") == "length") {
            sawIdeal = true;
            EXPECT_LT(row.at("relative").at("mean").get<double>(), 0.03);
            EXPECT_GT(row.at("measured").get<int>(), 0);
        }
    }
    EXPECT_TRUE(sawIdeal);
    EXPECT_EQ(report.at("goals").size(), 2u);

    std::ifstream md(out / "report.md");
    const std::string text((std::istreambuf_iterator<char>(md)), {});
    for (const char* section : {"## Goals", "## Lengths", "## Areas", "## Repeatability",
                                "## What the tracker's noise costs"}) {
        EXPECT_NE(text.find(section), std::string::npos) << section;
    }
    for (const char* plot : {"error-vs-distance.png", "error-vs-length.png", "histogram-ideal.png",
                             "histogram-depth-phone.png"}) {
        SCOPED_TRACE(plot);
        const Picture picture = readPng(out / plot);
        EXPECT_EQ(picture.width, AccuracyChart::kWidth);
        EXPECT_EQ(picture.height, AccuracyChart::kHeight);
        EXPECT_GT(picture.inked, 2000u);
        EXPECT_GT(picture.colours, 3u);
    }
}

TEST(AccuracyCommand, RefusesWhatItCannotRun) {
    test::ScratchFolder scratch;
    const std::string out = " --out '" + (scratch.path() / "r").string() + "'";
    struct Case {
        std::string args;
        std::string message;
    };
    const Case cases[] = {
        {"--rooms living-room,attic", "no built-in room is called \"attic\""},
        {"--profiles ideal,tin-can", "no tracking profile is called \"tin-can\""},
        {"--distances 1,x", "\"x\" is not a distance"},
        {"--distances 0", "\"0\" is not a distance"},
    };
    std::ofstream(scratch.path() / "a-file") << "not a folder";
    for (const auto& c : cases) {
        const auto run = accuracy(c.args + out);
        EXPECT_EQ(run.status, 2) << c.args << "\n" << run.out;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
    }
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "r"));
    // Before any run: a report that cannot be written is found at once.
    const auto file =
        accuracy("--rooms office --out '" + (scratch.path() / "a-file").string() + "'");
    EXPECT_EQ(file.status, 2) << file.out;
    EXPECT_NE(file.out.find("the report folder cannot be made"), std::string::npos) << file.out;
    EXPECT_EQ(file.out.find("sessions"), std::string::npos) << file.out;
}

TEST(AccuracyChart, DrawsSeriesAndBarsIntoAPngOfItsSize) {
    test::ScratchFolder scratch;
    AccuracyChart lines("Title", "x", "y");
    lines.addSeries({"one", {{0.5, 1.0}, {1.0, 2.0}, {NAN, 1.0}, {4.0, 0.5}}});
    lines.addSeries({"two", {{0.5, 0.2}}, AccuracyChart::Style::points});
    AccuracyChart bars("Bars", "x", "count");
    bars.setBars({-1, 0, 1, 2}, {3, 10, 4});
    AccuracyChart empty("Nothing", "x", "y");
    for (const auto& [chart, name] : {std::pair{&lines, "lines.png"}, std::pair{&bars, "bars.png"},
                                      std::pair{&empty, "empty.png"}}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(chart->writePng(scratch.path() / name), "");
        const Picture picture = readPng(scratch.path() / name);
        EXPECT_EQ(picture.width, AccuracyChart::kWidth);
        EXPECT_EQ(picture.height, AccuracyChart::kHeight);
        EXPECT_GT(picture.inked, 1000u); // at least the axes, ticks and title
    }
    // Bars and lines add their colour to the grey of the axes.
    EXPECT_GT(readPng(scratch.path() / "lines.png").colours,
              readPng(scratch.path() / "empty.png").colours);
    EXPECT_GT(readPng(scratch.path() / "bars.png").inked,
              readPng(scratch.path() / "empty.png").inked + 20000);
    EXPECT_NE(lines.writePng(scratch.path() / "no-such-folder" / "x.png"), "");
}

} // namespace
} // namespace vantri

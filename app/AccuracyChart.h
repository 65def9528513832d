// A plain chart for the accuracy report, drawn with Cairo into a PNG file: lines or points per
// series, or the bars of a histogram, over axes with round ticks, a title and a legend.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace vantri {

class AccuracyChart {
public:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 500;

    enum class Style { lines, points };
    struct Series {
        std::string name;
        std::vector<std::pair<double, double>> points; // (x, y); non-finite ones are left out
        Style style = Style::lines;
    };

    AccuracyChart(std::string title, std::string xLabel, std::string yLabel);

    void addSeries(Series series);
    // A histogram: bars between consecutive `edges`, `counts` one fewer than the edges.
    void setBars(std::vector<double> edges, std::vector<double> counts);

    // Empty when written; otherwise why not.
    std::string writePng(const std::filesystem::path& file) const;

private:
    std::string title_, xLabel_, yLabel_;
    std::vector<Series> series_;
    std::vector<double> edges_, counts_;
};

} // namespace vantri

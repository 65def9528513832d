#include "app/AccuracyChart.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>

namespace vantri {

namespace {

constexpr double kLeft = 80, kRight = 30, kTop = 50, kBottom = 60;

struct Colour {
    double r, g, b;
};
constexpr std::array<Colour, 6> kPalette{Colour{0.12, 0.47, 0.71}, Colour{0.85, 0.37, 0.01},
                                         Colour{0.17, 0.63, 0.17}, Colour{0.84, 0.15, 0.16},
                                         Colour{0.58, 0.40, 0.74}, Colour{0.55, 0.34, 0.29}};

// A tick step of 1, 2 or 5 times a power of ten giving about five ticks over `range`.
double tickStep(double range) {
    if (!(range > 0)) {
        return 1;
    }
    const double rough = range / 5;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double m : {1.0, 2.0, 5.0}) {
        if (m * power >= rough) {
            return m * power;
        }
    }
    return 10 * power;
}

std::string number(double value, double step) {
    char text[32];
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

struct Range {
    double low = INFINITY, high = -INFINITY;
    void take(double v) {
        if (std::isfinite(v)) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    // Round ends; a range of one value is widened, an empty one is 0 to 1.
    void round() {
        if (!(low <= high)) {
            low = 0, high = 1;
        }
        if (high - low < 1e-12) {
            const double pad = std::max(std::fabs(low) * 0.1, 1e-3);
            low -= pad, high += pad;
        }
        const double step = tickStep(high - low);
        low = std::floor(low / step) * step;
        high = std::ceil(high / step) * step;
    }
};

void text(cairo_t* cr, double x, double y, const std::string& s, double alignX, double size,
          bool bold = false) {
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, s.c_str(), &extents);
    cairo_move_to(cr, x - extents.x_advance * alignX, y);
    cairo_show_text(cr, s.c_str());
}

} // namespace

AccuracyChart::AccuracyChart(std::string title, std::string xLabel, std::string yLabel)
    : title_(std::move(title)), xLabel_(std::move(xLabel)), yLabel_(std::move(yLabel)) {}

void AccuracyChart::addSeries(Series series) {
    series_.push_back(std::move(series));
}

void AccuracyChart::setBars(std::vector<double> edges, std::vector<double> counts) {
    edges_ = std::move(edges);
    counts_ = std::move(counts);
}

std::string AccuracyChart::writePng(const std::filesystem::path& file) const {
    Range x, y;
    for (const auto& s : series_) {
        for (const auto& [px, py] : s.points) {
            if (std::isfinite(px) && std::isfinite(py)) {
                x.take(px);
                y.take(py);
            }
        }
    }
    for (std::size_t i = 0; i + 1 < edges_.size() && i < counts_.size(); ++i) {
        x.take(edges_[i]);
        x.take(edges_[i + 1]);
        y.take(counts_[i]);
    }
    y.take(0); // errors and counts are read from zero
    if (y.low <= y.high) {
        y.take(y.high + 0.05 * (y.high - y.low)); // the tallest bar or point clear of the frame
    }
    x.round();
    y.round();

    const std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight), cairo_surface_destroy);
    const std::unique_ptr<cairo_t, decltype(&cairo_destroy)> context(cairo_create(surface.get()),
                                                                     cairo_destroy);
    cairo_t* cr = context.get();
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);

    const double plotW = kWidth - kLeft - kRight, plotH = kHeight - kTop - kBottom;
    const auto px = [&](double v) { return kLeft + (v - x.low) / (x.high - x.low) * plotW; };
    const auto py = [&](double v) { return kTop + plotH - (v - y.low) / (y.high - y.low) * plotH; };

    // Grid and ticks.
    cairo_set_line_width(cr, 1);
    const double xStep = tickStep(x.high - x.low), yStep = tickStep(y.high - y.low);
    cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
    for (double v = x.low; v <= x.high + xStep * 1e-6; v += xStep) {
        cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
        cairo_move_to(cr, px(v), kTop);
        cairo_line_to(cr, px(v), kTop + plotH);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        text(cr, px(v), kTop + plotH + 18, number(v, xStep), 0.5, 12);
    }
    for (double v = y.low; v <= y.high + yStep * 1e-6; v += yStep) {
        cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
        cairo_move_to(cr, kLeft, py(v));
        cairo_line_to(cr, kLeft + plotW, py(v));
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        text(cr, kLeft - 8, py(v) + 4, number(v, yStep), 1.0, 12);
    }
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_rectangle(cr, kLeft, kTop, plotW, plotH);
    cairo_stroke(cr);
    text(cr, kWidth / 2.0, 30, title_, 0.5, 16, true);
    text(cr, kLeft + plotW / 2, kHeight - 15, xLabel_, 0.5, 13);
    cairo_save(cr);
    cairo_translate(cr, 20, kTop + plotH / 2);
    cairo_rotate(cr, -M_PI / 2);
    text(cr, 0, 0, yLabel_, 0.5, 13);
    cairo_restore(cr);

    // Bars.
    cairo_set_source_rgb(cr, kPalette[0].r, kPalette[0].g, kPalette[0].b);
    for (std::size_t i = 0; i + 1 < edges_.size() && i < counts_.size(); ++i) {
        const double left = px(edges_[i]) + 0.5, right = px(edges_[i + 1]) - 0.5;
        cairo_rectangle(cr, left, py(counts_[i]), std::max(right - left, 1.0),
                        py(0) - py(counts_[i]));
    }
    cairo_fill(cr);

    // Series and legend.
    for (std::size_t i = 0; i < series_.size(); ++i) {
        const auto& s = series_[i];
        const Colour c = kPalette[i % kPalette.size()];
        cairo_set_source_rgb(cr, c.r, c.g, c.b);
        cairo_set_line_width(cr, 2);
        bool drawing = false;
        for (const auto& [vx, vy] : s.points) {
            if (!std::isfinite(vx) || !std::isfinite(vy)) {
                drawing = false;
                continue;
            }
            if (s.style == Style::lines) {
                drawing ? cairo_line_to(cr, px(vx), py(vy)) : cairo_move_to(cr, px(vx), py(vy));
                drawing = true;
            }
        }
        if (s.style == Style::lines) {
            cairo_stroke(cr);
        }
        for (const auto& [vx, vy] : s.points) {
            if (std::isfinite(vx) && std::isfinite(vy)) {
                cairo_arc(cr, px(vx), py(vy), s.style == Style::lines ? 4 : 2.5, 0, 2 * M_PI);
                cairo_fill(cr);
            }
        }
        const double ly = kTop + 18 + 18 * static_cast<double>(i);
        cairo_rectangle(cr, kLeft + plotW - 170, ly - 9, 12, 12);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        text(cr, kLeft + plotW - 152, ly + 2, s.name, 0.0, 12);
    }

    cairo_surface_flush(surface.get());
    const cairo_status_t status = cairo_surface_write_to_png(surface.get(), file.c_str());
    if (status != CAIRO_STATUS_SUCCESS) {
        return file.string() + ": " + cairo_status_to_string(status);
    }
    return "";
}

} // namespace vantri

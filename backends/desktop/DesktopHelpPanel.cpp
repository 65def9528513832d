#include "backends/desktop/DesktopHelpPanel.h"

#include "platform/ui/CairoPixels.h"

#include <cairo.h>

#include <cmath>

namespace vantri {

namespace {

constexpr double kPadding = 14.0;
constexpr double kTitleSize = 16.0;
constexpr double kTextSize = 12.5;
constexpr double kLine = 19.0;
constexpr double kKeyColumn = 128.0;

} // namespace

const std::vector<std::pair<std::string, std::string>>& DesktopHelpPanel::entries() {
    static const auto* list = new std::vector<std::pair<std::string, std::string>>{
        {"W A S D / arrows", "walk"},           {"Q / E", "down / up"},
        {"Shift", "slowly, for fine aiming"},   {"Right-drag", "look around"},
        {"Space + mouse", "look around"},       {"Left click", "touch the screen"},
        {"H or F1", "show or hide these keys"}, {"Close the window", "quit"},
    };
    return *list;
}

double DesktopHelpPanel::height() {
    return 2 * kPadding + kTitleSize + 10.0 + kLine * static_cast<double>(entries().size());
}

std::shared_ptr<UIImage> DesktopHelpPanel::paint(double scale) {
    if (!(scale > 0.0) || !std::isfinite(scale)) {
        return nullptr;
    }
    const int width = static_cast<int>(std::ceil(kWidth * scale));
    const int h = static_cast<int>(std::ceil(height() * scale));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, h);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);

    const double r = 12.0, w = kWidth, ht = height();
    cairo_new_sub_path(cr);
    cairo_arc(cr, w - r, r, r, -M_PI / 2, 0);
    cairo_arc(cr, w - r, ht - r, r, 0, M_PI / 2);
    cairo_arc(cr, r, ht - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, r, r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 0.08, 0.08, 0.1, 0.86);
    cairo_fill(cr);

    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, kTitleSize);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, kPadding, kPadding + kTitleSize);
    cairo_show_text(cr, "Desktop keys");

    double y = kPadding + kTitleSize + 10.0 + kTextSize + 2.0;
    for (const auto& [key, what] : entries()) {
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(cr, kTextSize);
        cairo_set_source_rgb(cr, 1.0, 0.84, 0.35);
        cairo_move_to(cr, kPadding, y);
        cairo_show_text(cr, key.c_str());
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                               CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_source_rgb(cr, 0.92, 0.92, 0.92);
        cairo_move_to(cr, kPadding + kKeyColumn, y);
        cairo_show_text(cr, what.c_str());
        y += kLine;
    }
    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    std::shared_ptr<UIImage> image;
    if (ok) {
        image = UIImageFromCairoPixels(cairo_image_surface_get_data(surface), width, h,
                                       cairo_image_surface_get_stride(surface), true, scale);
    }
    cairo_surface_destroy(surface);
    return image;
}

} // namespace vantri

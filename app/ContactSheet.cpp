#include "app/ContactSheet.h"

#include "platform/ui/UIImage.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace vantri {

namespace {

constexpr int kThumbHeight = 520; // pixels: a phone picture's height on the sheet
constexpr int kColumns = 5;
constexpr int kGap = 16;
constexpr int kCaption = 28;

} // namespace

std::string writeContactSheet(const std::vector<std::filesystem::path>& pictures,
                              const std::filesystem::path& sheet) {
    std::vector<std::shared_ptr<UIImage>> images;
    std::vector<std::string> names;
    for (const auto& path : pictures) {
        if (auto image = UIImage::imageWithContentsOfFile(path, 1.0)) {
            images.push_back(std::move(image));
            names.push_back(path.filename().string());
        }
    }
    if (images.empty()) {
        return "none of the pictures could be read";
    }
    int thumbWidth = 0;
    for (const auto& image : images) {
        thumbWidth = std::max(
            thumbWidth, static_cast<int>(std::ceil(double(image->pixelWidth()) * kThumbHeight /
                                                   std::max(1, image->pixelHeight()))));
    }
    const int count = static_cast<int>(images.size());
    const int columns = std::min(count, kColumns);
    const int rows = (count + columns - 1) / columns;
    const int width = kGap + columns * (thumbWidth + kGap);
    const int height = kGap + rows * (kThumbHeight + kCaption + kGap);

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.12, 0.12, 0.13);
    cairo_paint(cr);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 15.0);
    for (int i = 0; i < count; ++i) {
        const UIImage& image = *images[static_cast<std::size_t>(i)];
        const int x = kGap + (i % columns) * (thumbWidth + kGap);
        const int y = kGap + (i / columns) * (kThumbHeight + kCaption + kGap);
        // Straight RGBA to Cairo's premultiplied native-endian ARGB.
        const int w = image.pixelWidth();
        const int h = image.pixelHeight();
        cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        unsigned char* data = cairo_image_surface_get_data(picture);
        const int stride = cairo_image_surface_get_stride(picture);
        const auto& rgba = image.rgba();
        for (int py = 0; py < h; ++py) {
            auto* row = reinterpret_cast<std::uint32_t*>(data + std::size_t(py) * stride);
            for (int px = 0; px < w; ++px) {
                const std::uint8_t* p = rgba.data() + (std::size_t(py) * w + px) * 4;
                const unsigned a = p[3];
                const auto pm = [a](unsigned c) { return (c * a + 127u) / 255u; };
                row[px] = (a << 24) | (pm(p[0]) << 16) | (pm(p[1]) << 8) | pm(p[2]);
            }
        }
        cairo_surface_mark_dirty(picture);
        const double scale = double(kThumbHeight) / h;
        const double drawnWidth = w * scale;
        cairo_save(cr);
        cairo_translate(cr, x + (thumbWidth - drawnWidth) / 2.0, y);
        cairo_scale(cr, scale, scale);
        cairo_set_source_surface(cr, picture, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(picture);

        const std::string& name = names[static_cast<std::size_t>(i)];
        cairo_text_extents_t extents;
        cairo_text_extents(cr, name.c_str(), &extents);
        cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
        cairo_move_to(cr, x + (thumbWidth - extents.x_advance) / 2.0, y + kThumbHeight + 20);
        cairo_show_text(cr, name.c_str());
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);

    // Back to straight RGBA for the project's PNG writer, which writes atomically.
    std::vector<std::uint8_t> out(std::size_t(width) * height * 4);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int py = 0; py < height; ++py) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(py) * stride);
        for (int px = 0; px < width; ++px) {
            const std::uint32_t p = row[px];
            std::uint8_t* o = out.data() + (std::size_t(py) * width + px) * 4;
            o[0] = static_cast<std::uint8_t>(p >> 16);
            o[1] = static_cast<std::uint8_t>(p >> 8);
            o[2] = static_cast<std::uint8_t>(p);
            o[3] = 255; // the sheet is opaque
        }
    }
    cairo_surface_destroy(surface);
    const auto image = UIImage::imageWithRGBA(width, height, std::move(out), 1.0);
    if (!image) {
        return "the sheet is too large to be a picture";
    }
    return writePNGFileAtomically(*image, sheet).message;
}

} // namespace vantri

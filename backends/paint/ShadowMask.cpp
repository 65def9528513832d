#include "backends/paint/ShadowMask.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vantri {

namespace {

constexpr double kMaxMaskPixels = 4096.0 * 4096.0;

// One pass of a centred box of 2r + 1 samples along a line; samples past the ends count as 0.
void boxLine(const unsigned char* in, std::ptrdiff_t step, unsigned char* out, int n, int r) {
    const int width = 2 * r + 1;
    std::uint32_t sum = 0;
    for (int i = 0; i < std::min(r, n); ++i) {
        sum += in[i * step];
    }
    for (int i = 0; i < n; ++i) {
        if (i + r < n) {
            sum += in[(i + r) * step];
        }
        out[i] = static_cast<unsigned char>((sum + width / 2) / width);
        if (i - r >= 0) {
            sum -= in[(i - r) * step];
        }
    }
}

CGRect deviceBox(const cairo_matrix_t& m, const CGRect& r) {
    double xs[4] = {r.minX(), r.maxX(), r.minX(), r.maxX()};
    double ys[4] = {r.minY(), r.minY(), r.maxY(), r.maxY()};
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (int i = 0; i < 4; ++i) {
        double x = xs[i], y = ys[i];
        cairo_matrix_transform_point(&m, &x, &y);
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

} // namespace

void blurAlpha(unsigned char* data, int width, int height, int stride, double sigma) {
    if (!(sigma > 0.0) || width < 1 || height < 1) {
        return;
    }
    // Box size for three passes that together approach the Gaussian.
    const double d = std::floor(sigma * 3.0 * std::sqrt(2.0 * M_PI) / 4.0 + 0.5);
    const int r = std::max(1, static_cast<int>(d / 2.0));
    std::vector<unsigned char> line(static_cast<std::size_t>(std::max(width, height)));
    for (int y = 0; y < height; ++y) {
        unsigned char* row = data + static_cast<std::ptrdiff_t>(y) * stride;
        for (int pass = 0; pass < 3; ++pass) {
            boxLine(row, 1, line.data(), width, r);
            std::copy(line.begin(), line.begin() + width, row);
        }
    }
    for (int x = 0; x < width; ++x) {
        unsigned char* column = data + x;
        for (int pass = 0; pass < 3; ++pass) {
            boxLine(column, stride, line.data(), height, r);
            for (int y = 0; y < height; ++y) {
                column[static_cast<std::ptrdiff_t>(y) * stride] = line[y];
            }
        }
    }
}

void paintShadow(cairo_t* cr, const std::function<void(cairo_t*)>& path, const CGRect& extents,
                 const ShadowStyle& style) {
    const double alpha = style.color.alpha * style.opacity;
    if (!(alpha > 0.0) || !(style.radius >= 0.0) || !std::isfinite(style.radius) ||
        !std::isfinite(style.offset.width) || !std::isfinite(style.offset.height)) {
        return;
    }
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    const double scale = std::sqrt(std::fabs(ctm.xx * ctm.yy - ctm.xy * ctm.yx));
    const double sigma = style.radius * scale * 0.5;
    const double margin = std::ceil(3.0 * sigma) + 2.0;

    CGRect shape = extents;
    shape.origin.x += style.offset.width;
    shape.origin.y += style.offset.height;
    CGRect box = deviceBox(ctm, shape);
    double cx0, cy0, cx1, cy1;
    cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
    const CGRect clip = deviceBox(ctm, CGRectMake(cx0, cy0, cx1 - cx0, cy1 - cy0));
    const double x0 = std::floor(std::max(box.minX() - margin, clip.minX() - margin));
    const double y0 = std::floor(std::max(box.minY() - margin, clip.minY() - margin));
    const double x1 = std::ceil(std::min(box.maxX() + margin, clip.maxX() + margin));
    const double y1 = std::ceil(std::min(box.maxY() + margin, clip.maxY() + margin));
    if (!(x1 > x0) || !(y1 > y0) || (x1 - x0) * (y1 - y0) > kMaxMaskPixels) {
        return;
    }
    const int w = static_cast<int>(x1 - x0);
    const int h = static_cast<int>(y1 - y0);

    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* m = cairo_create(mask);
    cairo_translate(m, -x0, -y0);
    cairo_transform(m, &ctm);
    cairo_translate(m, style.offset.width, style.offset.height);
    path(m);
    cairo_set_source_rgba(m, 0, 0, 0, 1);
    cairo_fill(m);
    cairo_destroy(m);
    cairo_surface_flush(mask);
    if (cairo_surface_status(mask) == CAIRO_STATUS_SUCCESS) {
        blurAlpha(cairo_image_surface_get_data(mask), w, h, cairo_image_surface_get_stride(mask),
                  sigma);
        cairo_surface_mark_dirty(mask);
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_set_source_rgba(cr, style.color.red, style.color.green, style.color.blue,
                              std::min(alpha, 1.0));
        cairo_mask_surface(cr, mask, x0, y0);
        cairo_restore(cr);
    }
    cairo_surface_destroy(mask);
}

} // namespace vantri

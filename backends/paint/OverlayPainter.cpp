#include "backends/paint/OverlayPainter.h"

#include "backends/paint/ShadowMask.h"
#include "platform/ui/CairoPixels.h"
#include "platform/ui/FontFaces.h"
#include "platform/ui/TipBubbleView.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace vantri {

namespace {

constexpr double kInvisibleAlpha = 0.5 / 255.0; // rounds to nothing in 8 bits
constexpr double kOpaqueAlpha = 1.0 - 0.5 / 255.0;

bool finite(const UIViewPresentation& p) {
    const auto& t = p.transform;
    return std::isfinite(p.center.x) && std::isfinite(p.center.y) &&
           std::isfinite(p.bounds.origin.x) && std::isfinite(p.bounds.origin.y) &&
           std::isfinite(p.bounds.size.width) && std::isfinite(p.bounds.size.height) &&
           std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d) &&
           std::isfinite(t.tx) && std::isfinite(t.ty);
}

void setColor(cairo_t* cr, const UIColor& c, double alpha) {
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, std::clamp(c.alpha * alpha, 0.0, 1.0));
}

void roundedRect(cairo_t* cr, const CGRect& r, double radius) {
    radius = std::clamp(std::isfinite(radius) ? radius : 0.0, 0.0,
                        std::min(r.width(), r.height()) * 0.5);
    if (radius <= 0.0) {
        cairo_rectangle(cr, r.minX(), r.minY(), r.width(), r.height());
        return;
    }
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.maxX() - radius, r.minY() + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, r.maxX() - radius, r.maxY() - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, r.minX() + radius, r.maxY() - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, r.minX() + radius, r.minY() + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

} // namespace

struct OverlayPainter::Impl {
    struct Prepared {
        std::weak_ptr<const UIImage> image;
        cairo_surface_t* surface = nullptr;
    };

    cairo_surface_t* canvas = nullptr;
    int width = 0;
    int height = 0;
    cairo_font_options_t* fontOptions = cairo_font_options_create();
    std::unordered_map<const UIImage*, Prepared> images;
    double time = 0.0;
    // The rendered picture of a content host (the AR view); empty while painting an overlay.
    OverlayPainter::ContentProvider content;

    Impl() { FontFaces::applyOptions(fontOptions); }
    ~Impl() {
        for (auto& [key, p] : images) {
            cairo_surface_destroy(p.surface);
        }
        if (canvas) {
            cairo_surface_destroy(canvas);
        }
        cairo_font_options_destroy(fontOptions);
    }

    bool resize(int w, int h) {
        if (canvas && w == width && h == height) {
            return true;
        }
        if (canvas) {
            cairo_surface_destroy(canvas);
        }
        canvas = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        if (cairo_surface_status(canvas) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(canvas);
            canvas = nullptr;
            return false;
        }
        width = w;
        height = h;
        return true;
    }

    // Images are immutable, so one converted surface serves every frame the image lives.
    cairo_surface_t* surfaceFor(const std::shared_ptr<UIImage>& image) {
        auto it = images.find(image.get());
        if (it != images.end()) {
            if (it->second.image.lock() == image) {
                return it->second.surface;
            }
            cairo_surface_destroy(it->second.surface); // an earlier image at the same address
            images.erase(it);
        }
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image->pixelWidth(),
                                                        image->pixelHeight());
        if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(s);
            return nullptr;
        }
        cairo_surface_flush(s);
        UIImageCopyToCairoPixels(*image, cairo_image_surface_get_data(s),
                                 cairo_image_surface_get_stride(s));
        cairo_surface_mark_dirty(s);
        images.emplace(image.get(), Prepared{image, s});
        return s;
    }

    void forgetDroppedImages() {
        for (auto it = images.begin(); it != images.end();) {
            if (it->second.image.expired()) {
                cairo_surface_destroy(it->second.surface);
                it = images.erase(it);
            } else {
                ++it;
            }
        }
    }

    void drawImage(cairo_t* cr, const std::shared_ptr<UIImage>& image, const CGRect& rect,
                   double alpha) {
        if (!image || !(rect.width() > 0.0) || !(rect.height() > 0.0)) {
            return;
        }
        cairo_surface_t* s = surfaceFor(image);
        if (!s) {
            return;
        }
        cairo_save(cr);
        cairo_translate(cr, rect.minX(), rect.minY());
        cairo_scale(cr, rect.width() / image->pixelWidth(), rect.height() / image->pixelHeight());
        cairo_set_source_surface(cr, s, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_rectangle(cr, 0, 0, image->pixelWidth(), image->pixelHeight());
        if (alpha >= kOpaqueAlpha) {
            cairo_fill(cr);
        } else {
            cairo_clip(cr);
            cairo_paint_with_alpha(cr, alpha);
        }
        cairo_restore(cr);
    }

    // Lines where the layout placed them, relative to (dx, dy).
    void drawText(cairo_t* cr, const UITextLayout& layout, double dx, double dy, double alpha) {
        cairo_set_font_options(cr, fontOptions);
        for (const auto& line : layout.lines) {
            for (const auto& segment : line.segments) {
                cairo_font_face_t* face = FontFaces::shared().face(segment.font.isBold());
                if (!face || segment.text.empty()) {
                    continue;
                }
                cairo_set_font_face(cr, face);
                cairo_set_font_size(cr, segment.font.pointSize());
                setColor(cr, segment.color, alpha);
                cairo_move_to(cr, dx + line.x + segment.x, dy + line.baseline);
                cairo_show_text(cr, segment.text.c_str());
            }
        }
        cairo_new_path(cr);
    }

    void drawLabel(cairo_t* cr, const UILabel& label, double alpha) {
        // Alignment has placed the lines in the bounds' width already.
        const CGRect b = label.bounds();
        drawText(cr, label.textLayout(), b.minX(), b.minY() + label.textTop(), alpha);
    }

    void drawButton(cairo_t* cr, const UIButton& button, double alpha) {
        const std::shared_ptr<UIImage> image = button.currentImage();
        if (!image) {
            return;
        }
        // At its own size, centred; shrunk to fit when larger.
        const CGRect b = button.bounds();
        const double w = image->width();
        const double h = image->height();
        const double s = std::min({1.0, b.width() / w, b.height() / h});
        drawImage(cr, image,
                  CGRectMake(b.midX() - w * s * 0.5, b.midY() - h * s * 0.5, w * s, h * s), alpha);
    }

    void drawTip(cairo_t* cr, const TipBubbleView& tip) {
        const CGRect bubble = tip.bubbleRect();
        const auto arrow = tip.arrowPoints();
        const double radius = tip.cornerRadius;
        const auto shape = [&](cairo_t* c) {
            roundedRect(c, bubble, radius);
            cairo_move_to(c, arrow[0].x, arrow[0].y);
            cairo_line_to(c, arrow[1].x, arrow[1].y);
            cairo_line_to(c, arrow[2].x, arrow[2].y);
            cairo_close_path(c);
        };
        double x0 = bubble.minX(), y0 = bubble.minY(), x1 = bubble.maxX(), y1 = bubble.maxY();
        for (const auto& p : arrow) {
            x0 = std::min(x0, p.x);
            y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x);
            y1 = std::max(y1, p.y);
        }
        paintShadow(cr, shape, CGRectMake(x0, y0, x1 - x0, y1 - y0),
                    {tip.shadowColor, tip.shadowOpacity, tip.shadowOffset, tip.shadowRadius});
        shape(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        setColor(cr, tip.bubbleColor, 1.0);
        cairo_fill(cr);
        // The text rectangle holds the widest line; the others keep their place beside it.
        const UITextLayout& layout = tip.textLayout();
        double left = INFINITY;
        for (const auto& line : layout.lines) {
            left = std::min(left, line.x);
        }
        if (!layout.lines.empty()) {
            const CGRect text = tip.textRect();
            drawText(cr, layout, text.minX() - left, text.minY(), 1.0);
        }
    }

    // Content that is drawn once, with no overlap, can take the view's alpha directly; the
    // rest is drawn into a group that is faded as a whole.
    static bool needsGroup(const UIView& view, bool hasBackground) {
        if (!view.subviews().empty() || dynamic_cast<const TipBubbleView*>(&view)) {
            return true;
        }
        const bool hasContent = dynamic_cast<const UILabel*>(&view) ||
                                dynamic_cast<const UIImageView*>(&view) ||
                                dynamic_cast<const UIButton*>(&view);
        return hasBackground && hasContent;
    }

    void drawView(cairo_t* cr, const UIView& view, bool root) {
        if (view.isHidden()) {
            return;
        }
        const UIViewPresentation p = view.presentation(time);
        if (p.alpha < kInvisibleAlpha || !finite(p)) {
            return;
        }
        const CGRect b = p.bounds;
        const auto& t = p.transform;
        if (std::fabs(t.a * t.d - t.b * t.c) < 1e-12) {
            return; // scaled down to nothing
        }
        cairo_save(cr);
        if (!root) {
            cairo_translate(cr, p.center.x, p.center.y);
            if (!t.isIdentity()) {
                cairo_matrix_t m;
                cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
                cairo_transform(cr, &m);
            }
            cairo_translate(cr, -b.width() * 0.5, -b.height() * 0.5);
        }
        cairo_translate(cr, -b.minX(), -b.minY());

        const CALayer& layer = view.layer();
        const bool hasBackground = p.backgroundColor && p.backgroundColor->alpha > 0.0;
        const bool group = p.alpha < kOpaqueAlpha && needsGroup(view, hasBackground);
        const double alpha = group ? 1.0 : p.alpha;
        if (group) {
            if (view.subviews().empty() || view.clipsToBounds()) {
                // Keeps the group's canvas no larger than what the view can cover.
                cairo_rectangle(cr, b.minX() - 64, b.minY() - 64, b.width() + 128,
                                b.height() + 128);
                cairo_clip(cr);
            }
            cairo_push_group(cr);
        }
        if (hasBackground) {
            if (layer.shadowOpacity > 0.0f) {
                paintShadow(cr, [&](cairo_t* c) { roundedRect(c, b, layer.cornerRadius); }, b,
                            {layer.shadowColor, layer.shadowOpacity, layer.shadowOffset,
                             layer.shadowRadius});
            }
            roundedRect(cr, b, layer.cornerRadius);
            setColor(cr, *p.backgroundColor, alpha);
            cairo_fill(cr);
        }
        if (view.clipsToBounds()) {
            roundedRect(cr, b, layer.cornerRadius);
            cairo_clip(cr);
        }
        if (view.isRenderedContentHost()) {
            if (content) {
                drawImage(cr, content(view), b, alpha);
            } else {
                // The picture drawn beneath the overlay shows here, covering the views beneath
                // the host as its picture would.
                cairo_save(cr);
                cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
                roundedRect(cr, b, layer.cornerRadius);
                cairo_fill(cr);
                cairo_restore(cr);
            }
        }
        if (const auto* label = dynamic_cast<const UILabel*>(&view)) {
            drawLabel(cr, *label, alpha);
        } else if (const auto* button = dynamic_cast<const UIButton*>(&view)) {
            drawButton(cr, *button, alpha);
        } else if (const auto* imageView = dynamic_cast<const UIImageView*>(&view)) {
            drawImage(cr, imageView->image(), imageView->imageRect(), alpha);
        } else if (const auto* tip = dynamic_cast<const TipBubbleView*>(&view)) {
            drawTip(cr, *tip);
        }
        for (const auto& subview : view.subviews()) {
            drawView(cr, *subview, false);
        }
        if (group) {
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, p.alpha);
        }
        cairo_restore(cr);
    }
};

OverlayPainter::OverlayPainter() : impl_(std::make_unique<Impl>()) {}
OverlayPainter::~OverlayPainter() = default;

std::size_t OverlayPainter::cachedImageCount() const {
    return impl_->images.size();
}

bool OverlayPainter::paintCanvas(const UIView& root, double scale, double time,
                                 const ContentProvider& content) {
    const CGRect b = root.bounds();
    if (!std::isfinite(scale) || scale <= 0.0 || !std::isfinite(time)) {
        return false;
    }
    const double pw = std::ceil(b.width() * scale - 1e-9);
    const double ph = std::ceil(b.height() * scale - 1e-9);
    if (!(pw >= 1.0 && ph >= 1.0 && pw <= UIImage::kMaxSide && ph <= UIImage::kMaxSide &&
          pw * ph <= static_cast<double>(UIImage::kMaxPixels))) {
        return false;
    }
    Impl& d = *impl_;
    if (!d.resize(static_cast<int>(pw), static_cast<int>(ph))) {
        return false;
    }
    d.time = time;
    d.forgetDroppedImages();
    d.content = content;
    cairo_t* cr = cairo_create(d.canvas);
    if (content) {
        // A whole screen: what no view covers is the display's black.
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
    } else {
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    }
    cairo_scale(cr, scale, scale);
    d.drawView(cr, root, true);
    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    d.content = nullptr;
    cairo_surface_flush(d.canvas);
    return ok;
}

std::shared_ptr<UIImage> OverlayPainter::paintScreen(const UIView& root, double scale, double time,
                                                     const ContentProvider& content) {
    if (!content || !paintCanvas(root, scale, time, content)) {
        return nullptr;
    }
    const Impl& d = *impl_;
    return UIImageFromCairoPixels(cairo_image_surface_get_data(d.canvas), d.width, d.height,
                                  cairo_image_surface_get_stride(d.canvas), true, scale);
}

std::shared_ptr<UIImage> OverlayPainter::paint(const UIView& root, double scale, double time) {
    if (!paintCanvas(root, scale, time, {})) {
        return nullptr;
    }
    const Impl& d = *impl_;
    return UIImageFromCairoPixels(cairo_image_surface_get_data(d.canvas), d.width, d.height,
                                  cairo_image_surface_get_stride(d.canvas), true, scale);
}

std::shared_ptr<UIImage> OverlayPainter::paintOver(const UIImage& frame, const UIView& root,
                                                   double time) {
    if (!paintCanvas(root, frame.scale(), time, {}) || impl_->width != frame.pixelWidth() ||
        impl_->height != frame.pixelHeight()) {
        return nullptr;
    }
    const Impl& d = *impl_;
    std::vector<std::uint8_t> out = frame.rgba();
    const unsigned char* data = cairo_image_surface_get_data(d.canvas);
    const int stride = cairo_image_surface_get_stride(d.canvas);
    for (int y = 0; y < d.height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
        std::uint8_t* f = out.data() + std::size_t(y) * d.width * 4u;
        for (int x = 0; x < d.width; ++x, f += 4) {
            const std::uint32_t p = row[x];
            const unsigned a = p >> 24;
            if (a == 0) {
                continue;
            }
            const unsigned oc[3] = {(p >> 16) & 0xFFu, (p >> 8) & 0xFFu, p & 0xFFu};
            const unsigned rest = 255u - a;
            const unsigned fa = f[3];
            if (fa == 255) {
                // The canvas is premultiplied already: c = oc + fc (1 - a).
                for (int c = 0; c < 3; ++c) {
                    f[c] = static_cast<std::uint8_t>(oc[c] + (f[c] * rest + 127u) / 255u);
                }
                continue;
            }
            const unsigned fw = fa * rest;       // frame weight, scaled by 255
            const unsigned a255 = a * 255u + fw; // out alpha, scaled by 255
            for (int c = 0; c < 3; ++c) {
                const unsigned v = (oc[c] * 255u * 255u + f[c] * fw + a255 / 2) / a255;
                f[c] = static_cast<std::uint8_t>(std::min(v, 255u));
            }
            f[3] = static_cast<std::uint8_t>((a255 + 127u) / 255u);
        }
    }
    return UIImage::imageWithRGBA(d.width, d.height, std::move(out), frame.scale());
}

std::shared_ptr<UIImage> UIImageCompositeOver(const UIImage& overlay, const UIImage& frame) {
    if (overlay.pixelWidth() != frame.pixelWidth() ||
        overlay.pixelHeight() != frame.pixelHeight()) {
        return nullptr;
    }
    std::vector<std::uint8_t> out = frame.rgba();
    const std::uint8_t* o = overlay.rgba().data();
    std::uint8_t* f = out.data();
    const std::size_t n = out.size();
    for (std::size_t i = 0; i < n; i += 4) {
        const unsigned oa = o[i + 3];
        if (oa == 0) {
            continue;
        }
        if (oa == 255) {
            std::copy(o + i, o + i + 4, f + i);
            continue;
        }
        const unsigned fa = f[i + 3];
        const unsigned rest = 255u - oa;
        if (fa == 255) {
            for (int c = 0; c < 3; ++c) {
                f[i + c] =
                    static_cast<std::uint8_t>((o[i + c] * oa + f[i + c] * rest + 127u) / 255u);
            }
            continue;
        }
        // General case, with alphas in 0...255: a = oa + fa (1 - oa); c = (oc oa + fc fa (1 - oa))
        // / a.
        const unsigned fw = fa * rest;        // frame weight, scaled by 255
        const unsigned a255 = oa * 255u + fw; // out alpha, scaled by 255
        for (int c = 0; c < 3; ++c) {
            f[i + c] =
                static_cast<std::uint8_t>((o[i + c] * oa * 255u + f[i + c] * fw + a255 / 2) / a255);
        }
        f[i + 3] = static_cast<std::uint8_t>((a255 + 127u) / 255u);
    }
    return UIImage::imageWithRGBA(frame.pixelWidth(), frame.pixelHeight(), std::move(out),
                                  frame.scale());
}

} // namespace vantri

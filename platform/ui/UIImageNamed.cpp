// Named application images: SVG icons drawn once per process with librsvg.
#include "platform/foundation/NSBundle.h"
#include "platform/ui/CairoPixels.h"
#include "platform/ui/UIImage.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <atomic>
#include <cmath>
#include <iostream>
#include <map>
#include <mutex>

namespace vantri {

namespace {

std::atomic<double> gNamedImageScale{2.0};

struct NamedImages {
    std::mutex mutex;
    std::map<std::pair<std::string, double>, std::shared_ptr<UIImage>> images; // null: missing
};

NamedImages& namedImages() {
    static NamedImages* cache = new NamedImages(); // lives to the end of the process
    return *cache;
}

bool plainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

} // namespace

void UIImage::setNamedImageScale(double scale) {
    if (std::isfinite(scale) && scale > 0.0) {
        gNamedImageScale.store(scale);
    }
}

double UIImage::namedImageScale() {
    return gNamedImageScale.load();
}

std::shared_ptr<UIImage> UIImage::imageWithContentsOfSVGFile(const std::filesystem::path& path,
                                                             double scale) {
    if (!std::isfinite(scale) || scale <= 0.0) {
        return nullptr;
    }
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_file(path.c_str(), &error);
    if (!handle) {
        if (error) {
            g_error_free(error);
        }
        return nullptr;
    }
    double w = 0.0;
    double h = 0.0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h)) {
        gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
        RsvgLength width, height;
        RsvgRectangle viewBox;
        rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &width, &hasHeight, &height,
                                             &hasViewBox, &viewBox);
        if (hasViewBox) {
            w = viewBox.width;
            h = viewBox.height;
        }
    }
    std::shared_ptr<UIImage> image;
    const double pw = std::ceil(w * scale - 1e-9);
    const double ph = std::ceil(h * scale - 1e-9);
    if (std::isfinite(pw) && std::isfinite(ph) && pw >= 1.0 && ph >= 1.0 && pw <= kMaxSide &&
        ph <= kMaxSide && pw * ph <= static_cast<double>(kMaxPixels)) {
        cairo_surface_t* surface = cairo_image_surface_create(
            CAIRO_FORMAT_ARGB32, static_cast<int>(pw), static_cast<int>(ph));
        cairo_t* cr = cairo_create(surface);
        const RsvgRectangle viewport{0.0, 0.0, w * scale, h * scale};
        if (rsvg_handle_render_document(handle, cr, &viewport, &error) &&
            cairo_status(cr) == CAIRO_STATUS_SUCCESS) {
            cairo_surface_flush(surface);
            image = UIImageFromCairoPixels(cairo_image_surface_get_data(surface),
                                           static_cast<int>(pw), static_cast<int>(ph),
                                           cairo_image_surface_get_stride(surface), true, scale);
        }
        if (error) {
            g_error_free(error);
        }
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    g_object_unref(handle);
    return image;
}

std::shared_ptr<UIImage> UIImage::imageNamed(std::string_view name) {
    const double scale = namedImageScale();
    NamedImages& cache = namedImages();
    std::lock_guard lock(cache.mutex);
    auto key = std::make_pair(std::string(name), scale);
    if (auto it = cache.images.find(key); it != cache.images.end()) {
        return it->second;
    }
    std::shared_ptr<UIImage> image;
    if (plainName(name)) {
        const NSBundle& bundle = NSBundle::mainBundle();
        const std::string resource = "images/" + std::string(name);
        if (const auto svg = bundle.pathForResource(resource, "svg")) {
            image = imageWithContentsOfSVGFile(*svg, scale);
            if (!image) {
                std::cerr << "images: " << svg->string() << " is not an SVG image we can draw\n";
            }
        } else if (const auto png = bundle.pathForResource(resource, "png")) {
            image = imageWithContentsOfFile(*png, 1.0);
            if (!image) {
                std::cerr << "images: " << png->string() << " is not a PNG image we can read\n";
            }
        } else {
            std::cerr << "images: no image named \"" << name << "\" in "
                      << (bundle.resourcePath() / "images").string() << '\n';
        }
    } else {
        std::cerr << "images: \"" << name << "\" is not an image name\n";
    }
    cache.images.emplace(std::move(key), image);
    return image;
}

} // namespace vantri

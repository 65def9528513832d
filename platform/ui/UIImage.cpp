#include "platform/ui/UIImage.h"

#include "platform/ui/CairoPixels.h"

#include <cairo.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace vantri {

namespace {

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

bool validSize(std::int64_t width, std::int64_t height) {
    return width >= 1 && height >= 1 && width <= UIImage::kMaxSide && height <= UIImage::kMaxSide &&
           width * height <= UIImage::kMaxPixels;
}

std::uint32_t readBigEndian32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// The PNG header names the size before any pixel is decoded; checking it first keeps a hostile
// file from asking Cairo for gigabytes.
bool pngHeaderAcceptable(std::string_view png) {
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (png.size() < 24 || std::memcmp(png.data(), kSignature, 8) != 0 ||
        png.substr(12, 4) != "IHDR") {
        return false;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(png.data());
    return validSize(readBigEndian32(bytes + 16), readBigEndian32(bytes + 20));
}

struct ReadCursor {
    std::string_view rest;
};

cairo_status_t readFromCursor(void* closure, unsigned char* data, unsigned int length) {
    auto* cursor = static_cast<ReadCursor*>(closure);
    if (cursor->rest.size() < length) {
        return CAIRO_STATUS_READ_ERROR;
    }
    std::memcpy(data, cursor->rest.data(), length);
    cursor->rest.remove_prefix(length);
    return CAIRO_STATUS_SUCCESS;
}

cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
    try {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    } catch (const std::bad_alloc&) {
        return CAIRO_STATUS_NO_MEMORY;
    }
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

std::shared_ptr<UIImage> UIImage::imageWithRGBA(int width, int height,
                                                std::vector<std::uint8_t> rgba, double scale) {
    if (!validSize(width, height) || !std::isfinite(scale) || scale <= 0.0 ||
        rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u) {
        return nullptr;
    }
    return std::shared_ptr<UIImage>(new UIImage(width, height, std::move(rgba), scale));
}

std::shared_ptr<UIImage> UIImage::imageWithData(std::string_view png, double scale) {
    if (!pngHeaderAcceptable(png) || !std::isfinite(scale) || scale <= 0.0) {
        return nullptr;
    }
    ReadCursor cursor{png};
    Surface surface(cairo_image_surface_create_from_png_stream(readFromCursor, &cursor));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        return nullptr;
    }
    const cairo_format_t format = cairo_image_surface_get_format(surface.get());
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) {
        return nullptr;
    }
    cairo_surface_flush(surface.get());
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    if (data == nullptr) {
        return nullptr;
    }
    return UIImageFromCairoPixels(data, cairo_image_surface_get_width(surface.get()),
                                  cairo_image_surface_get_height(surface.get()),
                                  cairo_image_surface_get_stride(surface.get()),
                                  format == CAIRO_FORMAT_ARGB32, scale);
}

std::shared_ptr<UIImage> UIImage::imageWithContentsOfFile(const std::filesystem::path& path,
                                                          double scale) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return nullptr;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return nullptr;
    }
    return imageWithData(bytes, scale);
}

std::optional<std::array<std::uint8_t, 4>> UIImage::pixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return std::nullopt;
    }
    const std::size_t i = (std::size_t(y) * width_ + x) * 4u;
    return std::array<std::uint8_t, 4>{rgba_[i], rgba_[i + 1], rgba_[i + 2], rgba_[i + 3]};
}

bool UIImage::isOpaque() const {
    for (std::size_t i = 3; i < rgba_.size(); i += 4) {
        if (rgba_[i] != 255) {
            return false;
        }
    }
    return true;
}

std::optional<std::string> UIImagePNGRepresentation(const UIImage& image) {
    const bool opaque = image.isOpaque();
    const cairo_format_t format = opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
    const int width = image.pixelWidth();
    const int height = image.pixelHeight();
    Surface surface(cairo_image_surface_create(format, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        return std::nullopt;
    }
    cairo_surface_flush(surface.get());
    UIImageCopyToCairoPixels(image, cairo_image_surface_get_data(surface.get()),
                             cairo_image_surface_get_stride(surface.get()));
    cairo_surface_mark_dirty(surface.get());
    std::string png;
    if (cairo_surface_write_to_png_stream(surface.get(), appendToString, &png) !=
        CAIRO_STATUS_SUCCESS) {
        return std::nullopt;
    }
    return png;
}

FileError writePNGFileAtomically(const UIImage& image, const std::filesystem::path& path) {
    const std::optional<std::string> png = UIImagePNGRepresentation(image);
    if (!png) {
        return {path.string() + ": cannot encode the image as PNG: " + std::strerror(ENOMEM),
                ENOMEM};
    }
    return writeFileAtomically(path, *png);
}

} // namespace vantri

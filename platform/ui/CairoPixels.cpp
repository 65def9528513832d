/*
 * Converts pixels between straight RGBA bytes and premultiplied native ARGB words through two
 * 256×256 tables, built once, indexed by alpha then colour. The image functions walk rows by
 * stride and hand each row to the row converters, so each pixel costs only lookups.
 */
#include "platform/ui/CairoPixels.h"

#include <array>
#include <vector>

namespace vantri {

namespace {

// unpremultiplied[a][c]: the straight value of colour c at alpha a (0 when a is 0), rounded.
struct Tables {
    std::array<std::array<std::uint8_t, 256>, 256> straight{};
    std::array<std::array<std::uint8_t, 256>, 256> premultiplied{};

    Tables() {
        for (unsigned a = 0; a < 256; ++a) {
            for (unsigned c = 0; c < 256; ++c) {
                // Rounded division back to straight colour, clamped because a colour above its
                // alpha cannot come from valid premultiplied data; a=128, c=64 gives
                // (16320+64)/128 = 128.
                const unsigned s = a == 0 ? 0u : (c * 255u + a / 2u) / a;
                straight[a][c] = static_cast<std::uint8_t>(s > 255u ? 255u : s);
                // Rounded premultiply: c=128, a=128 gives (16384+127)/255 = 64, and
                // straight[128][64] gives 128 back.
                premultiplied[a][c] = static_cast<std::uint8_t>((c * a + 127u) / 255u);
            }
        }
    }
};

const Tables& tables() {
    // A function-local static builds the 128 KB of tables on first use, once, even when first used
    // from several threads.
    static const Tables t;
    return t;
}

} // namespace

void cairoRowToRGBA(const std::uint32_t* in, std::uint8_t* out, int count) {
    const Tables& t = tables();
    for (int x = 0; x < count; ++x, out += 4) {
        const std::uint32_t p = in[x];
        // Alpha sits in the top byte of the native word whatever the byte order in memory.
        const unsigned a = p >> 24;
        // Opaque pixels need no division, so their channels are copied straight out of the word.
        if (a == 255) {
            out[0] = static_cast<std::uint8_t>(p >> 16);
            out[1] = static_cast<std::uint8_t>(p >> 8);
            out[2] = static_cast<std::uint8_t>(p);
            out[3] = 255;
        } else {
            const auto& row = t.straight[a];
            out[0] = row[(p >> 16) & 0xFF];
            out[1] = row[(p >> 8) & 0xFF];
            out[2] = row[p & 0xFF];
            out[3] = static_cast<std::uint8_t>(a);
        }
    }
}

void rgbaRowToCairo(const std::uint8_t* in, std::uint32_t* out, int count) {
    const Tables& t = tables();
    for (int x = 0; x < count; ++x, in += 4) {
        const std::uint8_t a = in[3];
        const auto& row = t.premultiplied[a];
        out[x] = (std::uint32_t{a} << 24) | (std::uint32_t{row[in[0]]} << 16) |
                 (std::uint32_t{row[in[1]]} << 8) | row[in[2]];
    }
}

std::shared_ptr<UIImage> UIImageFromCairoPixels(const unsigned char* data, int width, int height,
                                                int stride, bool hasAlpha, double scale) {
    if (width < 1 || height < 1 || width > UIImage::kMaxSide || height > UIImage::kMaxSide) {
        return nullptr;
    }
    // The size is computed in size_t so that width × height × 4 cannot overflow int.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4u);
    for (int y = 0; y < height; ++y) {
        // Rows are stride bytes apart, which may exceed width × 4 when the surface pads its rows.
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
        std::uint8_t* out = rgba.data() + std::size_t(y) * width * 4u;
        cairoRowToRGBA(row, out, width);
        // In RGB24 the top byte carries no alpha, so each pixel is made opaque after its row is
        // converted.
        if (!hasAlpha) {
            for (int x = 0; x < width; ++x) {
                out[x * 4 + 3] = 255;
            }
        }
    }
    return UIImage::imageWithRGBA(width, height, std::move(rgba), scale);
}

// The surface must be at least the image's size, with stride at least width × 4; only the image's
// own rows are written.
void UIImageCopyToCairoPixels(const UIImage& image, unsigned char* data, int stride) {
    const int width = image.pixelWidth();
    const std::uint8_t* in = image.rgba().data();
    for (int y = 0; y < image.pixelHeight(); ++y) {
        rgbaRowToCairo(in + std::size_t(y) * width * 4u,
                       reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * stride), width);
    }
}

} // namespace vantri

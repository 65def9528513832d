// Conversions between UIImage's straight RGBA bytes and Cairo's image surface pixels
// (premultiplied ARGB in native-endian 32-bit words), shared by PNG coding, SVG icons and the
// overlay painter. Whole rows at a time through lookup tables: the painter converts a full
// screen every frame.
#pragma once

#include "platform/ui/UIImage.h"

#include <cstdint>
#include <memory>

namespace vantri {

// A UIImage from surface pixels; with hasAlpha false (RGB24) every pixel is opaque. Absent
// when the size is not one UIImage accepts.
std::shared_ptr<UIImage> UIImageFromCairoPixels(const unsigned char* data, int width, int height,
                                                int stride, bool hasAlpha, double scale);

// Writes the image's pixels premultiplied into an ARGB32 surface of the same size.
void UIImageCopyToCairoPixels(const UIImage& image, unsigned char* data, int stride);

// One row each way; `count` pixels.
void cairoRowToRGBA(const std::uint32_t* in, std::uint8_t* out, int count);
void rgbaRowToCairo(const std::uint8_t* in, std::uint32_t* out, int count);

} // namespace vantri

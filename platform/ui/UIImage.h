// A picture in memory: straight (not premultiplied) RGBA, 8 bits a channel, rows top to bottom,
// with the scale that maps its pixels to points. Snapshots, golden images and icons all use it.
#pragma once

#include "platform/foundation/AtomicFile.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantri {

class UIImage {
public:
    // Cairo cannot make surfaces wider or taller than this.
    static constexpr int kMaxSide = 32767;
    // Refuses files that would need more memory than any picture of ours (a 16k x 16k RGBA image
    // is 1 GiB), so a crafted header cannot make us allocate without bound.
    static constexpr std::int64_t kMaxPixels = std::int64_t{16384} * 16384;

    // Absent unless 1 <= width, height <= kMaxSide, width x height <= kMaxPixels,
    // rgba.size() == width x height x 4 and scale is finite and positive.
    static std::shared_ptr<UIImage>
    imageWithRGBA(int width, int height, std::vector<std::uint8_t> rgba, double scale = 1.0);
    // A PNG file or PNG bytes; absent when it cannot be read or decoded.
    static std::shared_ptr<UIImage> imageWithContentsOfFile(const std::filesystem::path& path,
                                                            double scale = 1.0);
    static std::shared_ptr<UIImage> imageWithData(std::string_view png, double scale = 1.0);

    // An application image by name: images/<name>.svg in the main bundle, drawn at
    // namedImageScale(), or else images/<name>.png. Each is read once per process and then
    // shared. Absent, with one message on stderr per name, when there is no such image, it
    // cannot be read, or the name is not a plain file name.
    static std::shared_ptr<UIImage> imageNamed(std::string_view name);
    // Pixels per point that named SVG images are drawn at: the main screen's scale, which sets
    // it. Values that are not finite and positive are ignored.
    static void setNamedImageScale(double scale);
    static double namedImageScale();
    // An SVG document drawn at its own size in points (its width and height, else its view
    // box) times `scale`; absent when it cannot be read or would be too large.
    static std::shared_ptr<UIImage> imageWithContentsOfSVGFile(const std::filesystem::path& path,
                                                               double scale);

    int pixelWidth() const { return width_; }
    int pixelHeight() const { return height_; }
    double scale() const { return scale_; }
    // Size in points, as layout sees it.
    double width() const { return width_ / scale_; }
    double height() const { return height_ / scale_; }

    const std::vector<std::uint8_t>& rgba() const { return rgba_; }
    // Absent outside the image.
    std::optional<std::array<std::uint8_t, 4>> pixelAt(int x, int y) const;
    bool isOpaque() const;

private:
    UIImage(int width, int height, std::vector<std::uint8_t> rgba, double scale)
        : width_(width), height_(height), scale_(scale), rgba_(std::move(rgba)) {}

    int width_;
    int height_;
    double scale_;
    std::vector<std::uint8_t> rgba_;
};

// PNG bytes of the image; absent only when the encoder fails (out of memory). Opaque images are
// written as RGB and come back exactly. Cairo keeps colour premultiplied by alpha, so a
// translucent pixel's colour loses precision as its alpha falls (within 1 for alpha >= 128), and
// a fully transparent pixel comes back as (0, 0, 0, 0).
std::optional<std::string> UIImagePNGRepresentation(const UIImage& image);

// Encodes the whole PNG in memory first and then replaces `path` atomically, so a full disk or a
// folder that cannot be written leaves the old file (or none) and never a torn one. Empty message
// on success; otherwise it names the file and the reason (e.g. "No space left on device").
FileError writePNGFileAtomically(const UIImage& image, const std::filesystem::path& path);

} // namespace vantri

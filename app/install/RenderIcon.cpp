// Build-time tool: draws the app's SVG icon as a PNG of a given size in pixels, for desktops that
// look up a bitmap size before the scalable one.
//   vantri_render_icon ICON.svg SIZE OUT.png
#include "platform/ui/UIImage.h"

#include <charconv>
#include <iostream>
#include <string_view>

int main(int argc, char** argv) {
    using namespace vantri;
    if (argc != 4) {
        std::cerr << "usage: vantri_render_icon ICON.svg SIZE OUT.png\n";
        return 2;
    }
    const std::string_view sizeText(argv[2]);
    int size = 0;
    const auto [end, ec] =
        std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size);
    if (ec != std::errc() || end != sizeText.data() + sizeText.size() || size < 1 ||
        size > UIImage::kMaxSide) {
        std::cerr << "vantri_render_icon: " << sizeText << " is not a size in pixels\n";
        return 2;
    }
    // Drawn once at its own size to learn it, then again at the scale that fills `size`.
    const auto natural = UIImage::imageWithContentsOfSVGFile(argv[1], 1.0);
    if (!natural || natural->pixelWidth() != natural->pixelHeight()) {
        std::cerr << "vantri_render_icon: " << argv[1]
                  << " is not a square SVG image we can draw\n";
        return 1;
    }
    const auto icon =
        UIImage::imageWithContentsOfSVGFile(argv[1], double(size) / natural->pixelWidth());
    if (!icon || icon->pixelWidth() != size || icon->pixelHeight() != size) {
        std::cerr << "vantri_render_icon: cannot draw " << argv[1] << " at " << size << " pixels\n";
        return 1;
    }
    if (const FileError error = writePNGFileAtomically(*icon, argv[3]); !error.message.empty()) {
        std::cerr << "vantri_render_icon: " << error.message << '\n';
        return 1;
    }
    return 0;
}

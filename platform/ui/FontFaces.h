// The DejaVu faces every piece of text is measured and drawn with, found once through
// fontconfig, and unhinted scaled fonts for measuring, so that sizes do not depend on a pixel
// grid. 3-D labels, 2-D labels and the overlay painter all come here, so text metrics agree
// everywhere. Safe to use from any thread.
#pragma once

#include "platform/ui/UIFont.h"

#include <cairo.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vantri {

class FontFaces {
public:
    static FontFaces& shared();

    // The font file a face is drawn from; absent when fontconfig finds none at all.
    std::optional<std::string> file(bool bold);
    // The Cairo face; it lives to the end of the process. Null when there is no font at all.
    cairo_font_face_t* face(bool bold);
    // The options text is measured and drawn with: no hinting of outlines or metrics.
    static void applyOptions(cairo_font_options_t* options);

    // Runs fn(font) under the cache's lock with the unhinted font of that size in points at an
    // identity transform, or fn(nullptr) when there is no font. Do not keep the pointer.
    template <typename Fn> auto withScaledFont(bool bold, double size, Fn&& fn) {
        std::lock_guard lock(mutex_);
        return fn(scaledFont(bold, size));
    }
    template <typename Fn> auto withScaledFont(const UIFont& font, Fn&& fn) {
        return withScaledFont(font.isBold(), font.pointSize(), std::forward<Fn>(fn));
    }

private:
    struct Face {
        std::string file;
        cairo_font_face_t* face = nullptr;
        bool tried = false;
    };

    FontFaces() = default;
    const Face& faceLocked(bool bold);
    cairo_scaled_font_t* scaledFont(bool bold, double size);

    std::mutex mutex_;
    Face faces_[2];
    std::map<std::pair<bool, double>, cairo_scaled_font_t*> scaled_;
};

// Replaces what is not UTF-8, and control characters other than '\n', with U+FFFD, so that
// whatever text arrives can be measured and drawn.
std::string sanitizeDisplayText(std::string_view text);

// Length of the well-formed UTF-8 sequence at text[i] (1 to 4), or 0 when there is none.
std::size_t utf8SequenceLength(std::string_view text, std::size_t i);

} // namespace vantri

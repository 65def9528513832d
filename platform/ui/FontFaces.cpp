#include "platform/ui/FontFaces.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <iostream>

namespace vantri {

namespace {

constexpr const char* kFamily = "DejaVu Sans";
constexpr std::size_t kMaxCachedSizes = 64;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// The code point of the sequence at s[i]; 0 length when it is not well formed.
std::size_t decodeUtf8(std::string_view s, std::size_t i, char32_t& cp) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    std::size_t len = 0;
    char32_t min = 0;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > s.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return len;
}

} // namespace

FontFaces& FontFaces::shared() {
    static FontFaces* faces = new FontFaces(); // lives to the end of the process
    return *faces;
}

std::optional<std::string> FontFaces::file(bool bold) {
    std::lock_guard lock(mutex_);
    const Face& f = faceLocked(bold);
    return f.face ? std::optional<std::string>(f.file) : std::nullopt;
}

cairo_font_face_t* FontFaces::face(bool bold) {
    std::lock_guard lock(mutex_);
    return faceLocked(bold).face;
}

void FontFaces::applyOptions(cairo_font_options_t* options) {
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
}

const FontFaces::Face& FontFaces::faceLocked(bool bold) {
    Face& f = faces_[bold ? 1 : 0];
    if (f.face || f.tried) {
        return f;
    }
    f.tried = true;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(kFamily));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_BOOK);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddInteger(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) {
        std::cerr << "fonts: no font found for " << kFamily
                  << "; text will have no size (install fonts-dejavu-core)\n";
        return f;
    }
    FcChar8* family = nullptr;
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FAMILY, 0, &family) != FcResultMatch ||
        std::string_view(reinterpret_cast<const char*>(family)) != kFamily) {
        std::cerr << "fonts: " << kFamily << " is not installed; text sizes will "
                  << "not match the reference fonts (install fonts-dejavu-core)\n";
    }
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        f.file = reinterpret_cast<const char*>(file);
    }
    f.face = cairo_ft_font_face_create_for_pattern(match);
    FcPatternDestroy(match);
    if (cairo_font_face_status(f.face) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(f.face);
        f.face = nullptr;
    }
    return f;
}

cairo_scaled_font_t* FontFaces::scaledFont(bool bold, double size) {
    const auto key = std::make_pair(bold, size);
    if (auto it = scaled_.find(key); it != scaled_.end()) {
        return it->second;
    }
    const Face& f = faceLocked(bold);
    if (!f.face) {
        return nullptr;
    }
    if (scaled_.size() >= kMaxCachedSizes) {
        for (auto& [k, font] : scaled_) {
            cairo_scaled_font_destroy(font);
        }
        scaled_.clear();
    }
    cairo_matrix_t fontMatrix;
    cairo_matrix_t identity;
    cairo_matrix_init_scale(&fontMatrix, size, size);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    applyOptions(options);
    cairo_scaled_font_t* font = cairo_scaled_font_create(f.face, &fontMatrix, &identity, options);
    cairo_font_options_destroy(options);
    if (cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS) {
        cairo_scaled_font_destroy(font);
        return nullptr;
    }
    scaled_.emplace(key, font);
    return font;
}

std::size_t utf8SequenceLength(std::string_view text, std::size_t i) {
    char32_t cp = 0;
    return i < text.size() ? decodeUtf8(text, i, cp) : 0;
}

std::string sanitizeDisplayText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t len = decodeUtf8(text, i, cp);
        if (len == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        if ((cp < 0x20 && cp != '\n') || cp == 0x7F) {
            out += kReplacement;
        } else {
            out.append(text.substr(i, len));
        }
        i += len;
    }
    return out;
}

} // namespace vantri

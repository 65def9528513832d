#include "platform/scenegraph/SCNTextLayout.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <map>
#include <mutex>
#include <utility>

namespace vantri {

namespace {

constexpr const char* kFamily = "DejaVu Sans";
constexpr std::size_t kMaxCachedSizes = 64;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

struct Face {
    std::string file;
    cairo_font_face_t* face = nullptr;
};

// Fonts are looked up once per face and scaled fonts kept per size; the renderer's thread may
// measure too, so everything here sits behind one lock.
class FontCache {
public:
    static FontCache& shared() {
        static FontCache* cache = new FontCache(); // lives to the end of the process
        return *cache;
    }

    std::optional<std::string> file(bool bold) {
        std::lock_guard lock(mutex_);
        const Face& f = face(bold);
        return f.face ? std::optional<std::string>(f.file) : std::nullopt;
    }

    template <typename Fn> auto withScaledFont(bool bold, double size, Fn&& fn) {
        std::lock_guard lock(mutex_);
        cairo_scaled_font_t* font = scaledFont(bold, size);
        return fn(font);
    }

private:
    const Face& face(bool bold) {
        Face& f = faces_[bold ? 1 : 0];
        if (f.face || triedFace_[bold ? 1 : 0]) {
            return f;
        }
        triedFace_[bold ? 1 : 0] = true;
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
            std::cerr << "scenegraph: no font found for " << kFamily
                      << "; labels will have no size (install fonts-dejavu-core)\n";
            return f;
        }
        FcChar8* family = nullptr;
        FcChar8* file = nullptr;
        if (FcPatternGetString(match, FC_FAMILY, 0, &family) != FcResultMatch ||
            std::string_view(reinterpret_cast<const char*>(family)) != kFamily) {
            std::cerr << "scenegraph: " << kFamily << " is not installed; label sizes will "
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

    cairo_scaled_font_t* scaledFont(bool bold, double size) {
        const auto key = std::make_pair(bold, size);
        if (auto it = scaled_.find(key); it != scaled_.end()) {
            return it->second;
        }
        const Face& f = face(bold);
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
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_scaled_font_t* font =
            cairo_scaled_font_create(f.face, &fontMatrix, &identity, options);
        cairo_font_options_destroy(options);
        if (cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS) {
            cairo_scaled_font_destroy(font);
            return nullptr;
        }
        scaled_.emplace(key, font);
        return font;
    }

    std::mutex mutex_;
    Face faces_[2];
    bool triedFace_[2] = {false, false};
    std::map<std::pair<bool, double>, cairo_scaled_font_t*> scaled_;
};

// Length of the UTF-8 sequence at s[i] and its code point; 0 when it is not well formed.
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

std::string SCNTextSanitize(std::string_view text) {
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

std::optional<std::string> SCNTextFontFile(const UIFont& font) {
    return FontCache::shared().file(font.isBold());
}

SCNTextLayout SCNTextLayoutMake(std::string_view text, const UIFont& font,
                                CATextLayerAlignmentMode alignment) {
    SCNTextLayout layout;
    const double size = font.pointSize();
    if (text.empty() || !std::isfinite(size) || size <= 0.0) {
        return layout;
    }
    const std::string clean = SCNTextSanitize(text);
    FontCache::shared().withScaledFont(font.isBold(), size, [&](cairo_scaled_font_t* scaled) {
        if (!scaled) {
            return;
        }
        cairo_font_extents_t fe;
        cairo_scaled_font_extents(scaled, &fe);
        layout.ascent = static_cast<float>(fe.ascent);
        layout.descent = static_cast<float>(fe.descent);

        std::size_t start = 0;
        for (;;) {
            const std::size_t end = std::min(clean.find('\n', start), clean.size());
            SCNTextLine line;
            line.text = clean.substr(start, end - start);
            if (!line.text.empty()) {
                cairo_text_extents_t te;
                cairo_scaled_font_text_extents(scaled, line.text.c_str(), &te);
                line.width = static_cast<float>(te.x_advance);
            }
            layout.lines.push_back(std::move(line));
            if (end >= clean.size()) {
                break;
            }
            start = end + 1;
        }
    });
    if (layout.lines.empty()) {
        return layout;
    }
    for (const auto& line : layout.lines) {
        layout.width = std::max(layout.width, line.width);
    }
    const float lineHeight = layout.ascent + layout.descent;
    layout.height = lineHeight * static_cast<float>(layout.lines.size());
    // The first line is at the top: y grows upwards in the scene.
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
        SCNTextLine& line = layout.lines[i];
        line.baseline = layout.height - lineHeight * static_cast<float>(i) - layout.ascent;
        switch (alignment) {
        case CATextLayerAlignmentMode::right:
            line.x = layout.width - line.width;
            break;
        case CATextLayerAlignmentMode::center:
            line.x = (layout.width - line.width) * 0.5f;
            break;
        default:
            line.x = 0.0f;
            break;
        }
    }
    return layout;
}

} // namespace vantri

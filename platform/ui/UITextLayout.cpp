#include "platform/ui/UITextLayout.h"

#include "platform/ui/FontFaces.h"

#include <algorithm>
#include <cmath>

namespace vantri {

namespace {

constexpr double kSlack = 1e-6; // a line exactly as wide as the box still fits
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

enum class Kind { word, space, newline };

struct Char {
    std::string bytes;
    std::size_t attr; // index into the style list
    double width;
    Kind kind;
};

struct Style {
    UIFont font;
    UIColor color;
};

void appendChars(std::vector<Char>& out, const std::string& clean, std::size_t attr,
                 const UIFont& font) {
    FontFaces::shared().withScaledFont(font, [&](cairo_scaled_font_t* scaled) {
        for (std::size_t i = 0; i < clean.size();) {
            const std::size_t len = std::max<std::size_t>(1, utf8SequenceLength(clean, i));
            Char c{clean.substr(i, len), attr, 0.0, Kind::word};
            if (c.bytes == "\n") {
                c.kind = Kind::newline;
            } else {
                c.kind = c.bytes == " " ? Kind::space : Kind::word;
                if (scaled) {
                    cairo_text_extents_t te;
                    cairo_scaled_font_text_extents(scaled, c.bytes.c_str(), &te);
                    c.width = te.x_advance;
                }
            }
            out.push_back(std::move(c));
            i += len;
        }
    });
}

struct LineRange {
    std::vector<Char> chars; // no newlines, no trailing spaces
};

double widthOf(const std::vector<Char>& chars) {
    double w = 0.0;
    for (const auto& c : chars) {
        w += c.width;
    }
    return w;
}

void trimTrailingSpaces(std::vector<Char>& chars) {
    while (!chars.empty() && chars.back().kind == Kind::space) {
        chars.pop_back();
    }
}

std::vector<LineRange> breakLines(const std::vector<Char>& chars, double maxWidth) {
    std::vector<LineRange> lines;
    const std::size_t n = chars.size();
    const bool wrap = maxWidth > 0.0;
    std::size_t start = 0;
    while (start < n) {
        std::size_t j = start;
        std::size_t breakAt = start; // just after a run of spaces that follows a word
        double width = 0.0;
        std::size_t end = n;
        std::size_t next = n;
        bool ended = false;
        while (j < n && chars[j].kind != Kind::newline) {
            const Char& c = chars[j];
            if (wrap && c.kind == Kind::word && j > start && width + c.width > maxWidth + kSlack) {
                end = next = breakAt > start ? breakAt : j;
                ended = true;
                break;
            }
            width += c.width;
            ++j;
            if (c.kind == Kind::space && (j == n || chars[j].kind != Kind::space)) {
                breakAt = j;
            }
        }
        if (!ended) {
            end = j;
            next = j < n ? j + 1 : j; // past the newline
        }
        LineRange line;
        line.chars.assign(chars.begin() + static_cast<std::ptrdiff_t>(start),
                          chars.begin() + static_cast<std::ptrdiff_t>(end));
        trimTrailingSpaces(line.chars);
        lines.push_back(std::move(line));
        start = next;
        // A paragraph that ends the text with '\n' still owns the empty line after it.
        if (start == n && !ended && j < n) {
            lines.push_back({});
        }
    }
    return lines;
}

} // namespace

double UITextWidth(const UIFont& font, std::string_view text) {
    const std::string clean = sanitizeDisplayText(text);
    return FontFaces::shared().withScaledFont(font, [&](cairo_scaled_font_t* scaled) {
        if (!scaled || clean.empty()) {
            return 0.0;
        }
        cairo_text_extents_t te;
        cairo_scaled_font_text_extents(scaled, clean.c_str(), &te);
        return te.x_advance;
    });
}

UIFontMetrics UIFontMetricsFor(const UIFont& font) {
    return FontFaces::shared().withScaledFont(font, [](cairo_scaled_font_t* scaled) {
        if (!scaled) {
            return UIFontMetrics{};
        }
        cairo_font_extents_t fe;
        cairo_scaled_font_extents(scaled, &fe);
        return UIFontMetrics{fe.ascent, fe.descent};
    });
}

UITextLayout UITextLayoutMake(const NSAttributedString& text, const UITextLayoutOptions& options) {
    UITextLayout layout;
    std::vector<Style> styles;
    std::vector<Char> chars;
    for (const auto& run : text.runs()) {
        const UIFont font = run.attributes.font.value_or(options.font);
        if (!std::isfinite(font.pointSize()) || font.pointSize() <= 0.0) {
            continue; // nothing of it could be seen
        }
        styles.push_back({font, run.attributes.foregroundColor.value_or(options.color)});
        appendChars(chars, sanitizeDisplayText(text.string().substr(run.location, run.length)),
                    styles.size() - 1, font);
    }
    if (chars.empty()) {
        return layout;
    }
    const double maxWidth = std::isfinite(options.maxWidth) ? options.maxWidth : 0.0;
    std::vector<LineRange> ranges = breakLines(chars, maxWidth);

    const auto metricsOf = [&](const LineRange& r) {
        UIFontMetrics m;
        if (r.chars.empty()) {
            return UIFontMetricsFor(options.font);
        }
        std::size_t last = styles.size();
        for (const auto& c : r.chars) {
            if (c.attr == last) {
                continue;
            }
            last = c.attr;
            const UIFontMetrics f = UIFontMetricsFor(styles[c.attr].font);
            m.ascent = std::max(m.ascent, f.ascent);
            m.descent = std::max(m.descent, f.descent);
        }
        return m;
    };

    std::size_t keep = ranges.size();
    if (options.numberOfLines > 0) {
        keep = std::min(keep, static_cast<std::size_t>(options.numberOfLines));
    }
    if (options.maxHeight > 0.0) {
        double bottom = 0.0;
        for (std::size_t i = 0; i < keep; ++i) {
            const UIFontMetrics m = metricsOf(ranges[i]);
            bottom += m.ascent + m.descent;
            if (i > 0 && bottom > options.maxHeight + kSlack) {
                keep = i;
                break;
            }
        }
    }
    if (keep < ranges.size()) {
        layout.truncated = true;
        ranges.resize(keep);
        LineRange& last = ranges.back();
        const std::size_t attr = last.chars.empty() ? 0 : last.chars.back().attr;
        Char ellipsis{std::string(kEllipsis), attr, UITextWidth(styles[attr].font, kEllipsis),
                      Kind::word};
        while (!last.chars.empty() && maxWidth > 0.0 &&
               widthOf(last.chars) + ellipsis.width > maxWidth + kSlack) {
            last.chars.pop_back();
        }
        trimTrailingSpaces(last.chars);
        last.chars.push_back(std::move(ellipsis));
    }

    double top = 0.0;
    double widest = 0.0;
    for (const auto& r : ranges) {
        UITextLine line;
        const UIFontMetrics m = metricsOf(r);
        line.top = top;
        line.height = m.ascent + m.descent;
        line.baseline = top + m.ascent;
        std::size_t attr = styles.size();
        for (const auto& c : r.chars) {
            if (c.attr != attr) {
                attr = c.attr;
                line.segments.push_back(
                    {{}, styles[attr].font, styles[attr].color, line.width, 0.0});
            }
            line.segments.back().text += c.bytes;
            line.segments.back().width += c.width;
            line.width += c.width;
        }
        top += line.height;
        widest = std::max(widest, line.width);
        layout.lines.push_back(std::move(line));
    }
    const double box = maxWidth > 0.0 ? maxWidth : widest;
    for (auto& line : layout.lines) {
        switch (options.alignment) {
        case NSTextAlignmentCenter:
            line.x = (box - line.width) * 0.5;
            break;
        case NSTextAlignmentRight:
            line.x = box - line.width;
            break;
        default:
            line.x = 0.0;
            break;
        }
    }
    layout.size = {widest, top};
    return layout;
}

} // namespace vantri

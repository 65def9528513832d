// A view that shows text: plain text in one font and colour, or attributed text with runs of
// their own. Setting one replaces the other. The text is laid out in the bounds' width and
// centred vertically; lines that do not fit end in an ellipsis.
#pragma once

#include "platform/ui/NSAttributedString.h"
#include "platform/ui/UITextLayout.h"
#include "platform/ui/UIView.h"

#include <optional>
#include <string>

namespace vantri {

class UILabel : public UIView {
public:
    UILabel();
    explicit UILabel(const CGRect& frame);

    const std::string& text() const { return attributedText_.string(); }
    // Plain text in the label's font and colour.
    void setText(std::string text);
    const NSAttributedString& attributedText() const { return attributedText_; }
    void setAttributedText(NSAttributedString text);
    // The system font of size 17 and black unless set; runs without their own use these.
    const UIFont& font() const { return font_; }
    void setFont(const UIFont& font);
    const UIColor& textColor() const { return textColor_; }
    void setTextColor(const UIColor& color);
    NSTextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(NSTextAlignment alignment);
    // 0: as many lines as the height holds. 1 unless set.
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines);

    // The text laid out in the current bounds (cached until something changes).
    const UITextLayout& textLayout() const;
    // Where the first line's top lies in the bounds: the text block is centred vertically.
    double textTop() const;
    // The size the text needs within `size` (a zero width or height means no limit).
    CGSize sizeThatFits(const CGSize& size) const;

    void layoutSubviews() override { cached_.reset(); }

private:
    void changed() {
        cached_.reset();
        setNeedsDisplay();
    }
    UITextLayoutOptions optionsFor(double width, double height) const;

    NSAttributedString attributedText_;
    UIFont font_ = UIFont::systemFontOfSize(17);
    UIColor textColor_ = UIColor::blackColor();
    NSTextAlignment alignment_ = NSTextAlignmentNatural;
    int numberOfLines_ = 1;
    mutable std::optional<UITextLayout> cached_;
};

} // namespace vantri

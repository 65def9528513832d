#include "platform/ui/UILabel.h"

#include <algorithm>

namespace vantri {

UILabel::UILabel() {
    setUserInteractionDefault(false);
}

UILabel::UILabel(const CGRect& frame) : UIView(frame) {
    setUserInteractionDefault(false);
}

// The screen sets its labels every frame, mostly to what they already show: setting the same
// value again changes nothing drawn and does not ask for a repaint.
void UILabel::setText(std::string text) {
    setAttributedText(NSAttributedString(std::move(text)));
}

void UILabel::setAttributedText(NSAttributedString text) {
    if (text == attributedText_) {
        return;
    }
    attributedText_ = std::move(text);
    changed();
}

void UILabel::setFont(const UIFont& font) {
    if (font == font_) {
        return;
    }
    font_ = font;
    changed();
}

void UILabel::setTextColor(const UIColor& color) {
    if (color == textColor_) {
        return;
    }
    textColor_ = color;
    changed();
}

void UILabel::setTextAlignment(NSTextAlignment alignment) {
    alignment_ = alignment;
    changed();
}

void UILabel::setNumberOfLines(int lines) {
    numberOfLines_ = std::max(0, lines);
    changed();
}

UITextLayoutOptions UILabel::optionsFor(double width, double height) const {
    UITextLayoutOptions o;
    o.font = font_;
    o.color = textColor_;
    o.maxWidth = width;
    o.maxHeight = height;
    o.numberOfLines = numberOfLines_;
    o.alignment = alignment_;
    return o;
}

const UITextLayout& UILabel::textLayout() const {
    if (!cached_) {
        // Plain text takes the label's font and colour; attributed runs keep their own.
        cached_ =
            UITextLayoutMake(attributedText_, optionsFor(bounds().width(), bounds().height()));
    }
    return *cached_;
}

double UILabel::textTop() const {
    return (bounds().height() - textLayout().size.height) * 0.5;
}

CGSize UILabel::sizeThatFits(const CGSize& size) const {
    return UITextLayoutMake(attributedText_, optionsFor(size.width, size.height)).size;
}

} // namespace vantri

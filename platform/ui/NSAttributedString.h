// Text with runs of attributes (font and foreground colour), as labels draw it. Locations and
// lengths count bytes of the UTF-8 text.
#pragma once

#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vantri {

struct NSAttributes {
    std::optional<UIFont> font;             // NSFontAttributeName
    std::optional<UIColor> foregroundColor; // NSForegroundColorAttributeName

    bool operator==(const NSAttributes&) const = default;
};

struct NSAttributedRun {
    std::size_t location = 0;
    std::size_t length = 0;
    NSAttributes attributes;

    bool operator==(const NSAttributedRun&) const = default;
};

class NSAttributedString {
public:
    NSAttributedString() = default;
    explicit NSAttributedString(std::string text, NSAttributes attributes = {});

    const std::string& string() const { return text_; }
    std::size_t length() const { return text_.size(); }
    // Runs cover the text without gaps, in order; neighbours never carry equal attributes.
    const std::vector<NSAttributedRun>& runs() const { return runs_; }
    // Attributes of the character at `index`; empty attributes past the end.
    NSAttributes attributesAtIndex(std::size_t index) const;

    bool operator==(const NSAttributedString&) const = default;

protected:
    void append(const NSAttributedString& other);

private:
    std::string text_;
    std::vector<NSAttributedRun> runs_;
};

class NSMutableAttributedString : public NSAttributedString {
public:
    using NSAttributedString::NSAttributedString;

    void appendAttributedString(const NSAttributedString& other) { append(other); }
};

} // namespace vantri

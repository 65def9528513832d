#include "platform/ui/UIFont.h"

#include <ostream>

namespace vantri {

UIFont UIFont::systemFontOfSize(double pointSize, UIFontWeight weight) {
    return UIFont(pointSize, weight);
}

UIFont UIFont::boldSystemFontOfSize(double pointSize) {
    return UIFont(pointSize, UIFontWeightBold);
}

std::ostream& operator<<(std::ostream& os, const UIFont& f) {
    return os << f.fontName() << ' ' << f.pointSize() << "pt (weight " << f.weight() << ')';
}

} // namespace vantri

#include "platform/ui/UIColor.h"

#include <ostream>

namespace vantri {

std::ostream& operator<<(std::ostream& os, const UIColor& c) {
    return os << "rgba(" << c.red << ", " << c.green << ", " << c.blue << ", " << c.alpha << ')';
}

} // namespace vantri

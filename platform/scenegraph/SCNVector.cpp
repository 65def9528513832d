/*
 * Stream output for the vector types as parenthesised, comma-separated components; for example,
 * SCNVector3{1, 2, 3} prints (1, 2, 3).
 */
#include "platform/scenegraph/SCNVector.h"

#include <ostream>

namespace vantri {

std::ostream& operator<<(std::ostream& os, const SCNVector3& v) {
    return os << '(' << v.x << ", " << v.y << ", " << v.z << ')';
}

std::ostream& operator<<(std::ostream& os, const SCNVector4& v) {
    return os << '(' << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ')';
}

} // namespace vantri

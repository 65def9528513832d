// One of the eight bars that make up the focus square's outline: half of one edge. Opening
// shortens it towards its corner, so the open square shows four corner brackets; closing
// lengthens it back.
#pragma once

#include "platform/scenegraph/SCNNode.h"
#include "platform/ui/UIColor.h"

#include <string>

namespace vantri {

class FocusSquareSegment final : public SCNNode {
public:
    // Towards smaller y, larger y, smaller x, larger x of the square node.
    enum class Direction { up = 0, down = 1, left = 2, right = 3 };

    // A plane `length` long and `thickness` wide, across (horizontal) or along (vertical) y.
    FocusSquareSegment(std::string name, float length, float thickness, const UIColor& color,
                       bool vertical);

    // Shortens (or lengthens) the bar to `newLength` and moves it so that its end next to the
    // corner stays put. Animated inside a transaction.
    void open(Direction direction, double newLength);
    // Back to the full half-edge of 0.5, moving away from the corner by as much.
    void close(Direction direction);
};

} // namespace vantri

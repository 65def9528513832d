/*
 * Resizes and moves one bar of the focus square's outline. Moves left or right change the plane's
 * width and x; moves up or down change its height and y. The offset is always measured from the
 * closed length 0.5, so each call expects the bar to be in the other state when it is made.
 */
#include "scene/FocusSquareSegment.h"

#include "platform/scenegraph/SCNGeometry.h"
#include "scene/NodeUtilities.h"

namespace vantri {
namespace {

// Half the side of the square node's outline: a closed segment spans a full half-edge.
constexpr double kClosedLength = 0.5;

bool alongX(FocusSquareSegment::Direction d) {
    return d == FocusSquareSegment::Direction::left || d == FocusSquareSegment::Direction::right;
}

void moveBy(SCNNode& node, FocusSquareSegment::Direction direction, float e) {
    SCNVector3 p = node.position();
    switch (direction) {
    case FocusSquareSegment::Direction::up:
        p.y -= e;
        break;
    case FocusSquareSegment::Direction::down:
        p.y += e;
        break;
    case FocusSquareSegment::Direction::left:
        p.x -= e;
        break;
    case FocusSquareSegment::Direction::right:
        p.x += e;
        break;
    }
    node.setPosition(p);
}

} // namespace

FocusSquareSegment::FocusSquareSegment(std::string name, float length, float thickness,
                                       const UIColor& color, bool vertical) {
    auto plane =
        SCNPlane::planeWithWidth(vertical ? thickness : length, vertical ? length : thickness);
    plane->setMaterials({makeMaterial(color, false)});
    setGeometry(plane);
    setName(std::move(name));
}

void FocusSquareSegment::open(Direction direction, double newLength) {
    // A node whose geometry is not a plane is left untouched.
    auto* plane = dynamic_cast<SCNPlane*>(geometry().get());
    if (!plane) {
        return;
    }
    if (alongX(direction)) {
        plane->setWidth(newLength);
    } else {
        plane->setHeight(newLength);
    }
    const double size = alongX(direction) ? plane->width() : plane->height();
    // Opening to 0.2 moves the bar by 0.25 - 0.1 = 0.15: a bar centred at x = -0.241 and moving
    // left ends at -0.391, so its outer end stays at -0.491.
    moveBy(*this, direction, static_cast<float>(kClosedLength / 2.0 - size / 2.0));
}

void FocusSquareSegment::close(Direction direction) {
    auto* plane = dynamic_cast<SCNPlane*>(geometry().get());
    if (!plane) {
        return;
    }
    double old = 0.0;
    if (alongX(direction)) {
        old = plane->width();
        plane->setWidth(kClosedLength);
    } else {
        old = plane->height();
        plane->setHeight(kClosedLength);
    }
    // Uses the length from before the change, so closing a 0.2 bar moves it back by the same 0.15.
    moveBy(*this, direction, static_cast<float>(kClosedLength / 2.0 - old / 2.0));
}

} // namespace vantri

// Groups scene changes into one animation. Between begin() and commit(), a change to an
// animatable property (node position, orientation, scale and opacity; geometry sizes) sets the
// model value at once and animates what is drawn from the old look to the new one over the
// transaction's duration. The completion block runs on the main queue once every animation
// begun inside the transaction, nested ones included, has ended, never before.
// Main thread only, like the rest of the scene graph.
#pragma once

#include "platform/quartzcore/CAMediaTimingFunction.h"

#include <functional>

namespace vantri {

class SCNTransaction {
public:
    // Opens a transaction; a nested one starts with its parent's duration, timing and
    // disableActions.
    static void begin();
    // Closes the innermost transaction. Without an open transaction it does nothing.
    static void commit();

    // Seconds; 0 (the default) means changes take effect without animation.
    static double animationDuration();
    static void setAnimationDuration(double seconds);
    // Linear unless set.
    static CAMediaTimingFunction animationTimingFunction();
    static void setAnimationTimingFunction(CAMediaTimingFunction function);
    static void setCompletionBlock(std::function<void()> block);
    // While set, changes apply without animation.
    static bool disableActions();
    static void setDisableActions(bool disable);

    // How many transactions are open on this thread.
    static int depth();
};

} // namespace vantri

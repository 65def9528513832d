// The application's delegate: at launch it counts the launch, starts the two usage reporters
// and queues the window whose root is the measuring screen.
#pragma once

#include "platform/ui/UIApplication.h"

#include <optional>
#include <string_view>

namespace vantri {

class AppDelegate : public UIApplicationDelegate {
public:
    // The name UIApplicationMain is given for it.
    static constexpr std::string_view kClassName = "AppDelegate";
    // Makes the class known to UIApplicationMain under kClassName.
    static void registerClass();

    // The window is not there when this returns: it is made by a block on the main queue.
    bool applicationDidFinishLaunchingWithOptions(
        UIApplication& application,
        const std::optional<UIApplicationLaunchOptions>& launchOptions) override;
};

} // namespace vantri

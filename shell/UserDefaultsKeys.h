// The names under which the app keeps its own values in the user's defaults, and the two
// preferences it only reads.
#pragma once

namespace vantri {

struct UserDefaultsKeys {
    static constexpr const char* numberOfRuns = "numberOfRuns";
    static constexpr const char* isUnitChangePopShown = "isUnitChangePopShown";
    static constexpr const char* lastVersionPromptedForReview = "lastVersionPromptedForReview";
    // The desktop window has shown its key panel at a first start.
    static constexpr const char* isDesktopHelpShown = "isDesktopHelpShown";

    // Written by the user (`vantri defaults write`), never by the app.
    static constexpr const char* defaultUnit = "com.ruler.defaultUnit";
    static constexpr const char* displayFocus = "com.ruler.displayFocus";
};

} // namespace vantri

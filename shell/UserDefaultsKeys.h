// The names under which the app keeps its own values in the user's defaults, and the two
// preferences it only reads.
#pragma once

namespace vantri {

struct UserDefaultsKeys {
    static constexpr const char* numberOfRuns = "numberOfRuns";
    static constexpr const char* isUnitChangePopShown = "isUnitChangePopShown";
    static constexpr const char* lastVersionPromptedForReview = "lastVersionPromptedForReview";

    // Written by the user (`vantri defaults write`), never by the app.
    static constexpr const char* defaultUnit = "com.ruler.defaultUnit";
    static constexpr const char* displayFocus = "com.ruler.displayFocus";
};

} // namespace vantri

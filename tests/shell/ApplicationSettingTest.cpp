/*
 * Checks how ApplicationSetting reads the default unit and the focus display preference from user
 * defaults. It covers the fallbacks centimeter and on when the stored values are missing or
 * unusable. Each read happens in a fresh child process, and a second read after the store changes
 * shows that the first answers stay fixed.
 */
#include "shell/ApplicationSetting.h"

#include "platform/foundation/NSUserDefaults.h"
#include "shell/UserDefaultsKeys.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vantri {
namespace {

using test::runInChild;

// Reads both preferences in a fresh process whose defaults hold `stored`, then changes the
// store and reads again: the first answers are kept for the rest of the process.
std::string readPreferences(const NSDefaultsDictionary& stored) {
    test::ScratchFolder home;
    return runInChild([&] {
        NSUserDefaults::setStandardUserDefaultsFile(home.path() / "defaults.json");
        auto& defaults = NSUserDefaults::standardUserDefaults();
        // An empty dictionary leaves the defaults file untouched, which is the nothing-stored
        // case.
        if (!stored.empty()) {
            defaults.setValuesForKeysWithDictionary(stored);
        }
        std::ostringstream text;
        text << ApplicationSetting::defaultUnit() << ' ' << ApplicationSetting::displayFocus();
        // These changes must not show in the second read, since the first answers are kept.
        defaults.setObjectForKey(std::string("meter"), UserDefaultsKeys::defaultUnit);
        defaults.setObjectForKey(false, UserDefaultsKeys::displayFocus);
        text << " / " << ApplicationSetting::defaultUnit() << ' '
             << ApplicationSetting::displayFocus();
        return text.str();
    });
}

TEST(ApplicationSetting, PreferencesAndTheirFallbacks) {
    const std::string unitKey = UserDefaultsKeys::defaultUnit;
    const std::string focusKey = UserDefaultsKeys::displayFocus;
    struct Case {
        NSDefaultsDictionary stored;
        const char* expected;
    };
    // Unit names match exactly: "Inch", "cm" and a number fall back to centimeter. The focus value
    // is converted rather than rejected, so the text "NO" and the integer 0 both read as off.
    const Case cases[] = {
        {{}, "centimeter 1 / centimeter 1"},
        {{{unitKey, std::string("inch")}}, "inch 1 / inch 1"},
        {{{unitKey, std::string("foot")}, {focusKey, false}}, "foot 0 / foot 0"},
        {{{unitKey, std::string("Inch")}}, "centimeter 1 / centimeter 1"},
        {{{unitKey, std::string("cm")}}, "centimeter 1 / centimeter 1"},
        {{{unitKey, std::int64_t{3}}}, "centimeter 1 / centimeter 1"},
        {{{focusKey, true}}, "centimeter 1 / centimeter 1"},
        {{{focusKey, std::string("NO")}}, "centimeter 0 / centimeter 0"},
        {{{focusKey, std::int64_t{0}}}, "centimeter 0 / centimeter 0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readPreferences(c.stored), c.expected);
    }
}

} // namespace
} // namespace vantri

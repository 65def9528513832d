// The application bundle: where resources live and the localised texts for user-facing keys.
// The main bundle reads from $VANTRI_RESOURCES; else from the installed resources beside the
// program (<program's folder>/../share/vantri), else from the resources folder the build knows.
#pragma once

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/StringsTable.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vantri {

// The information dictionary key of the build's version, e.g. "0.1.0".
inline constexpr const char* kCFBundleVersionKey = "CFBundleVersion";

class NSBundle {
public:
    explicit NSBundle(std::filesystem::path resourcePath, std::string localization = "en",
                      NSPropertyDictionary infoDictionary = builtInInfoDictionary());

    // The app's own bundle, on the folder locateResources() finds for this program, with the
    // build's information dictionary.
    static NSBundle& mainBundle();
    // Empty when the main bundle's folder was found; else why not, naming every place looked at.
    // The main bundle then reads from the first of those places, and finds nothing there.
    static std::string mainBundleError();
    // Replaces the main bundle (another resources folder, or another version in tests). Only
    // while nothing holds a reference to the old one.
    static void setMainBundle(std::unique_ptr<NSBundle> bundle);
    // Name, identifier and version of this build.
    static NSPropertyDictionary builtInInfoDictionary();

    struct ResourceLocation {
        std::filesystem::path folder; // where to read; the first place looked at when none fit
        std::string error;            // empty when `folder` is a folder
    };
    // `variable` (the value of $VANTRI_RESOURCES) when set and not empty: that folder and no
    // other, since a user who names one wants to hear it is wrong rather than get another. Else
    // the first folder of `installedFromProgram` taken from the folder of `program` (skipped when
    // `program` is empty, i.e. unknown) and `built`.
    static ResourceLocation locateResources(const char* variable,
                                            const std::filesystem::path& program,
                                            const std::filesystem::path& installedFromProgram,
                                            const std::filesystem::path& built);
    const NSPropertyDictionary& infoDictionary() const { return infoDictionary_; }
    // Absent when the dictionary has no such key.
    std::optional<NSPropertyValue> objectForInfoDictionaryKey(std::string_view key) const;

    const std::filesystem::path& resourcePath() const { return resourcePath_; }
    const std::string& localization() const { return localization_; }

    // The file `name.type` in the localisation's folder or at the top of the resources; absent
    // when neither exists.
    std::optional<std::filesystem::path> pathForResource(std::string_view name,
                                                         std::string_view type) const;

    // The text for `key` in `table` ("Localizable" when empty). Without an entry: `value` when
    // it is not empty, else the key itself. A malformed table is reported once on stderr and
    // then read as far as it is sound.
    std::string localizedStringForKey(std::string_view key, std::string_view value,
                                      std::string_view table) const;

private:
    std::shared_ptr<const StringsTable> loadTable(const std::string& name) const;

    std::filesystem::path resourcePath_;
    std::string localization_;
    NSPropertyDictionary infoDictionary_;
    mutable std::mutex mutex_;
    mutable std::map<std::string, std::shared_ptr<const StringsTable>, std::less<>> tables_;
};

} // namespace vantri

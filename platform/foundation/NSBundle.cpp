#include "platform/foundation/NSBundle.h"

#include "platform/foundation/AtomicFile.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#ifndef VANTRI_RESOURCE_DIR
#error "VANTRI_RESOURCE_DIR must name the resources folder"
#endif
#ifndef VANTRI_VERSION
#error "VANTRI_VERSION must give the build's version"
#endif

namespace vantri {

NSBundle::NSBundle(std::filesystem::path resourcePath, std::string localization,
                   NSPropertyDictionary infoDictionary)
    : resourcePath_(std::move(resourcePath)), localization_(std::move(localization)),
      infoDictionary_(std::move(infoDictionary)) {}

namespace {

std::mutex& mainBundleMutex() {
    static std::mutex m;
    return m;
}

std::unique_ptr<NSBundle>& mainBundleInstance() {
    static std::unique_ptr<NSBundle> bundle;
    return bundle;
}

} // namespace

NSBundle& NSBundle::mainBundle() {
    std::lock_guard lock(mainBundleMutex());
    auto& bundle = mainBundleInstance();
    if (!bundle) {
        const char* env = std::getenv("VANTRI_RESOURCES");
        bundle = std::make_unique<NSBundle>(env && *env ? env : VANTRI_RESOURCE_DIR);
    }
    return *bundle;
}

void NSBundle::setMainBundle(std::unique_ptr<NSBundle> bundle) {
    std::lock_guard lock(mainBundleMutex());
    mainBundleInstance() = std::move(bundle);
}

NSPropertyDictionary NSBundle::builtInInfoDictionary() {
    return {
        {"CFBundleName", std::string("Vantri")},
        {"CFBundleIdentifier", std::string("org.vantri.Vantri")},
        {"CFBundleShortVersionString", std::string(VANTRI_VERSION)},
        {kCFBundleVersionKey, std::string(VANTRI_VERSION)},
    };
}

std::optional<NSPropertyValue> NSBundle::objectForInfoDictionaryKey(std::string_view key) const {
    if (auto it = infoDictionary_.find(key); it != infoDictionary_.end()) {
        return it->second;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> NSBundle::pathForResource(std::string_view name,
                                                               std::string_view type) const {
    std::string file(name);
    if (!type.empty()) {
        file += '.';
        file += type;
    }
    for (const auto& candidate :
         {resourcePath_ / (localization_ + ".lproj") / file, resourcePath_ / file}) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec)) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::shared_ptr<const StringsTable> NSBundle::loadTable(const std::string& name) const {
    const auto path = resourcePath_ / (localization_ + ".lproj") / (name + ".json");
    const FileContents file = readFileWithLimit(path, kMaxStringsFileBytes, "a strings file");
    if (file.missing) {
        return std::make_shared<const StringsTable>();
    }
    if (!file.error.empty()) {
        std::cerr << "vantri: " << file.error << '\n';
        return std::make_shared<const StringsTable>();
    }
    auto table = std::make_shared<StringsTable>(parseStringsTable(file.text, path.string()));
    for (const auto& error : table->errors) {
        std::cerr << "vantri: " << error << '\n';
    }
    return table;
}

std::string NSBundle::localizedStringForKey(std::string_view key, std::string_view value,
                                            std::string_view table) const {
    const std::string tableName = table.empty() ? "Localizable" : std::string(table);
    std::shared_ptr<const StringsTable> strings;
    {
        std::lock_guard lock(mutex_);
        auto it = tables_.find(tableName);
        if (it == tables_.end()) {
            it = tables_.emplace(tableName, loadTable(tableName)).first;
        }
        strings = it->second;
    }
    if (auto it = strings->entries.find(std::string(key)); it != strings->entries.end()) {
        return it->second;
    }
    return std::string(value.empty() ? key : value);
}

} // namespace vantri

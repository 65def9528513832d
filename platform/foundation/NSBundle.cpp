#include "platform/foundation/NSBundle.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#ifndef VANTRI_RESOURCE_DIR
#error "VANTRI_RESOURCE_DIR must name the resources folder"
#endif

namespace vantri {

NSBundle::NSBundle(std::filesystem::path resourcePath, std::string localization)
    : resourcePath_(std::move(resourcePath)), localization_(std::move(localization)) {}

NSBundle& NSBundle::mainBundle() {
    static NSBundle bundle([] {
        const char* env = std::getenv("VANTRI_RESOURCES");
        return std::filesystem::path(env && *env ? env : VANTRI_RESOURCE_DIR);
    }());
    return bundle;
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
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::make_shared<const StringsTable>();
    }
    std::ostringstream text;
    text << in.rdbuf();
    auto table = std::make_shared<StringsTable>(parseStringsTable(text.str(), path.string()));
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

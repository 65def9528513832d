#include "platform/foundation/NSBundle.h"

#include "platform/foundation/AtomicFile.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <utility>
#include <vector>

#ifndef VANTRI_RESOURCE_DIR
#error "VANTRI_RESOURCE_DIR must name the resources folder"
#endif
#ifndef VANTRI_INSTALLED_RESOURCE_DIR
#error "VANTRI_INSTALLED_RESOURCE_DIR must name the installed resources from the program's folder"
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

bool isFolder(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

struct MainBundle {
    std::unique_ptr<NSBundle> bundle;
    std::string error;
};

// Under mainBundleMutex().
MainBundle& mainBundleStorage() {
    static MainBundle main;
    return main;
}

// Under mainBundleMutex(); looks for the folder on first use and after a reset.
MainBundle& mainBundleInstance() {
    MainBundle& main = mainBundleStorage();
    if (!main.bundle) {
        // The program's real file, links followed: a link to it in ~/.local/bin still finds the
        // resources installed beside the program itself.
        std::error_code ec;
        std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec) {
            program.clear();
        }
        auto where = NSBundle::locateResources(std::getenv("VANTRI_RESOURCES"), program,
                                               VANTRI_INSTALLED_RESOURCE_DIR, VANTRI_RESOURCE_DIR);
        main.bundle = std::make_unique<NSBundle>(std::move(where.folder));
        main.error = std::move(where.error);
    }
    return main;
}

} // namespace

NSBundle::ResourceLocation
NSBundle::locateResources(const char* variable, const std::filesystem::path& program,
                          const std::filesystem::path& installedFromProgram,
                          const std::filesystem::path& built) {
    if (variable != nullptr && *variable != '\0') {
        const std::filesystem::path named(variable);
        if (isFolder(named)) {
            return {named, ""};
        }
        return {named, "cannot find the app's resources: VANTRI_RESOURCES names " + named.string() +
                           ", which is not a folder"};
    }
    std::vector<std::pair<std::filesystem::path, const char*>> places;
    if (!program.empty()) {
        places.emplace_back((program.parent_path() / installedFromProgram).lexically_normal(),
                            "installed beside the program");
    }
    places.emplace_back(built, "where the build keeps them");
    for (const auto& [place, why] : places) {
        if (isFolder(place)) {
            return {place, ""};
        }
    }
    std::string error = "cannot find the app's resources: looked in ";
    for (std::size_t i = 0; i < places.size(); ++i) {
        error += (i == 0 ? "" : i + 1 == places.size() ? " and " : ", ");
        error += places[i].first.string() + " (" + places[i].second + ")";
    }
    error += "; set VANTRI_RESOURCES to the resources folder";
    return {places.front().first, std::move(error)};
}

NSBundle& NSBundle::mainBundle() {
    std::lock_guard lock(mainBundleMutex());
    return *mainBundleInstance().bundle;
}

std::string NSBundle::mainBundleError() {
    std::lock_guard lock(mainBundleMutex());
    return mainBundleInstance().error;
}

void NSBundle::setMainBundle(std::unique_ptr<NSBundle> bundle) {
    std::lock_guard lock(mainBundleMutex());
    MainBundle& main = mainBundleStorage();
    main.bundle = std::move(bundle);
    main.error.clear(); // a bundle given is taken as it is; a reset looks again on next use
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

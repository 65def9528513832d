#include "platform/services/PrivacySettings.h"

#include "platform/foundation/Paths.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace vantri {

namespace {

constexpr const char* kPhotosKey = "photos";
// The file holds a few words; anything much bigger is not ours.
constexpr std::uintmax_t kMaxFileBytes = 64 * 1024;

struct Contents {
    nlohmann::json object = nlohmann::json::object();
    std::string problem; // empty when the file is missing or sound
};

void reportOnce(const std::string& problem) {
    static std::mutex mutex;
    static std::set<std::string> reported;
    std::lock_guard lock(mutex);
    if (reported.insert(problem).second) {
        std::cerr << "vantri: " << problem << '\n';
    }
}

Contents readContents(const std::filesystem::path& path) {
    Contents contents;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        return contents;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxFileBytes) {
        contents.problem = path.string() + ": " + (ec ? ec.message() : "file too large");
        return contents;
    }
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        contents.problem = path.string() + ": cannot read: " + std::strerror(errno);
        return contents;
    }
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        contents.problem = path.string() + ": not a JSON object";
        return contents;
    }
    contents.object = std::move(json);
    return contents;
}

std::optional<PHAuthorizationStatus> statusFromWord(const nlohmann::json& value) {
    if (value == "authorized") {
        return PHAuthorizationStatusAuthorized;
    }
    if (value == "denied") {
        return PHAuthorizationStatusDenied;
    }
    return std::nullopt;
}

std::string timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

} // namespace

std::filesystem::path PrivacySettings::file() {
    return configFolder() / "privacy.json";
}

PHAuthorizationStatus PrivacySettings::photosAuthorization() {
    const auto path = file();
    const Contents contents = readContents(path);
    if (!contents.problem.empty()) {
        reportOnce(contents.problem + "; photo access counts as not yet decided");
        return PHAuthorizationStatusNotDetermined;
    }
    const auto it = contents.object.find(kPhotosKey);
    if (it == contents.object.end()) {
        return PHAuthorizationStatusNotDetermined;
    }
    if (const auto status = statusFromWord(*it)) {
        return *status;
    }
    reportOnce(path.string() + ": \"" + kPhotosKey + "\" is " +
               it->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
               ", not \"authorized\" or \"denied\"; photo access counts as not yet decided");
    return PHAuthorizationStatusNotDetermined;
}

FileError PrivacySettings::setPhotosAuthorization(PHAuthorizationStatus status) {
    const auto path = file();
    if (status != PHAuthorizationStatusAuthorized && status != PHAuthorizationStatusDenied &&
        status != PHAuthorizationStatusNotDetermined) {
        return {path.string() + ": only authorized, denied or nothing can be stored for photos",
                EINVAL};
    }
    if (FileError error = createDirectories(path.parent_path()); !error.message.empty()) {
        return error;
    }
    Contents contents = readContents(path);
    if (!contents.problem.empty()) {
        const auto aside = path.string() + ".damaged-" + timestamp();
        if (std::rename(path.c_str(), aside.c_str()) != 0) {
            const int code = errno;
            return {path.string() + ": damaged and cannot be moved aside: " + std::strerror(code),
                    code};
        }
        std::cerr << "vantri: " << contents.problem << "; moved aside to " << aside << '\n';
    }
    if (status == PHAuthorizationStatusNotDetermined) {
        contents.object.erase(kPhotosKey);
    } else {
        contents.object[kPhotosKey] =
            status == PHAuthorizationStatusAuthorized ? "authorized" : "denied";
    }
    return writeFileAtomically(
        path, contents.object.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

} // namespace vantri

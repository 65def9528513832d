/*
 * Reads and writes the user's stored photo answer in privacy.json, parsing the file afresh on
 * every call. readContents turns a missing file into an empty object and any read, size, depth,
 * parse or shape failure into a problem text. photosAuthorization maps problems and unknown words
 * to NotDetermined and reports each distinct problem once. setPhotosAuthorization takes the file
 * lock, clears stale temporaries, moves a damaged file aside, then rewrites the whole object
 * atomically so that other keys survive.
 */
#include "platform/services/PrivacySettings.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/JsonFields.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/Paths.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <iostream>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace vantri {

namespace {

constexpr const char* kPhotosKey = "photos";
// The file holds a few words; anything much bigger or deeper is not ours.
constexpr std::uintmax_t kMaxFileBytes = 64 * 1024;
constexpr std::size_t kMaxDepth = 8;

// The object starts empty, so a missing or damaged file still leaves setPhotosAuthorization an
// object it can write the photos key into.
struct Contents {
    nlohmann::json object = nlohmann::json::object();
    std::string problem; // empty when the file is missing or sound
};

// The set keeps every text printed during the process, and the mutex guards it against concurrent
// callers.
void reportOnce(const std::string& problem) {
    static std::mutex mutex;
    static std::set<std::string> reported;
    std::lock_guard lock(mutex);
    // insert reports true only for a text not seen before, so a problem met at every question is
    // printed only the first time.
    if (reported.insert(problem).second) {
        std::cerr << "vantri: " << problem << '\n';
    }
}

// The checks run in order: a missing file gives no problem, then read errors, then parse errors,
// then a top-level value that is not an object.
Contents readContents(const std::filesystem::path& path) {
    Contents contents;
    const FileContents file = readFileWithLimit(path, kMaxFileBytes, "the privacy file");
    if (file.missing) {
        return contents;
    }
    if (!file.error.empty()) {
        contents.problem = file.error;
        return contents;
    }
    JsonParse parsed = parseJson(file.text, kMaxDepth);
    if (!parsed.value) {
        contents.problem = path.string() + ": " + parsed.error;
        return contents;
    }
    // A top-level array or a bare string such as "authorized" is refused here, not read as an
    // answer.
    if (!parsed.value->is_object()) {
        contents.problem = path.string() + ": expected an object, " + describeKind(*parsed.value);
        return contents;
    }
    contents.object = std::move(*parsed.value);
    return contents;
}

// Only these two exact strings count; "Authorized", true or 3 give absent, which the caller treats
// as nothing stored.
std::optional<PHAuthorizationStatus> statusFromWord(const nlohmann::json& value) {
    if (value == "authorized") {
        return PHAuthorizationStatusAuthorized;
    }
    if (value == "denied") {
        return PHAuthorizationStatusDenied;
    }
    return std::nullopt;
}

// Dated by the app's clock, so that a headless run names the file the same way every time.
std::string timestamp() {
    return localTimeText(MainQueue::main().clock().wallTime(), "%Y%m%d-%H%M%S");
}

} // namespace

std::filesystem::path PrivacySettings::file() {
    return configFolder() / "privacy.json";
}

std::string PrivacySettings::fileProblem() {
    return readContents(file()).problem;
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
    // The replace handler keeps invalid UTF-8 in the stored value from throwing while the message
    // is built.
    reportOnce(path.string() + ": \"" + kPhotosKey + "\" is " +
               it->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
               ", not \"authorized\" or \"denied\"; photo access counts as not yet decided");
    return PHAuthorizationStatusNotDetermined;
}

FileError PrivacySettings::setPhotosAuthorization(PHAuthorizationStatus status) {
    const auto path = file();
    // Restricted and Limited cannot be stored, because only the two words and the missing key can
    // be read back.
    if (status != PHAuthorizationStatusAuthorized && status != PHAuthorizationStatusDenied &&
        status != PHAuthorizationStatusNotDetermined) {
        return {path.string() + ": only authorized, denied or nothing can be stored for photos",
                EINVAL};
    }
    // The folder must exist before the lock, because the lock file lives in it.
    if (FileError error = createDirectories(path.parent_path()); !error.message.empty()) {
        return error;
    }
    // The same turn-taking as the defaults store: one writer at a time, and under the lock any
    // temporary file left is a killed writer's.
    const FileLock lock(path.string() + ".lock");
    if (!lock.error().empty()) {
        return {lock.error(), lock.errorCode()};
    }
    // When privacy.json is a symbolic link, stale temporaries are cleared and a damaged file is
    // moved aside in the folder of the file the link leads to.
    const std::filesystem::path target = resolveSymbolicLinks(path);
    removeStaleTemporaries(target.parent_path(), temporaryPrefix(target));
    // The file is read again under the lock, so entries another writer stored just before are
    // kept.
    Contents contents = readContents(path);
    if (!contents.problem.empty()) {
        // A damaged file's contents stay an empty object after the move, so the new file holds
        // only the photos answer; moveAside gives the new path or a FileError.
        const auto moved = moveAside(target, timestamp());
        if (const auto* error = std::get_if<FileError>(&moved)) {
            return {path.string() + ": damaged and cannot be moved aside: " + error->message,
                    error->code};
        }
        std::cerr << "vantri: " << contents.problem << "; moved aside to "
                  << std::get<std::filesystem::path>(moved).string() << '\n';
    }
    if (status == PHAuthorizationStatusNotDetermined) {
        // Erasing a key that is absent changes nothing, so clearing an undecided answer is
        // harmless.
        contents.object.erase(kPhotosKey);
    } else {
        contents.object[kPhotosKey] =
            status == PHAuthorizationStatusAuthorized ? "authorized" : "denied";
    }
    // Two-space indent plus a trailing newline; replace stops invalid UTF-8 in other entries from
    // throwing during the write.
    return writeFileAtomically(
        path, contents.object.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

} // namespace vantri

#include "platform/services/PHPhotoLibrary.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/Paths.h"
#include "platform/services/DeviceEventLog.h"
#include "platform/services/PrivacySettings.h"
#include "platform/services/ServiceStrings.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <unistd.h>
#include <variant>

namespace vantri {

namespace {

// The requests made by the change block running on this thread; null outside a change block.
thread_local std::vector<std::shared_ptr<PHAssetChangeRequest>>* currentChange = nullptr;

// Enough for a save every second for a quarter of an hour without a free name; past that the
// folder is being filled by something else and the save fails rather than loop.
constexpr int kMaxNameAttempts = 1000;

std::mutex& accessMutex() {
    static std::mutex mutex;
    return mutex;
}
PHPhotoLibrary::AuthorizationPrompt& installedPrompt() {
    static PHPhotoLibrary::AuthorizationPrompt prompt;
    return prompt;
}
// The user's answer when it could not be stored (a read-only config folder): it holds for the
// rest of this run instead of being lost.
std::optional<PHAuthorizationStatus>& unsavedAnswer() {
    static std::optional<PHAuthorizationStatus> answer;
    return answer;
}

NSError photosError(PHPhotosError code, std::string description) {
    return NSError{std::string(PHPhotosErrorDomain), code, std::move(description)};
}

NSError saveError(int code, const std::filesystem::path& folder) {
    const std::string where = folder.string();
    std::string description;
    switch (code) {
    case ENOSPC:
    case EDQUOT:
        description = localizedServiceString(
            "PhotoSaveNoSpace", "There is not enough free space to save the picture in “%@”.",
            {where});
        break;
    case EROFS:
        description = localizedServiceString(
            "PhotoSaveReadOnly", "The picture cannot be saved because “%@” is on a read-only disk.",
            {where});
        break;
    case EACCES:
    case EPERM:
        description = localizedServiceString(
            "PhotoSaveNoPermission", "Vantri has no permission to save pictures in “%@”.", {where});
        break;
    case ENOMEM:
        description = localizedServiceString("PhotoSaveNoMemory",
                                             "There is not enough memory to save the picture.");
        break;
    default:
        description =
            localizedServiceString("PhotoSaveFailed", "The picture could not be saved in “%@”: %@.",
                                   {where, std::strerror(code)});
        break;
    }
    return NSError{std::string(NSPOSIXErrorDomain), code, std::move(description)};
}

// "Vantri 2025-01-31 at 14.05.09": sorts by time and reads well in a file browser. Dated by the
// app's clock, so that a headless run names its pictures the same way every time.
std::string baseName() {
    return localTimeText(MainQueue::main().clock().wallTime(), "Vantri %Y-%m-%d at %H.%M.%S");
}

constexpr const char* kTemporaryPrefix = ".vantri-photo-";

// Writes `bytes` to a hidden temporary file, flushes it, and only then gives it the first free
// name "<stem>.png", "<stem> (2).png", ... The final name is taken with an exclusive rename (or a
// hard link where the file system lacks one), so two savers, in this process or another, never
// replace each other's picture, and a failure at any point leaves nothing behind. Returns the
// path, or the errno that stopped it.
std::variant<std::filesystem::path, int>
writeNewFile(const std::filesystem::path& folder, const std::string& stem, std::string_view bytes) {
    const auto written = writeTemporaryFile(folder, kTemporaryPrefix, bytes);
    if (const int* code = std::get_if<int>(&written)) {
        return *code;
    }
    const std::filesystem::path temporary = std::get<std::filesystem::path>(written);
    for (int n = 1; n <= kMaxNameAttempts; ++n) {
        const std::filesystem::path target =
            folder / (n == 1 ? stem + ".png" : stem + " (" + std::to_string(n) + ").png");
        if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) ==
            0) {
            syncFolder(folder);
            return target;
        }
        int code = errno;
        if (code == EINVAL || code == ENOSYS || code == EOPNOTSUPP) {
            if (::link(temporary.c_str(), target.c_str()) == 0) {
                ::unlink(temporary.c_str());
                return target;
            }
            code = errno;
        }
        if (code != EEXIST) {
            ::unlink(temporary.c_str());
            return code;
        }
    }
    ::unlink(temporary.c_str());
    return EEXIST;
}

// Delivers the user's answer once. A prompt that drops its answer function without calling it
// (a window closed some other way) answers denied for this request, and stores nothing: that was
// not the user's decision.
class PendingAnswer {
public:
    using Deliver = std::function<void(PHAuthorizationStatus)>;
    explicit PendingAnswer(Deliver deliver) : deliver_(std::move(deliver)) {}
    ~PendingAnswer() { finish(PHAuthorizationStatusDenied, false); }
    PendingAnswer(const PendingAnswer&) = delete;
    PendingAnswer& operator=(const PendingAnswer&) = delete;

    void answer(bool granted) {
        finish(granted ? PHAuthorizationStatusAuthorized : PHAuthorizationStatusDenied, true);
    }

private:
    void finish(PHAuthorizationStatus status, bool store) {
        if (answered_.exchange(true)) {
            return;
        }
        if (store) {
            const FileError error = PrivacySettings::setPhotosAuthorization(status);
            if (!error.message.empty()) {
                std::cerr << "vantri: cannot store the answer about photo access (" << error.message
                          << "); it holds until the app quits\n";
                std::lock_guard lock(accessMutex());
                unsavedAnswer() = status;
            }
        }
        deliver_(status);
    }

    Deliver deliver_;
    std::atomic<bool> answered_{false};
};

} // namespace

std::string_view toString(PHAuthorizationStatus status) {
    switch (status) {
    case PHAuthorizationStatusNotDetermined:
        return "notDetermined";
    case PHAuthorizationStatusRestricted:
        return "restricted";
    case PHAuthorizationStatusDenied:
        return "denied";
    case PHAuthorizationStatusAuthorized:
        return "authorized";
    case PHAuthorizationStatusLimited:
        return "limited";
    }
    return "notDetermined";
}

std::shared_ptr<PHAssetChangeRequest>
PHAssetChangeRequest::creationRequestForAssetFromImage(std::shared_ptr<const UIImage> image) {
    if (currentChange == nullptr) {
        std::cerr << "vantri: creationRequestForAssetFromImage outside a performChanges change "
                     "block; nothing will be saved\n";
        return nullptr;
    }
    auto request = std::make_shared<PHAssetChangeRequest>(std::move(image));
    currentChange->push_back(request);
    return request;
}

PHAuthorizationStatus PHPhotoLibrary::authorizationStatus() {
    const PHAuthorizationStatus stored = PrivacySettings::photosAuthorization();
    if (stored == PHAuthorizationStatusNotDetermined) {
        std::lock_guard lock(accessMutex());
        if (unsavedAnswer()) {
            return *unsavedAnswer();
        }
    }
    return stored;
}

void PHPhotoLibrary::requestAuthorization(AuthorizationHandler handler) {
    auto deliver = [handler = std::move(handler)](PHAuthorizationStatus status) {
        if (handler) {
            sharedPhotoLibrary().post([handler, status] { handler(status); });
        }
    };
    const PHAuthorizationStatus status = authorizationStatus();
    if (status != PHAuthorizationStatusNotDetermined) {
        deliver(status);
        return;
    }
    AuthorizationPrompt prompt;
    {
        std::lock_guard lock(accessMutex());
        prompt = installedPrompt();
    }
    if (!prompt) {
        std::cerr << "vantri: the app has not been given access to your pictures; run `vantri "
                     "privacy photos grant` to allow saving snapshots\n";
        deliver(PHAuthorizationStatusDenied);
        return;
    }
    auto pending = std::make_shared<PendingAnswer>(std::move(deliver));
    prompt([pending](bool granted) { pending->answer(granted); });
}

void PHPhotoLibrary::setAuthorizationPrompt(AuthorizationPrompt prompt) {
    std::lock_guard lock(accessMutex());
    installedPrompt() = std::move(prompt);
}

PHPhotoLibrary& PHPhotoLibrary::sharedPhotoLibrary() {
    static PHPhotoLibrary library;
    return library;
}

PHPhotoLibrary::PHPhotoLibrary() = default;

PHPhotoLibrary::PHPhotoLibrary(std::filesystem::path folder) : fixedFolder_(std::move(folder)) {}

PHPhotoLibrary::~PHPhotoLibrary() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable()) {
        worker_.join();
    }
}

std::filesystem::path PHPhotoLibrary::folder() const {
    return fixedFolder_.empty() ? picturesFolder() : fixedFolder_;
}

void PHPhotoLibrary::performChanges(std::function<void()> changeBlock,
                                    CompletionHandler completionHandler) {
    post([this, changeBlock = std::move(changeBlock),
          completionHandler = std::move(completionHandler)] {
        apply(changeBlock, completionHandler);
    });
}

void PHPhotoLibrary::waitUntilIdle() {
    std::unique_lock lock(mutex_);
    // A handler waiting for its own library would wait for itself.
    if (std::this_thread::get_id() == worker_.get_id()) {
        return;
    }
    changed_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void PHPhotoLibrary::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
        if (!worker_.joinable()) {
            worker_ = std::thread([this] { run(); });
        }
    }
    changed_.notify_all();
}

void PHPhotoLibrary::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) {
            return; // stopping, and everything handed over has run
        }
        std::function<void()> work = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        lock.unlock();
        try {
            work();
        } catch (const std::exception& e) {
            std::cerr << "vantri: a photo library handler failed: " << e.what() << '\n';
        } catch (...) {
            std::cerr << "vantri: a photo library handler failed\n";
        }
        lock.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

void PHPhotoLibrary::apply(const std::function<void()>& changeBlock,
                           const CompletionHandler& completion) {
    const auto finish = [&completion](std::optional<NSError> error) {
        if (completion) {
            const bool success = !error.has_value();
            completion(success, std::move(error));
        }
    };

    if (authorizationStatus() != PHAuthorizationStatusAuthorized) {
        finish(photosError(PHPhotosErrorAccessUserDenied,
                           localizedServiceString("PhotoAccessDenied",
                                                  "Vantri is not allowed to add pictures to your "
                                                  "photos. Run “vantri privacy photos grant” to "
                                                  "allow it.")));
        return;
    }

    std::vector<std::shared_ptr<PHAssetChangeRequest>> requests;
    currentChange = &requests;
    bool blockFailed = false;
    try {
        if (changeBlock) {
            changeBlock();
        }
    } catch (...) {
        blockFailed = true;
    }
    currentChange = nullptr;
    if (blockFailed) {
        finish(photosError(PHPhotosErrorChangeFailed,
                           localizedServiceString("PhotoChangeFailed",
                                                  "The change to your photos could not be made.")));
        return;
    }

    // Every picture is checked and encoded before the first file is written, so a bad request
    // cannot leave half a change behind.
    std::vector<std::string> encoded;
    for (const auto& request : requests) {
        if (!request->image()) {
            finish(photosError(
                PHPhotosErrorInvalidResource,
                localizedServiceString("PhotoMissingImage", "There is no picture to save.")));
            return;
        }
        auto png = UIImagePNGRepresentation(*request->image());
        if (!png) {
            finish(saveError(ENOMEM, folder()));
            return;
        }
        encoded.push_back(std::move(*png));
    }
    if (encoded.empty()) {
        finish(std::nullopt);
        return;
    }

    const std::filesystem::path where = folder();
    if (const FileError error = createDirectories(where); !error.message.empty()) {
        finish(saveError(error.code, where));
        return;
    }
    // Savers in every process take turns on the pictures folder's lock, so that under it any
    // temporary picture left there is a killed saver's and can go.
    const FileLock lock(where);
    if (!lock.error().empty()) {
        finish(saveError(lock.errorCode(), where));
        return;
    }
    removeStaleTemporaries(where, kTemporaryPrefix);
    const std::string stem = baseName();
    std::vector<std::filesystem::path> written;
    for (const auto& png : encoded) {
        auto result = writeNewFile(where, stem, png);
        if (const int* code = std::get_if<int>(&result)) {
            for (const auto& path : written) {
                ::unlink(path.c_str());
            }
            finish(saveError(*code, where));
            return;
        }
        written.push_back(std::get<std::filesystem::path>(std::move(result)));
    }
    for (const auto& path : written) {
        DeviceEventLog::shared().record(DeviceEventKind::photoSaved, path.string());
    }
    finish(std::nullopt);
}

} // namespace vantri

// The user's photo library: where snapshots go. Pictures are PNG files in picturesFolder()
// ($XDG_PICTURES_DIR/Vantri, else ~/Pictures/Vantri), made when missing. Every file appears
// whole or not at all, under a name no other save (in this or another process) can take.
//
// Access is the user's decision and is stored (PrivacySettings, `vantri privacy photos`). When
// nothing is stored, requestAuthorization asks through the prompt the app installs; with no prompt
// installed it answers denied for that request, stores nothing and says on stderr how to grant
// access: saving is never allowed without the user having said so.
#pragma once

#include "platform/services/NSError.h"
#include "platform/ui/UIImage.h"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace vantri {

enum PHAuthorizationStatus : int {
    PHAuthorizationStatusNotDetermined = 0,
    PHAuthorizationStatusRestricted = 1,
    PHAuthorizationStatusDenied = 2,
    PHAuthorizationStatusAuthorized = 3,
    PHAuthorizationStatusLimited = 4,
};

// "notDetermined", "restricted", "denied", "authorized", "limited".
std::string_view toString(PHAuthorizationStatus status);

// Error codes in PHPhotosErrorDomain.
enum PHPhotosError : int {
    PHPhotosErrorAccessUserDenied = 3311,
    PHPhotosErrorInvalidResource = 3302,
    PHPhotosErrorChangeFailed = 3300,
};

// A new picture for the library. Made inside a performChanges change block, which it belongs to.
class PHAssetChangeRequest {
public:
    // Outside a change block there is nothing to add to: absent, with a line on stderr. A null
    // image makes the change fail with an error rather than save nothing and report success.
    static std::shared_ptr<PHAssetChangeRequest>
    creationRequestForAssetFromImage(std::shared_ptr<const UIImage> image);

    const std::shared_ptr<const UIImage>& image() const { return image_; }

    explicit PHAssetChangeRequest(std::shared_ptr<const UIImage> image)
        : image_(std::move(image)) {}

private:
    std::shared_ptr<const UIImage> image_;
};

class PHPhotoLibrary {
public:
    using AuthorizationHandler = std::function<void(PHAuthorizationStatus)>;
    using CompletionHandler = std::function<void(bool success, std::optional<NSError> error)>;
    // Asks the user. Call `answer` once, from any thread, now or later; an answer dropped without
    // being called counts as denied. It must not block the caller (the main thread).
    using AuthorizationPrompt = std::function<void(std::function<void(bool granted)> answer)>;

    static PHAuthorizationStatus authorizationStatus();
    // The handler runs on the library's worker thread: at once with the stored answer when there
    // is one, else with the user's answer, which is then stored.
    static void requestAuthorization(AuthorizationHandler handler);
    // Installed by the app before its first request; an empty prompt removes it.
    static void setAuthorizationPrompt(AuthorizationPrompt prompt);

    // Saves into picturesFolder() as it is at each save.
    static PHPhotoLibrary& sharedPhotoLibrary();
    // A library in a fixed folder (tools, tests). Same saving, same access rules.
    explicit PHPhotoLibrary(std::filesystem::path folder);
    ~PHPhotoLibrary();
    PHPhotoLibrary(const PHPhotoLibrary&) = delete;
    PHPhotoLibrary& operator=(const PHPhotoLibrary&) = delete;

    std::filesystem::path folder() const;

    // Runs `changeBlock` and then saves what it asked for, on the library's worker thread, one
    // change after another; then calls `completionHandler` on that thread with (true, absent) or
    // (false, an error whose description the user can read). Without access nothing runs and the
    // error says so. A change saves all its pictures or none.
    void performChanges(std::function<void()> changeBlock, CompletionHandler completionHandler);

    // Blocks until every change and answer handed over so far has completed (its handler has
    // returned). For tests and for shutting the app down cleanly.
    void waitUntilIdle();

private:
    PHPhotoLibrary();
    void post(std::function<void()> work);
    void run();
    void apply(const std::function<void()>& changeBlock, const CompletionHandler& completion);

    std::filesystem::path fixedFolder_; // empty: follow picturesFolder()
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace vantri

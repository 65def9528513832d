/*
 * Tests the photo library's access checks and saving against a scratch home folder. Each fixture
 * test redirects the home, and TearDown waits for the shared library to go idle before clearing
 * the prompt and the override, so no queued save outlives its folder. The save helper hands images
 * to performChanges and blocks on a promise that the completion handler fulfils. The handler
 * records its thread and whether the change block ran. The tests check that the stored answer
 * alone grants access, that PNGs land whole under unique names, and that each failure tested comes
 * back as an error with no picture left in the folder.
 */
#include "platform/services/PHPhotoLibrary.h"

#include "platform/foundation/Paths.h"
#include "platform/services/DeviceEventLog.h"
#include "platform/services/PrivacySettings.h"
#include "tests/support/ManualClockTest.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

namespace vantri {
namespace {

using namespace std::chrono_literals;

// Builds a size×size image whose every pixel is (r, g, 7, 255), so r and g act as a tag readable
// from the saved file; e.g. solid(200, 10, 3) is 9 pixels, 36 bytes.
std::shared_ptr<const UIImage> solid(std::uint8_t r, std::uint8_t g, int size = 2) {
    std::vector<std::uint8_t> rgba;
    for (int i = 0; i < size * size; ++i) {
        rgba.insert(rgba.end(), {r, g, 7, 255});
    }
    return UIImage::imageWithRGBA(size, size, std::move(rgba));
}

// Noise does not compress: its PNG is larger than the pixels, so it cannot fit a small disk.
std::shared_ptr<const UIImage> noise(int size) {
    // A fixed seed gives the same noise, and so the same PNG size, on every run.
    std::mt19937 rng(42);
    std::vector<std::uint8_t> rgba(std::size_t(size) * size * 4);
    for (auto& byte : rgba) {
        byte = std::uint8_t(rng());
    }
    // Starting at index 3 and stepping by 4 hits each alpha byte, making the image opaque while
    // the colour channels stay random.
    for (std::size_t i = 3; i < rgba.size(); i += 4) {
        rgba[i] = 255;
    }
    return UIImage::imageWithRGBA(size, size, std::move(rgba));
}

// What the completion handler reported; a default Outcome, with completed false, stands for a
// handler that never ran.
struct Outcome {
    bool completed = false;
    bool success = false;
    std::optional<NSError> error;
    std::thread::id thread;
    bool blockRan = false;
};

Outcome save(PHPhotoLibrary& library, std::vector<std::shared_ptr<const UIImage>> images,
             std::function<void()> extra = nullptr) {
    // The promise and the flag are held by shared_ptr copies inside both blocks, so they stay
    // alive even if the handler runs after save has given up and returned.
    auto done = std::make_shared<std::promise<Outcome>>();
    auto blockRan = std::make_shared<bool>(false);
    library.performChanges(
        [images, blockRan, extra] {
            *blockRan = true;
            // Each creation request attaches to the change block now running; outside a block the
            // call returns nullptr, as a later test checks.
            for (const auto& image : images) {
                PHAssetChangeRequest::creationRequestForAssetFromImage(image);
            }
            // extra runs after the requests are made, so a throwing extra fails a change that
            // already holds requests.
            if (extra) {
                extra();
            }
        },
        [done, blockRan](bool success, std::optional<NSError> error) {
            // blockRan is read here, after the block had its chance, so it shows whether the
            // library skipped the change block entirely.
            done->set_value(
                {true, success, std::move(error), std::this_thread::get_id(), *blockRan});
        });
    auto future = done->get_future();
    // A 20 second bound turns a completion that never comes into a test failure instead of a hung
    // run.
    if (future.wait_for(20s) != std::future_status::ready) {
        ADD_FAILURE() << "the completion handler never ran";
        return {};
    }
    return future.get();
}

// Flags every entry that is not a visible .png, so a dot-prefixed temporary file left behind fails
// the calling test.
std::set<std::string> pngFiles(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& name : test::folderEntries(folder)) {
        EXPECT_TRUE(name.ends_with(".png") && name.front() != '.') << "stray file " << name;
        names.insert(name);
    }
    return names;
}

// Parent folders are made first, because the settings folder does not yet exist in a fresh scratch
// home.
void writeText(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

class PhotoLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        setHomeOverride(home.path());
        // Clears any prompt left installed, so a request has no one to ask unless the test
        // installs a prompt itself.
        PHPhotoLibrary::setAuthorizationPrompt({});
        DeviceEventLog::shared().clear();
    }
    void TearDown() override {
        // Queued saves must finish before the scratch home folder is removed beneath them.
        PHPhotoLibrary::sharedPhotoLibrary().waitUntilIdle();
        PHPhotoLibrary::setAuthorizationPrompt({});
        setHomeOverride({});
    }
    std::filesystem::path pictures() const { return home.path() / "Pictures" / "Vantri"; }
    // Writes a grant straight into the settings store; an empty message means the store succeeded.
    static void grant() {
        ASSERT_TRUE(PrivacySettings::setPhotosAuthorization(PHAuthorizationStatusAuthorized)
                        .message.empty());
    }

    test::ScratchFolder home;
};

TEST_F(PhotoLibraryTest, AccessIsTheUsersStoredAnswerAndNeverGrantedSilently) {
    // grants answers yes later from another thread, denies answers no at once, and drops never
    // answers.
    enum Prompt { noPrompt, grants, denies, drops };
    struct Case {
        const char* what;
        std::optional<std::string> stored;
        Prompt prompt;
        PHAuthorizationStatus answer;
        PHAuthorizationStatus afterwards;
        bool asks;
    };
    const Case cases[] = {
        {"nothing stored, no way to ask", std::nullopt, noPrompt, PHAuthorizationStatusDenied,
         PHAuthorizationStatusNotDetermined, false},
        {"user grants", std::nullopt, grants, PHAuthorizationStatusAuthorized,
         PHAuthorizationStatusAuthorized, true},
        {"user denies", std::nullopt, denies, PHAuthorizationStatusDenied,
         PHAuthorizationStatusDenied, true},
        {"question closed unanswered", std::nullopt, drops, PHAuthorizationStatusDenied,
         PHAuthorizationStatusNotDetermined, true},
        {"stored denial is not asked again", R"({"photos": "denied"})", grants,
         PHAuthorizationStatusDenied, PHAuthorizationStatusDenied, false},
        {"stored grant", R"({"photos": "authorized", "other": [1]})", denies,
         PHAuthorizationStatusAuthorized, PHAuthorizationStatusAuthorized, false},
        {"damaged file", R"({"photos": "authorized")", noPrompt, PHAuthorizationStatusDenied,
         PHAuthorizationStatusNotDetermined, false},
        {"unknown answer", R"({"photos": "yes"})", noPrompt, PHAuthorizationStatusDenied,
         PHAuthorizationStatusNotDetermined, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::ScratchFolder caseHome;
        // A fresh home per case, so a file written by one case cannot become the stored answer of
        // the next.
        setHomeOverride(caseHome.path());
        if (c.stored) {
            writeText(PrivacySettings::file(), *c.stored);
        }
        bool asked = false;
        std::thread answerer;
        // In the drops case the answer function is never called; the case still expects the
        // request to complete as denied, with nothing written.
        PHPhotoLibrary::setAuthorizationPrompt([&](std::function<void(bool)> answer) {
            asked = true;
            if (c.prompt == grants) {
                // The user answers later, from another thread (a dialog's own loop).
                answerer = std::thread([answer] { answer(true); });
            } else if (c.prompt == denies) {
                answer(false);
            }
        });
        // For noPrompt the prompt just installed is removed again, leaving the library no way to
        // ask.
        if (c.prompt == noPrompt) {
            PHPhotoLibrary::setAuthorizationPrompt({});
        }

        // done is captured by reference; the wait below keeps it alive until set_value has run.
        std::promise<std::pair<PHAuthorizationStatus, std::thread::id>> done;
        PHPhotoLibrary::requestAuthorization([&done](PHAuthorizationStatus status) {
            done.set_value({status, std::this_thread::get_id()});
        });
        auto future = done.get_future();
        ASSERT_EQ(future.wait_for(20s), std::future_status::ready);
        const auto [answer, thread] = future.get();
        // Joined before the next case assigns a new thread; assigning to, or destroying, a
        // joinable std::thread calls std::terminate.
        if (answerer.joinable()) {
            answerer.join();
        }
        EXPECT_EQ(answer, c.answer);
        // The handler runs off the calling thread even when the stored answer is known at once.
        EXPECT_NE(thread, std::this_thread::get_id());
        EXPECT_EQ(asked, c.asks);
        EXPECT_EQ(PHPhotoLibrary::authorizationStatus(), c.afterwards);
        // This is checked only without a preexisting file, since a stored file exists regardless
        // of the prompt.
        if (!c.stored) {
            // Only a real answer from the user is written down.
            EXPECT_EQ(std::filesystem::exists(PrivacySettings::file()),
                      c.prompt == grants || c.prompt == denies);
        }
        PHPhotoLibrary::setAuthorizationPrompt({});
    }
    // Puts back the fixture's home so TearDown works on the folder it owns.
    setHomeOverride(home.path());
}

TEST_F(PhotoLibraryTest, SavesAWholePngIntoANewPicturesFolderOnAnotherThread) {
    grant();
    // The folder is absent here, so the save must create Pictures/Vantri itself.
    ASSERT_FALSE(std::filesystem::exists(pictures()));
    const auto image = solid(200, 10, 3);
    const Outcome outcome = save(PHPhotoLibrary::sharedPhotoLibrary(), {image});
    ASSERT_TRUE(outcome.completed);
    EXPECT_TRUE(outcome.success);
    EXPECT_FALSE(outcome.error.has_value()) << outcome.error->localizedDescription();
    EXPECT_NE(outcome.thread, std::this_thread::get_id());

    const auto files = pngFiles(pictures());
    ASSERT_EQ(files.size(), 1u);
    const auto back = UIImage::imageWithContentsOfFile(pictures() / *files.begin());
    ASSERT_NE(back, nullptr);
    // Byte-for-byte equality: the PNG round trip must be lossless.
    EXPECT_EQ(back->rgba(), image->rgba());
    const auto events = DeviceEventLog::shared().events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, DeviceEventKind::photoSaved);
    // The event's detail is the full path of the file just written.
    EXPECT_EQ(events[0].detail, (pictures() / *files.begin()).string());
}

TEST_F(PhotoLibraryTest, NamesComeFromTheAppsClockAndAKilledSaversLeftoversGo) {
    grant();
    std::filesystem::create_directories(pictures());
    // What a saver killed between writing and renaming leaves behind.
    std::ofstream(pictures() / ".vantri-photo-4242.17.tmp") << "half a picture";
    {
        // The clock is fixed for this scope, so both pictures get the same second and the second
        // one needs the " (2)" suffix.
        const testing::ManualWallClock clock(3723.0); // 01:02:03
        const Outcome outcome =
            save(PHPhotoLibrary::sharedPhotoLibrary(), {solid(1, 2), solid(3, 4)});
        ASSERT_TRUE(outcome.completed);
        EXPECT_TRUE(outcome.success);
    }
    // An exact set also proves the temporary file left by a killed saver is gone.
    EXPECT_EQ(test::folderEntries(pictures()),
              (std::set<std::string>{"Vantri 2026-01-01 at 01.02.03 (2).png",
                                     "Vantri 2026-01-01 at 01.02.03.png"}));
}

TEST_F(PhotoLibraryTest, WithoutAccessTheChangeIsNotEvenRun) {
    for (const auto status : {PHAuthorizationStatusNotDetermined, PHAuthorizationStatusDenied}) {
        SCOPED_TRACE(toString(status));
        ASSERT_TRUE(PrivacySettings::setPhotosAuthorization(status).message.empty());
        const Outcome outcome = save(PHPhotoLibrary::sharedPhotoLibrary(), {solid(1, 2)});
        ASSERT_TRUE(outcome.completed);
        EXPECT_FALSE(outcome.success);
        ASSERT_TRUE(outcome.error.has_value());
        EXPECT_EQ(outcome.error->domain, PHPhotosErrorDomain);
        EXPECT_EQ(outcome.error->code, PHPhotosErrorAccessUserDenied);
        EXPECT_FALSE(outcome.error->localizedDescription().empty());
        // Without access the change block is never called, not merely undone.
        EXPECT_FALSE(outcome.blockRan);
        // Nothing is created, not even the empty folder.
        EXPECT_FALSE(std::filesystem::exists(pictures()));
    }
}

// A change that cannot be saved says so; it is never reported as a success that saved nothing.
TEST_F(PhotoLibraryTest, ChangesThatCannotBeSavedReportAnError) {
    grant();
    EXPECT_EQ(PHAssetChangeRequest::creationRequestForAssetFromImage(solid(1, 1)), nullptr)
        << "outside a change block there is nothing to add to";

    struct Case {
        const char* what;
        std::vector<std::shared_ptr<const UIImage>> images;
        std::function<void()> extra;
        std::int64_t code;
    };
    // The nullptr sits second, so the valid first image must not be saved either; the empty folder
    // check below confirms it.
    const Case cases[] = {
        {"no image", {solid(1, 1), nullptr}, nullptr, PHPhotosErrorInvalidResource},
        {"the change block fails",
         {solid(1, 1)},
         [] { throw std::runtime_error("boom"); },
         PHPhotosErrorChangeFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = save(PHPhotoLibrary::sharedPhotoLibrary(), c.images, c.extra);
        ASSERT_TRUE(outcome.completed);
        EXPECT_FALSE(outcome.success);
        ASSERT_TRUE(outcome.error.has_value());
        EXPECT_EQ(outcome.error->code, c.code);
        EXPECT_TRUE(pngFiles(pictures()).empty());
    }
    // The worker survived the failing block and still saves.
    EXPECT_TRUE(save(PHPhotoLibrary::sharedPhotoLibrary(), {solid(1, 1)}).success);
}

// Two libraries (as two app windows or processes would) saving into one folder at once in the
// same second: every picture gets its own name and none replaces another.
TEST_F(PhotoLibraryTest, ManySavesGetUniqueNamesAndNoneIsOverwritten) {
    grant();
    // A second library over the same folder, saving alongside the shared one.
    PHPhotoLibrary other(pictures());
    constexpr int kEach = 20;
    std::mutex mutex;
    int successes = 0;
    for (int i = 0; i < kEach; ++i) {
        for (PHPhotoLibrary* library : {&PHPhotoLibrary::sharedPhotoLibrary(), &other}) {
            // Red carries i and green the library, so all 40 saves have distinct colours.
            const auto image = solid(std::uint8_t(i), library == &other ? 1 : 0);
            library->performChanges(
                [image] { PHAssetChangeRequest::creationRequestForAssetFromImage(image); },
                [&](bool success, std::optional<NSError>) {
                    std::lock_guard lock(mutex);
                    successes += success ? 1 : 0;
                });
        }
    }
    PHPhotoLibrary::sharedPhotoLibrary().waitUntilIdle();
    other.waitUntilIdle();
    EXPECT_EQ(successes, 2 * kEach);

    const auto files = pngFiles(pictures());
    EXPECT_EQ(files.size(), std::size_t(2 * kEach));
    std::set<std::pair<int, int>> colours;
    for (const auto& name : files) {
        const auto image = UIImage::imageWithContentsOfFile(pictures() / name);
        ASSERT_NE(image, nullptr) << name;
        const auto pixel = *image->pixelAt(0, 0);
        colours.insert({pixel[0], pixel[1]});
    }
    // 40 distinct colours read back means no save replaced another's file.
    EXPECT_EQ(colours.size(), std::size_t(2 * kEach));
    EXPECT_EQ(DeviceEventLog::shared().count(DeviceEventKind::photoSaved), std::size_t(2 * kEach));
}

// A full disk or a read-only folder: a clear error, and not a byte left behind, also when the
// first picture of a change fitted and the second did not.
TEST_F(PhotoLibraryTest, AFullOrReadOnlyDiskFailsCleanly) {
    grant();
    struct Case {
        const char* what;
        const char* mountAt; // under the home folder
        bool readOnly;
        std::vector<std::shared_ptr<const UIImage>> images;
        int code;
        const char* phrase;
    };
    // 256×256 pixels is 256 KiB raw; as incompressible noise it is far larger than the 64 KiB disk
    // below.
    const auto big = noise(256); // about 256 KiB of PNG
    const Case cases[] = {
        {"full disk", "Pictures/Vantri", false, {big}, ENOSPC, "not enough free space"},
        {"second picture of a change does not fit",
         "Pictures/Vantri",
         false,
         {solid(9, 9), big},
         ENOSPC,
         "not enough free space"},
        {"read-only pictures folder", "Pictures/Vantri", true, {solid(9, 9)}, EROFS, "read-only"},
        {"read-only disk where the folder must be made",
         "Pictures",
         true,
         {solid(9, 9)},
         EROFS,
         "read-only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::ScratchFolder caseHome;
        setHomeOverride(caseHome.path());
        // Granted again because the settings file lives under the home just switched to.
        grant();
        // Mounts a 64 KiB tmpfs at the case's folder; without the rights to mount, the case is
        // skipped.
        test::TmpfsMount disk(caseHome.path() / c.mountAt, "size=64k", c.readOnly);
        if (!disk.mounted()) {
            // Home is restored before skipping, since GTEST_SKIP returns from the test body.
            setHomeOverride(home.path());
            GTEST_SKIP() << disk.error();
        }
        const Outcome outcome = save(PHPhotoLibrary::sharedPhotoLibrary(), c.images);
        ASSERT_TRUE(outcome.completed);
        EXPECT_FALSE(outcome.success);
        ASSERT_TRUE(outcome.error.has_value());
        EXPECT_EQ(outcome.error->domain, NSPOSIXErrorDomain);
        EXPECT_EQ(outcome.error->code, c.code);
        const std::string& description = outcome.error->localizedDescription();
        EXPECT_NE(description.find(c.phrase), std::string::npos) << description;
        // The message names the folder, not only the failure.
        EXPECT_NE(description.find(pictures().filename().string()), std::string::npos)
            << description;
        // In the second case the small first picture did fit, yet the check is that it too is
        // gone.
        EXPECT_TRUE(test::folderEntries(caseHome.path() / "Pictures" / "Vantri").empty());
        EXPECT_EQ(DeviceEventLog::shared().count(DeviceEventKind::photoSaved), 0u);
    }
    setHomeOverride(home.path());
}

} // namespace
} // namespace vantri

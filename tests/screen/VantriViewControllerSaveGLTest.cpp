// The snapshot button in the real application, drawn through the real renderer: the picture
// goes to the user's Pictures folder through the photo-access prompt, and every outcome is told
// with a message. A disk that fills up or cannot be written loses nothing.
#include "backends/headless/HeadlessRenderer.h"
#include "platform/foundation/NSBundle.h"
#include "platform/services/DeviceEventLog.h"
#include "platform/services/PHPhotoLibrary.h"
#include "platform/services/PrivacySettings.h"
#include "platform/ui/PhotoLibraryAuthorizationPrompt.h"
#include "screen/VantriViewController.h"
#include "tests/screen/ScreenAppRig.h"
#include "tests/support/HeadlessRendererTest.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vantri {
namespace {

using testing::ScreenApp;

// Seconds after the launch at which the menu is opened. Every step of saveWith is timed from it:
// the save tap comes at 1.9 s, the prompt answer at 2.2 s and the reading of the result at 2.7 s.
constexpr double kSettled = 1.5;

// The text the application would show for `key`, looked up in the main bundle with an empty
// default and table, so the expected messages follow the bundle's own strings.
std::string localized(std::string_view key) {
    return NSBundle::mainBundle().localizedStringForKey(key, "", "");
}

// The whole file as bytes, read in binary mode. A file that cannot be opened yields an empty
// string, which would then fail the comparison with the earlier photo's contents.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test launches the real application, drawing through the renderer that HeadlessRendererTest
// provides, with the photo-access prompt in place for the whole test.
class VantriViewControllerSaveGLTest : public testing::HeadlessRendererTest {
protected:
    void SetUp() override {
        HeadlessRendererTest::SetUp();
        // Installed before any ScreenApp runs, so a save with undetermined access brings up the
        // prompt as an alert whose buttons alertButton can find.
        installPhotoLibraryAuthorizationPrompt();
    }
    void TearDown() override {
        // Waits for the photo library's outstanding work before the prompt is removed and the
        // renderer is torn down, so no save from this test is still running when the next one
        // starts.
        PHPhotoLibrary::sharedPhotoLibrary().waitUntilIdle();
        PHPhotoLibrary::setAuthorizationPrompt({});
        HeadlessRendererTest::TearDown();
    }

    // What was up just after the tap and after the answer, and what the Pictures folder holds.
    struct Outcome {
        // True when the prompt's allow button was found 0.3 s after the save tap, whether or not
        // an answer was tapped.
        bool prompted = false;
        std::optional<std::string> title;   // the message's title key
        std::optional<std::string> message; // its text
        std::set<std::string> saved;        // file names in Pictures/Vantri
        // What PrivacySettings holds once the save has played out; it starts as NotDetermined.
        PHAuthorizationStatus stored = PHAuthorizationStatusNotDetermined;
    };

    // Taps save in the open menu; when the prompt comes, taps `answer` on it.
    Outcome saveWith(ScreenApp& app, std::optional<PHAuthorizationStatus> access,
                     const char* answer = nullptr) {
        Outcome outcome;
        // Set before run, so the launched scene view draws through the real renderer that the
        // snapshot takes its picture from.
        ARSCNView::setDefaultRenderer(renderer);
        // When `access` is absent, the stored setting is left undetermined and the prompt decides.
        // An empty message from the setter means the value was stored.
        if (access) {
            EXPECT_TRUE(PrivacySettings::setPhotosAuthorization(*access).message.empty());
        }
        app.at(kSettled, [&] { app.tap("more"); });
        app.at(kSettled + 0.4, [&] { app.tap("save"); });
        // The prompt is detected through its allow button rather than through `answer`, so a case
        // that taps nothing still records that it was prompted.
        app.at(kSettled + 0.7, [&] {
            const auto allow = app.alertButton(photoLibraryPromptAllowTitle());
            outcome.prompted = allow.has_value();
            if (outcome.prompted && answer) {
                const auto button = app.alertButton(answer);
                ASSERT_TRUE(button);
                app.tapAt(*button);
            }
        });
        // Read 0.5 s after the answer. The run ends 0.1 s later, so every scheduled step has run,
        // which run itself checks.
        app.at(kSettled + 1.2, [&] {
            outcome.title = VantriViewController::currentMessageTitleKey();
            if (const auto alert = VantriViewController::currentMessage()) {
                outcome.message = alert->message();
            }
            outcome.saved = test::folderEntries(picturesFolder());
            outcome.stored = PrivacySettings::photosAuthorization();
        });
        // The steps capture `outcome` and `app` by reference; this works because run returns only
        // after the last frame.
        EXPECT_EQ(app.run(kSettled + 1.3), 0);
        return outcome;
    }
};

TEST_F(VantriViewControllerSaveGLTest, ASnapshotIsSavedOnlyWithTheUsersLeave) {
    struct Case {
        const char* name;
        std::optional<PHAuthorizationStatus> access; // stored before; absent: never asked
        const char* answer;                          // tapped on the prompt
        bool prompted;
        bool saved;
        PHAuthorizationStatus storedAfter;
    };
    const std::vector<Case> cases{
        {"granted", PHAuthorizationStatusAuthorized, nullptr, false, true,
         PHAuthorizationStatusAuthorized},
        {"denied", PHAuthorizationStatusDenied, nullptr, false, false, PHAuthorizationStatusDenied},
        {"not asked, then allowed", std::nullopt, "Allow", true, true,
         PHAuthorizationStatusAuthorized},
        {"not asked, then refused", std::nullopt, "Don't Allow", true, false,
         PHAuthorizationStatusDenied},
    };
    // Each case gets its own ScreenApp with its own scratch home and a fresh launch.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenApp app;
        // The device event log lives for the whole process, so saves are counted as a difference
        // from this figure.
        const std::size_t savesBefore = DeviceEventLog::shared().count(DeviceEventKind::photoSaved);
        const Outcome outcome = saveWith(app, c.access, c.answer);
        EXPECT_EQ(outcome.prompted, c.prompted);
        EXPECT_EQ(outcome.stored, c.storedAfter);
        if (c.saved) {
            EXPECT_EQ(outcome.title, "SaveSuccess");
            EXPECT_EQ(outcome.message, std::nullopt);
            // Exactly one file is expected, and its name is checked only for its prefix and its
            // extension.
            ASSERT_EQ(outcome.saved.size(), 1u);
            const auto name = *outcome.saved.begin();
            EXPECT_TRUE(name.starts_with("Vantri ") && name.ends_with(".png")) << name;
            const auto photo = UIImage::imageWithContentsOfFile(picturesFolder() / name);
            ASSERT_TRUE(photo);
            // 375 by 812 is the bounds size the rig gives the main screen, so the saved picture
            // has the screen's own size.
            EXPECT_EQ(photo->pixelWidth(), 375) << "the screen's pixel size";
            EXPECT_EQ(photo->pixelHeight(), 812);
            EXPECT_EQ(DeviceEventLog::shared().count(DeviceEventKind::photoSaved), savesBefore + 1);
        } else {
            EXPECT_EQ(outcome.title, "SaveFail");
            EXPECT_EQ(outcome.message, localized("SaveNeedPermission"));
            EXPECT_TRUE(outcome.saved.empty());
        }
    }
}

// A full disk or a read-only Pictures folder: "SaveFail" with the error's own words, no file
// left behind, and the photos already there untouched.
TEST_F(VantriViewControllerSaveGLTest, ASaveThatFailsSaysWhyAndLeavesEarlierPhotosAlone) {
    // `options` goes to TmpfsMount as the mount's options, and `readOnly` mounts the folder
    // unwritable.
    struct Case {
        const char* name;
        const char* options;
        bool readOnly;
        const char* words; // in the message
    };
    // The 48 KiB mount already holds a 20 000-byte earlier photo, which leaves too little room for
    // the new picture. The read-only case mounts 1 MiB and has no earlier file.
    const std::vector<Case> cases{
        {"full disk", "size=48k", false, "not enough free space"},
        {"read-only folder", "size=1m", true, "read-only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenApp app;
        const std::filesystem::path folder = picturesFolder();
        test::TmpfsMount disk(folder, c.options, c.readOnly);
        // GTEST_SKIP returns from the whole test, so one failed mount skips the remaining cases as
        // well.
        if (!disk.mounted()) {
            GTEST_SKIP() << disk.error();
        }
        std::string earlier;
        if (!c.readOnly) {
            // Written before the save, and only to the writable mount; it must come through the
            // failed save unchanged and be the only file left.
            earlier = std::string(20000, 'p');
            std::ofstream(folder / "Vantri earlier.png", std::ios::binary) << earlier;
        }
        // Access is already granted, so no prompt comes up and the write goes straight to the
        // mounted folder.
        const Outcome outcome = saveWith(app, PHAuthorizationStatusAuthorized);
        EXPECT_EQ(outcome.title, "SaveFail");
        ASSERT_TRUE(outcome.message);
        EXPECT_NE(outcome.message->find(c.words), std::string::npos) << *outcome.message;
        // The message names the folder's path as well as the error's words.
        EXPECT_NE(outcome.message->find(folder.string()), std::string::npos) << *outcome.message;
        if (c.readOnly) {
            EXPECT_TRUE(outcome.saved.empty());
        } else {
            EXPECT_EQ(outcome.saved, std::set<std::string>{"Vantri earlier.png"})
                << "no partial or temporary file is left";
            EXPECT_EQ(readFile(folder / "Vantri earlier.png"), earlier);
        }
    }
}

} // namespace
} // namespace vantri

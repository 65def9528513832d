#include "backends/desktop/SDLSoundPlayer.h"

#include "platform/foundation/NSBundle.h"
#include "platform/services/AudioServices.h"
#include "platform/services/DeviceEventLog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace vantri {
namespace {

// Polls for what SDL's threads do in their own time; gives up after five seconds.
bool eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 500 && !condition(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

SystemSoundID placeSound() {
    const auto path = NSBundle::mainBundle().pathForResource("SetPoint", "wav");
    SystemSoundID id = 0;
    if (!path || AudioServicesCreateSystemSoundID(*path, &id) != kAudioServicesNoError) {
        return 0;
    }
    return id;
}

class SDLSoundPlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // CI has no sound card; SDL's dummy driver is a real output that plays into nothing.
        ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
    void SetUp() override { DeviceEventLog::shared().clear(); }
    void TearDown() override { AudioServicesSetPlayer(nullptr); }
};

TEST_F(SDLSoundPlayerTest, OpensItsOutputWithTheFirstSoundAndMixesPlaysToTheEnd) {
    const auto player = installSDLSoundPlayer();
    EXPECT_EQ(AudioServicesPlayer(), player);
    EXPECT_EQ(AudioServicesOutputState(), SystemSoundOutput::notStarted);
    const SystemSoundID id = placeSound();
    ASSERT_NE(id, 0u);
    EXPECT_NE(AudioServicesOutputState(), SystemSoundOutput::notStarted);
    ASSERT_TRUE(
        eventually([] { return AudioServicesOutputState() == SystemSoundOutput::audible; }));

    AudioServicesPlaySystemSound(id);
    EXPECT_EQ(player->playingCount(), 1u);
    EXPECT_EQ(DeviceEventLog::shared().count(DeviceEventKind::soundPlayed, "SetPoint.wav"), 1u);
    // The click is 40 ms long: the output's thread plays it out and lets it go.
    EXPECT_TRUE(eventually([&] { return player->playingCount() == 0; }));

    // A burst of taps keeps the newest plays only; disposing lets those under way finish.
    for (int i = 0; i < 40; ++i) {
        AudioServicesPlaySystemSound(id);
    }
    EXPECT_LE(player->playingCount(), SDLSoundPlayer::kMaxVoices);
    EXPECT_GT(player->playingCount(), 0u);
    EXPECT_EQ(AudioServicesDisposeSystemSoundID(id), kAudioServicesNoError);
    AudioServicesPlaySystemSound(id);
    EXPECT_EQ(DeviceEventLog::shared().count(DeviceEventKind::soundPlayed, "SetPoint.wav"), 41u);
    EXPECT_TRUE(eventually([&] { return player->playingCount() == 0; }));
}

// Replaced at once, a player is released while its output may still be opening on SDL's thread:
// it waits for that thread rather than pull the state from under it.
TEST_F(SDLSoundPlayerTest, APlayerReplacedWhileItsOutputOpensLetsGoCleanly) {
    for (int i = 0; i < 3; ++i) {
        std::weak_ptr<SDLSoundPlayer> released = installSDLSoundPlayer();
        const SystemSoundID id = placeSound();
        AudioServicesPlaySystemSound(id);
        AudioServicesSetPlayer(nullptr);
        EXPECT_TRUE(released.expired());
        EXPECT_EQ(AudioServicesOutputState(), SystemSoundOutput::silent);
        AudioServicesDisposeSystemSoundID(id);
    }
}

// With no audio device at all the sound is silent, yet plays are still recorded and nothing
// fails. Runs in a fresh process, so SDL looks for its driver anew.
TEST_F(SDLSoundPlayerTest, WithoutAnAudioDevicePlaysAreSilentButRecorded) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
            const auto player = installSDLSoundPlayer();
            const SystemSoundID id = placeSound();
            const bool silent =
                eventually([] { return AudioServicesOutputState() == SystemSoundOutput::silent; });
            AudioServicesPlaySystemSound(id);
            const bool recorded =
                DeviceEventLog::shared().count(DeviceEventKind::soundPlayed, "SetPoint.wav") == 1;
            std::_Exit(id != 0 && silent && recorded && player->playingCount() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Holds a sound for the life of the process and lets go of it from its destructor.
struct SoundOwner {
    SystemSoundID id = 0;
    ~SoundOwner() {
        if (id != 0) {
            AudioServicesPlaySystemSound(id);
            if (AudioServicesDisposeSystemSoundID(id) != kAudioServicesNoError) {
                std::_Exit(3);
            }
        }
    }
};
SoundOwner gSoundOwner; // made before main: destroyed after everything made later

// The process exits normally with SDL's output open and mixing, and a static object plays and
// disposes of its sound on the way out.
TEST_F(SDLSoundPlayerTest, TheProcessExitsCleanlyWhileTheOutputPlays) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            installSDLSoundPlayer();
            gSoundOwner.id = placeSound();
            if (gSoundOwner.id == 0 || !eventually([] {
                    return AudioServicesOutputState() == SystemSoundOutput::audible;
                })) {
                std::_Exit(2);
            }
            AudioServicesPlaySystemSound(gSoundOwner.id);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace vantri

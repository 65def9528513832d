#include "platform/services/AudioServices.h"

#include "platform/foundation/NSBundle.h"
#include "platform/services/DeviceEventLog.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace vantri {
namespace {

// A minimal PCM WAV: 8-bit mono at `rate`, `frames` frames of silence.
std::string pcmWav(std::uint32_t rate, std::uint32_t frames) {
    auto le32 = [](std::uint32_t v) {
        return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    };
    auto le16 = [](std::uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    std::string fmt = le16(1) + le16(1) + le32(rate) + le32(rate) + le16(1) + le16(8);
    std::string data(frames, char(0x80));
    return "RIFF" + le32(4 + 8 + 16 + 8 + frames) + "WAVE" + "fmt " + le32(16) + fmt + "data" +
           le32(frames) + data;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

bool waitForOutput(SystemSoundOutput wanted) {
    for (int i = 0; i < 500 && AudioServicesOutputState() != wanted; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return AudioServicesOutputState() == wanted;
}

class AudioServicesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // CI has no sound card; SDL's dummy driver is a real output that plays into nothing.
        ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
    void SetUp() override { DeviceEventLog::shared().clear(); }
};

TEST_F(AudioServicesTest, ThePlaceSoundPlaysUntilDisposed) {
    const auto path = NSBundle::mainBundle().pathForResource("SetPoint", "wav");
    ASSERT_TRUE(path.has_value()) << "resources/SetPoint.wav is missing";
    SystemSoundID id = 0;
    ASSERT_EQ(AudioServicesCreateSystemSoundID(*path, &id), kAudioServicesNoError);
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(waitForOutput(SystemSoundOutput::audible));

    AudioServicesPlaySystemSound(id);
    AudioServicesPlaySystemSound(id);
    auto& log = DeviceEventLog::shared();
    EXPECT_EQ(log.count(DeviceEventKind::soundPlayed, "SetPoint.wav"), 2u);

    SystemSoundID second = 0;
    ASSERT_EQ(AudioServicesCreateSystemSoundID(*path, &second), kAudioServicesNoError);
    EXPECT_NE(second, id);

    EXPECT_EQ(AudioServicesDisposeSystemSoundID(id), kAudioServicesNoError);
    AudioServicesPlaySystemSound(id);
    AudioServicesPlaySystemSound(0);
    EXPECT_EQ(log.count(DeviceEventKind::soundPlayed), 2u);
    EXPECT_EQ(AudioServicesDisposeSystemSoundID(id), kAudioServicesBadSpecifierError);
    // Identifiers are not reused, so a stale one can never play another sound.
    SystemSoundID third = 0;
    ASSERT_EQ(AudioServicesCreateSystemSoundID(*path, &third), kAudioServicesNoError);
    EXPECT_NE(third, id);
    AudioServicesDisposeSystemSoundID(second);
    AudioServicesDisposeSystemSoundID(third);
}

TEST_F(AudioServicesTest, FilesThatAreNotPlayableGiveZeroAndAnError) {
    test::ScratchFolder folder;
    const auto& dir = folder.path();
    std::string damaged = pcmWav(8000, 400);
    damaged.replace(20, 2, "\x55\x55", 2); // an encoding tag no decoder knows
    writeFile(dir / "damaged.wav", damaged);
    writeFile(dir / "garbage.wav", std::string(512, '\x7f'));
    writeFile(dir / "header-only.wav", pcmWav(8000, 400).substr(0, 30));
    writeFile(dir / "empty.wav", "");
    writeFile(dir / "silent-but-empty.wav", pcmWav(8000, 0));
    writeFile(dir / "too-long.wav", pcmWav(8000, 8000 * 31));
    std::filesystem::create_directory(dir / "folder.wav");

    struct Case {
        const char* file;
        OSStatus status;
    };
    const Case cases[] = {
        {"missing.wav", kAudioServicesFileNotFoundError},
        {"folder.wav", kAudioServicesFileNotFoundError},
        {"damaged.wav", kAudioServicesSystemSoundUnspecifiedError},
        {"garbage.wav", kAudioServicesSystemSoundUnspecifiedError},
        {"header-only.wav", kAudioServicesSystemSoundUnspecifiedError},
        {"empty.wav", kAudioServicesSystemSoundUnspecifiedError},
        {"silent-but-empty.wav", kAudioServicesSystemSoundUnspecifiedError},
        {"too-long.wav", kAudioServicesSystemSoundExceededMaximumDurationError},
    };
    for (const auto& c : cases) {
        SystemSoundID id = 12345;
        EXPECT_EQ(AudioServicesCreateSystemSoundID(dir / c.file, &id), c.status) << c.file;
        EXPECT_EQ(id, 0u) << c.file;
    }
    EXPECT_EQ(AudioServicesCreateSystemSoundID(dir / "missing.wav", nullptr),
              kAudioServicesBadSpecifierError);

    // The generator's own kind of file next to them does load: the cases fail for their flaw.
    writeFile(dir / "good.wav", pcmWav(8000, 400));
    SystemSoundID id = 0;
    EXPECT_EQ(AudioServicesCreateSystemSoundID(dir / "good.wav", &id), kAudioServicesNoError);
    AudioServicesDisposeSystemSoundID(id);
}

// With no audio device at all the sound is silent, yet plays are still recorded and nothing
// fails. Runs in a fresh process: the output is chosen once per process.
TEST_F(AudioServicesTest, WithoutAnAudioDevicePlaysAreSilentButRecorded) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
            const auto path = NSBundle::mainBundle().pathForResource("SetPoint", "wav");
            SystemSoundID id = 0;
            const bool created =
                path && AudioServicesCreateSystemSoundID(*path, &id) == kAudioServicesNoError;
            const bool silent = waitForOutput(SystemSoundOutput::silent);
            AudioServicesPlaySystemSound(id);
            const bool recorded =
                DeviceEventLog::shared().count(DeviceEventKind::soundPlayed, "SetPoint.wav") == 1;
            std::_Exit(created && id != 0 && silent && recorded ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace vantri

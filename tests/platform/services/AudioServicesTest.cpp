#include "platform/services/AudioServices.h"

#include "platform/foundation/NSBundle.h"
#include "platform/services/DeviceEventLog.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vantri {
namespace {

// Least significant byte first, as RIFF stores integers; each char conversion keeps only the low
// eight bits of its shift.
std::string le32(std::uint32_t v) {
    return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}
std::string le16(std::uint16_t v) {
    return {char(v), char(v >> 8)};
}

// A WAV file with a plain format chunk around `data`.
std::string wavFile(std::uint16_t formatTag, std::uint16_t channels, std::uint32_t rate,
                    std::uint16_t bits, const std::string& data) {
    // Bytes per frame: for 16-bit stereo this is 2 × 16 / 8 = 4, and the byte rate that follows is
    // rate × block.
    const std::uint16_t block = std::uint16_t(channels * bits / 8);
    const std::string fmt = le16(formatTag) + le16(channels) + le32(rate) + le32(rate * block) +
                            le16(block) + le16(bits);
    // The RIFF size counts everything after itself: the WAVE tag (4), the fmt header (8), the fmt
    // body (16), the data header (8) and the data. For 400 frames of 8-bit mono that is 4 + 8 + 16
    // + 8 + 400 = 436.
    return "RIFF" + le32(std::uint32_t(4 + 8 + fmt.size() + 8 + data.size())) + "WAVE" + "fmt " +
           le32(std::uint32_t(fmt.size())) + fmt + "data" + le32(std::uint32_t(data.size())) + data;
}

// 8-bit mono PCM at `rate`: `frames` frames of silence.
std::string pcmWav(std::uint32_t rate, std::uint32_t frames) {
    // 0x80 is the midpoint of unsigned 8-bit PCM, so every sample is silence.
    return wavFile(1, 1, rate, 8, std::string(frames, char(0x80)));
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Stands in for an output: what the service handed it, in order.
class RecordingPlayer : public SystemSoundPlayer {
public:
    // Keeps each decoded sound alive in loaded, so a test can inspect its samples after the
    // service has moved on.
    void load(SystemSoundID id, std::shared_ptr<const DecodedSystemSound> sound) override {
        calls.push_back("load " + std::to_string(id) + " " + sound->name);
        loaded.push_back(std::move(sound));
    }
    void play(SystemSoundID id) override { calls.push_back("play " + std::to_string(id)); }
    void unload(SystemSoundID id) override { calls.push_back("unload " + std::to_string(id)); }
    // Reports audible so that AudioServicesOutputState can be seen to follow the installed player.
    SystemSoundOutput outputState() const override { return SystemSoundOutput::audible; }

    std::vector<std::string> calls;
    std::vector<std::shared_ptr<const DecodedSystemSound>> loaded;
};

// Builds the same text that RecordingPlayer logs, so expected call lists read as plain strings.
std::string call(const char* what, SystemSoundID id, const char* name = nullptr) {
    return std::string(what) + " " + std::to_string(id) + (name ? std::string(" ") + name : "");
}

class AudioServicesTest : public ::testing::Test {
protected:
    void SetUp() override { DeviceEventLog::shared().clear(); }
    void TearDown() override { AudioServicesSetPlayer(nullptr); }
    test::ScratchFolder folder;
};

TEST_F(AudioServicesTest, WithoutAPlayerThePlaceSoundIsRecordedUntilDisposed) {
    EXPECT_EQ(AudioServicesPlayer(), nullptr);
    EXPECT_EQ(AudioServicesOutputState(), SystemSoundOutput::silent);
    const auto path = NSBundle::mainBundle().pathForResource("SetPoint", "wav");
    ASSERT_TRUE(path.has_value()) << "resources/SetPoint.wav is missing";
    SystemSoundID id = 0;
    ASSERT_EQ(AudioServicesCreateSystemSoundID(*path, &id), kAudioServicesNoError);
    EXPECT_NE(id, 0u);

    AudioServicesPlaySystemSound(id);
    AudioServicesPlaySystemSound(id);
    auto& log = DeviceEventLog::shared();
    // With no player installed, each play is still logged under the file name, so both plays
    // count.
    EXPECT_EQ(log.count(DeviceEventKind::soundPlayed, "SetPoint.wav"), 2u);

    SystemSoundID second = 0;
    ASSERT_EQ(AudioServicesCreateSystemSoundID(*path, &second), kAudioServicesNoError);
    // Creating from the same path again gives a fresh identifier instead of sharing the first one.
    EXPECT_NE(second, id);

    EXPECT_EQ(AudioServicesDisposeSystemSoundID(id), kAudioServicesNoError);
    AudioServicesPlaySystemSound(id);
    AudioServicesPlaySystemSound(0);
    // Playing a disposed identifier, or 0, logs nothing, so the total stays at the two earlier
    // plays.
    EXPECT_EQ(log.count(DeviceEventKind::soundPlayed), 2u);
    // Disposing of the same identifier a second time is refused as a bad specifier.
    EXPECT_EQ(AudioServicesDisposeSystemSoundID(id), kAudioServicesBadSpecifierError);
    // Identifiers are not reused, so a stale one can never play another sound.
    SystemSoundID third = 0;
    ASSERT_EQ(AudioServicesCreateSystemSoundID(*path, &third), kAudioServicesNoError);
    EXPECT_NE(third, id);
    // Disposed of so that no sound outlives the test in the process-wide service.
    AudioServicesDisposeSystemSoundID(second);
    AudioServicesDisposeSystemSoundID(third);
}

TEST_F(AudioServicesTest, FilesThatAreNotPlayableGiveZeroAndAnError) {
    const auto& dir = folder.path();
    std::string damaged = pcmWav(8000, 400);
    // Byte 20 is the first byte of the fmt body, where the format tag sits: 4 (RIFF) + 4 (size) +
    // 4 (WAVE) + 4 (fmt ) + 4 (chunk size).
    damaged.replace(20, 2, "\x55\x55", 2); // an encoding tag no decoder knows
    writeFile(dir / "damaged.wav", damaged);
    writeFile(dir / "garbage.wav", std::string(512, '\x7f'));
    // The fmt body runs from byte 20 to byte 36, so cutting at 30 leaves a header that stops
    // inside it, with no data chunk.
    writeFile(dir / "header-only.wav", pcmWav(8000, 400).substr(0, 30));
    writeFile(dir / "empty.wav", "");
    // A well-formed header with an empty data chunk: zero frames are refused even though nothing
    // else is wrong.
    writeFile(dir / "silent-but-empty.wav", pcmWav(8000, 0));
    // 31 seconds at 8000 frames a second; the service refuses this with its own duration error
    // rather than the unspecified one.
    writeFile(dir / "too-long.wav", pcmWav(8000, 8000 * 31));
    // Nine channels of 100 frames each, in a file that is otherwise valid.
    writeFile(dir / "nine-channels.wav", wavFile(1, 9, 8000, 8, std::string(9 * 100, '\x80')));
    // A sound file all the same, but Sun's, not a WAV: 8-bit linear PCM, 8 kHz, mono.
    const auto be32 = [](std::uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    // Six big-endian 32-bit words make up the 24-byte header that the second word names; the name
    // ends in .wav, but the bytes are not RIFF.
    writeFile(dir / "sun.wav", ".snd" + be32(24) + be32(400) + be32(2) + be32(8000) + be32(1) +
                                   std::string(400, '\0'));
    // A directory with a sound's name counts as not found, just like a missing file.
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
        {"nine-channels.wav", kAudioServicesSystemSoundUnspecifiedError},
        {"sun.wav", kAudioServicesSystemSoundUnspecifiedError},
        {"too-long.wav", kAudioServicesSystemSoundExceededMaximumDurationError},
    };
    for (const auto& c : cases) {
        // Seeded with a non-zero value so the check below proves that a failed create writes 0.
        SystemSoundID id = 12345;
        EXPECT_EQ(AudioServicesCreateSystemSoundID(dir / c.file, &id), c.status) << c.file;
        EXPECT_EQ(id, 0u) << c.file;
    }
    // The null out-parameter takes precedence over the missing file, giving the bad-specifier
    // code.
    EXPECT_EQ(AudioServicesCreateSystemSoundID(dir / "missing.wav", nullptr),
              kAudioServicesBadSpecifierError);

    // The generator's own kind of file next to them does load: the cases fail for their flaw.
    writeFile(dir / "good.wav", pcmWav(8000, 400));
    SystemSoundID id = 0;
    EXPECT_EQ(AudioServicesCreateSystemSoundID(dir / "good.wav", &id), kAudioServicesNoError);
    AudioServicesDisposeSystemSoundID(id);
}

TEST_F(AudioServicesTest, ThePlayerGetsEverySoundDecodedAndEachPlayAndDisposal) {
    // 16-bit stereo at 22050 Hz, three frames: full scale, half, silence.
    const std::string data =
        le16(0x7fff) + le16(0x8000) + le16(0x4000) + le16(0xc000) + le16(0) + le16(0);
    writeFile(folder.path() / "stereo.wav", wavFile(1, 2, 22050, 16, data));
    SystemSoundID before = 0;
    ASSERT_EQ(AudioServicesCreateSystemSoundID(folder.path() / "stereo.wav", &before),
              kAudioServicesNoError);

    // A player set later still gets the sounds made before it.
    auto player = std::make_shared<RecordingPlayer>();
    // Installing the player replays a load for every live sound, so before arrives already loaded.
    AudioServicesSetPlayer(player);
    EXPECT_EQ(AudioServicesPlayer(), player);
    EXPECT_EQ(AudioServicesOutputState(), SystemSoundOutput::audible);
    ASSERT_EQ(player->loaded.size(), 1u);
    const DecodedSystemSound& sound = *player->loaded[0];
    EXPECT_EQ(sound.name, "stereo.wav");
    EXPECT_EQ(sound.sampleRate, 22050);
    EXPECT_EQ(sound.channels, 2);
    // Twelve data bytes at 2 channels × 2 bytes per frame give 3 frames, lasting 3 / 22050 s.
    EXPECT_EQ(sound.frameCount(), 3u);
    EXPECT_NEAR(sound.duration(), 3.0 / 22050, 1e-9);
    // Samples are interleaved left then right for each frame, scaled so that full scale reads ±1
    // and half scale ±0.5.
    const std::vector<float> expected = {1.0f, -1.0f, 0.5f, -0.5f, 0.0f, 0.0f};
    ASSERT_EQ(sound.samples.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(sound.samples[i], expected[i], 1e-4) << i;
    }

    SystemSoundID after = 0;
    ASSERT_EQ(AudioServicesCreateSystemSoundID(folder.path() / "stereo.wav", &after),
              kAudioServicesNoError);
    AudioServicesPlaySystemSound(after);
    AudioServicesPlaySystemSound(before);
    EXPECT_EQ(AudioServicesDisposeSystemSoundID(before), kAudioServicesNoError);
    AudioServicesPlaySystemSound(before); // disposed: nothing reaches the player
    // The count covers only the two plays that reached a live identifier: after, then before.
    EXPECT_EQ(DeviceEventLog::shared().count(DeviceEventKind::soundPlayed, "stereo.wav"), 2u);

    // The replaced player lets go of what it holds; the new one gets the live sound.
    auto next = std::make_shared<RecordingPlayer>();
    AudioServicesSetPlayer(next);
    // The old player saw both loads, the two plays in order, the unload from disposing of before,
    // and on replacement an unload of after, the one sound still live.
    EXPECT_EQ(player->calls,
              (std::vector<std::string>{call("load", before, "stereo.wav"),
                                        call("load", after, "stereo.wav"), call("play", after),
                                        call("play", before), call("unload", before),
                                        call("unload", after)}));
    EXPECT_EQ(next->calls, (std::vector<std::string>{call("load", after, "stereo.wav")}));
    // Clearing the player also makes the current one unload what it holds.
    AudioServicesSetPlayer(nullptr);
    EXPECT_EQ(next->calls.back(), call("unload", after));
    AudioServicesPlaySystemSound(after); // recorded only
    // With no player the play is still logged, which brings the count to 3.
    EXPECT_EQ(DeviceEventLog::shared().count(DeviceEventKind::soundPlayed, "stereo.wav"), 3u);
    AudioServicesDisposeSystemSoundID(after);
}

// Keeps the seam's promise under test: a player only ever plays what it has loaded and not yet
// unloaded, and lets go of everything by the time it is replaced.
class CheckingPlayer : public SystemSoundPlayer {
public:
    void load(SystemSoundID id, std::shared_ptr<const DecodedSystemSound>) override {
        // insert fails for an id that is already loaded, so a double load counts as one fault;
        // playing or unloading an id not loaded counts the same way.
        faults += !loaded.insert(id).second;
    }
    void play(SystemSoundID id) override { faults += loaded.count(id) == 0; }
    void unload(SystemSoundID id) override { faults += loaded.erase(id) == 0; }
    SystemSoundOutput outputState() const override { return SystemSoundOutput::audible; }

    std::set<SystemSoundID> loaded;
    int faults = 0;
};

TEST_F(AudioServicesTest, ThreadedPlaysWhileThePlayerChangesKeepTheSeamsPromise) {
    // 80 frames at 8000 Hz make a 10 ms sound.
    writeFile(folder.path() / "tick.wav", pcmWav(8000, 80));
    constexpr int kThreads = 4;
    constexpr int kRounds = 25;
    std::vector<std::shared_ptr<CheckingPlayer>> players;
    std::vector<std::thread> threads;
    // Each of the 4 threads runs 25 rounds of create, play twice, dispose, so 200 plays are
    // expected whether or not a player is installed at the time.
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                SystemSoundID id = 0;
                if (AudioServicesCreateSystemSoundID(folder.path() / "tick.wav", &id) ==
                    kAudioServicesNoError) {
                    AudioServicesPlaySystemSound(id);
                    AudioServicesPlaySystemSound(id);
                    AudioServicesDisposeSystemSoundID(id);
                }
            }
        });
    }
    // Meanwhile the main thread swaps players 50 times. On every third step (i % 3 == 2, 16 steps)
    // it installs none, so that step's player is never used yet must still end with no faults.
    for (int i = 0; i < 2 * kRounds; ++i) {
        auto player = std::make_shared<CheckingPlayer>();
        players.push_back(player);
        AudioServicesSetPlayer(i % 3 == 2 ? nullptr : player);
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Clearing the player last makes the final one unload what it holds before loaded is checked.
    AudioServicesSetPlayer(nullptr);
    EXPECT_EQ(DeviceEventLog::shared().count(DeviceEventKind::soundPlayed, "tick.wav"),
              std::size_t(2 * kThreads * kRounds));
    // Every player must have seen loads, plays and unloads that match, and must have let go of all
    // its sounds.
    for (const auto& player : players) {
        EXPECT_EQ(player->faults, 0);
        EXPECT_TRUE(player->loaded.empty());
    }
}

// An object with static storage that holds a sound and lets go of it in its destructor, as an
// app's long-lived controller does while the process exits.
struct SoundOwner {
    // Zero means no sound was created, as in the parent test process, where the destructor then
    // does nothing.
    SystemSoundID id = 0;
    ~SoundOwner() {
        if (id == 0) {
            return;
        }
        AudioServicesPlaySystemSound(id);
        // Exactly one logged play shows that the service still records this late in exit.
        const bool played =
            DeviceEventLog::shared().count(DeviceEventKind::soundPlayed, "SetPoint.wav") == 1;
        if (AudioServicesDisposeSystemSoundID(id) != kAudioServicesNoError || !played) {
            // _Exit skips any further destructors and hands EXPECT_EXIT a code other than 0.
            std::_Exit(3);
        }
    }
};
// Made before main, so destroyed after anything the service makes on first use.
SoundOwner gSoundOwner;

TEST_F(AudioServicesTest, ASoundMayBeDisposedOfWhileTheProcessExits) {
    // The threadsafe style re-runs the test binary for the child, so its gSoundOwner is built
    // before main just as a real static would be.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const auto path = NSBundle::mainBundle().pathForResource("SetPoint", "wav");
            if (!path ||
                AudioServicesCreateSystemSoundID(*path, &gSoundOwner.id) != kAudioServicesNoError) {
                // Code 2 marks a failed setup, distinct from the 3 that a failed disposal exits
                // with.
                std::_Exit(2);
            }
            std::exit(0); // a normal exit: static destructors run
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace vantri

/*
 * Decodes WAV files into shared sample buffers and keeps them in one process-wide registry under
 * increasing identifiers. It forwards each load, play and unload to whichever player is set.
 * Creation decodes outside the registry's mutex and takes the lock only to assign an identifier,
 * store the sound and hand it to the player. Play, dispose and player changes run under the same
 * mutex, so a player always has a sound loaded before it is asked to play it. A play of a known
 * identifier is then recorded in the device event log, after the lock is released.
 */
#include "platform/services/AudioServices.h"

#include "platform/services/DeviceEventLog.h"

#include <sndfile.h>

#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

namespace vantri {

namespace {

// Far above any thirty-second sound in any WAV encoding; refuses a huge file before reading it.
constexpr std::uintmax_t kMaxWavFileBytes = 64u * 1024u * 1024u;
// Beyond 7.1 no interface sound has a use for more, and no player mixes them.
constexpr int kMaxChannels = 8;
// Identifiers count up from here, one per successful create, so 0 never names a sound and an
// identifier is not handed out twice.
constexpr SystemSoundID kFirstSoundID = 4097;

// The status the public call returns, together with a reason text that create prints to stderr.
struct LoadFailure {
    OSStatus status;
    std::string reason;
};

// Lets the unique_ptr below close the libsndfile handle on every return path of decodeWav.
struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

// Runs its checks from cheapest to costliest: file kind, byte size, opening, container type, empty
// header, channel count, duration. Only then does it allocate and read every frame as interleaved
// floats. For example, a 44100 Hz stereo file of 88200 frames lasts 2 s, passes, and gets 176400
// floats.
std::variant<std::shared_ptr<const DecodedSystemSound>, LoadFailure>
decodeWav(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        // exists is asked only when is_regular_file raised no error, and its own error then
        // replaces ec, so the message reports whichever call failed.
        const bool exists = !ec && std::filesystem::exists(path, ec);
        return LoadFailure{kAudioServicesFileNotFoundError, ec       ? ec.message()
                                                            : exists ? "not a regular file"
                                                                     : "no such file"};
    }
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        return LoadFailure{kAudioServicesFileNotFoundError, ec.message()};
    }
    // Checked before opening, so an oversized file never reaches libsndfile.
    if (size > kMaxWavFileBytes) {
        return LoadFailure{kAudioServicesSystemSoundExceededMaximumDurationError,
                           "file too large for an interface sound"};
    }
    SF_INFO info{};
    const std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file) {
        // With no handle, sf_error(nullptr) and sf_strerror(nullptr) describe the last failed
        // open.
        const int code = sf_error(nullptr);
        // libsndfile says "system error" when the file could not even be opened.
        return LoadFailure{code == SF_ERR_SYSTEM ? kAudioServicesFileNotFoundError
                                                 : kAudioServicesSystemSoundUnspecifiedError,
                           std::string("not a playable WAV file: ") + sf_strerror(nullptr)};
    }
    // The mask drops the sample encoding and keeps the container; libsndfile opens other
    // containers as well, and those are refused here.
    const int type = info.format & SF_FORMAT_TYPEMASK;
    if (type != SF_FORMAT_WAV && type != SF_FORMAT_WAVEX) {
        return LoadFailure{kAudioServicesSystemSoundUnspecifiedError,
                           "a sound file, but not a WAV file"};
    }
    if (info.frames <= 0 || info.samplerate <= 0 || info.channels <= 0) {
        return LoadFailure{kAudioServicesSystemSoundUnspecifiedError, "the file holds no audio"};
    }
    if (info.channels > kMaxChannels) {
        return LoadFailure{kAudioServicesSystemSoundUnspecifiedError,
                           std::to_string(info.channels) + " channels; at most " +
                               std::to_string(kMaxChannels) + " are played"};
    }
    // The duration comes from the header: 1,500,000 frames at 48000 Hz is 31.25 s, which is over
    // the limit and refused.
    if (double(info.frames) / info.samplerate > kMaxSystemSoundSeconds) {
        return LoadFailure{kAudioServicesSystemSoundExceededMaximumDurationError,
                           "longer than " + std::to_string(int(kMaxSystemSoundSeconds)) +
                               " seconds"};
    }
    auto sound = std::make_shared<DecodedSystemSound>();
    sound->name = path.filename().string();
    sound->sampleRate = info.samplerate;
    sound->channels = info.channels;
    // Interleaved layout: each frame holds one float per channel.
    sound->samples.resize(std::size_t(info.frames) * std::size_t(info.channels));
    // A header that promises more than the file holds gives what is there.
    const sf_count_t read = sf_readf_float(file.get(), sound->samples.data(), info.frames);
    if (read <= 0) {
        return LoadFailure{kAudioServicesSystemSoundUnspecifiedError, "the file holds no audio"};
    }
    // Shrinks the buffer to the frames actually read: a header promising 1000 stereo frames over a
    // file holding 600 keeps 1200 floats.
    sound->samples.resize(std::size_t(read) * std::size_t(info.channels));
    return std::shared_ptr<const DecodedSystemSound>(std::move(sound));
}

class SoundRegistry {
public:
    // Never destroyed: objects with static storage may play or dispose of their sounds from
    // their destructors, after any function-local static would have gone. The pointer keeps it
    // reachable, so leak checkers do not report it.
    static SoundRegistry& shared() {
        static SoundRegistry* const registry = new SoundRegistry;
        return *registry;
    }

    // The out value is zeroed first, so every failure below leaves 0 in it. Decoding runs before
    // the lock is taken, so a slow file read does not hold up plays.
    OSStatus create(const std::filesystem::path& path, SystemSoundID* outSoundID) {
        if (!outSoundID) {
            return kAudioServicesBadSpecifierError;
        }
        *outSoundID = 0;
        auto decoded = decodeWav(path);
        if (auto* failure = std::get_if<LoadFailure>(&decoded)) {
            std::cerr << "vantri: sound " << path.string() << ": " << failure->reason << '\n';
            return failure->status;
        }
        auto sound = std::get<std::shared_ptr<const DecodedSystemSound>>(std::move(decoded));
        // Assigning the identifier and loading the sound into the player under one lock means a
        // concurrent setPlayer either finds the sound in sounds_ or the sound is loaded into the
        // new player here.
        std::lock_guard lock(mutex_);
        const SystemSoundID id = nextID_++;
        sounds_.emplace(id, sound);
        if (player_) {
            player_->load(id, std::move(sound));
        }
        *outSoundID = id;
        return kAudioServicesNoError;
    }

    // The log is written after the lock is released because record calls its observers
    // synchronously. An observer that plays or creates a sound would otherwise lock this
    // non-recursive mutex a second time.
    void play(SystemSoundID id) {
        std::string name;
        {
            std::lock_guard lock(mutex_);
            const auto it = sounds_.find(id);
            if (it == sounds_.end()) {
                // Unknown or disposed identifiers play nothing and record nothing.
                return;
            }
            name = it->second->name;
            if (player_) {
                player_->play(id);
            }
        }
        DeviceEventLog::shared().record(DeviceEventKind::soundPlayed, std::move(name));
    }

    OSStatus dispose(SystemSoundID id) {
        std::lock_guard lock(mutex_);
        // erase returns 0 for an identifier that is unknown or already disposed, so disposing of a
        // sound twice gives kAudioServicesBadSpecifierError the second time.
        if (sounds_.erase(id) == 0) {
            return kAudioServicesBadSpecifierError;
        }
        if (player_) {
            player_->unload(id);
        }
        return kAudioServicesNoError;
    }

    // Setting the current player again does nothing. Otherwise every live sound is unloaded from
    // the old player and loaded into the new one, in identifier order.
    void setPlayer(std::shared_ptr<SystemSoundPlayer> player) {
        std::shared_ptr<SystemSoundPlayer> old;
        {
            std::lock_guard lock(mutex_);
            if (player == player_) {
                return;
            }
            old = std::exchange(player_, std::move(player));
            for (const auto& [id, sound] : sounds_) {
                if (old) {
                    old->unload(id);
                }
                if (player_) {
                    player_->load(id, sound);
                }
            }
        }
        // Released outside the lock: closing an output may wait for its threads.
        old.reset();
    }

    // Returns a copy of the pointer, so the caller can keep using the player after the lock is
    // gone or the player is replaced.
    std::shared_ptr<SystemSoundPlayer> player() {
        std::lock_guard lock(mutex_);
        return player_;
    }

private:
    SoundRegistry() = default;

    std::mutex mutex_;
    // The record of which identifiers are live; the player receives each of these sounds and is
    // told to drop it on dispose.
    std::map<SystemSoundID, std::shared_ptr<const DecodedSystemSound>> sounds_;
    SystemSoundID nextID_ = kFirstSoundID;
    std::shared_ptr<SystemSoundPlayer> player_;
};

} // namespace

OSStatus AudioServicesCreateSystemSoundID(const std::filesystem::path& path,
                                          SystemSoundID* outSoundID) {
    return SoundRegistry::shared().create(path, outSoundID);
}

void AudioServicesPlaySystemSound(SystemSoundID soundID) {
    SoundRegistry::shared().play(soundID);
}

OSStatus AudioServicesDisposeSystemSoundID(SystemSoundID soundID) {
    return SoundRegistry::shared().dispose(soundID);
}

void AudioServicesSetPlayer(std::shared_ptr<SystemSoundPlayer> player) {
    SoundRegistry::shared().setPlayer(std::move(player));
}

std::shared_ptr<SystemSoundPlayer> AudioServicesPlayer() {
    return SoundRegistry::shared().player();
}

// Reports silent whenever no player is set.
SystemSoundOutput AudioServicesOutputState() {
    const auto player = AudioServicesPlayer();
    return player ? player->outputState() : SystemSoundOutput::silent;
}

} // namespace vantri

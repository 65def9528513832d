#include "platform/services/AudioServices.h"

#include "platform/services/DeviceEventLog.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

namespace vantri {

namespace {

// Every sound is converted once, when it is created, to the one format the output is opened
// with; SDL converts that to whatever the device wants.
constexpr int kOutputRate = 48000;
constexpr int kOutputChannels = 2;
constexpr SDL_AudioFormat kOutputFormat = AUDIO_F32SYS;
// A burst of taps must not pile up without bound; the oldest voice gives way.
constexpr std::size_t kMaxVoices = 16;
// Far above any thirty-second sound in any WAV encoding; refuses a huge file before reading it.
constexpr std::uintmax_t kMaxWavFileBytes = 64u * 1024u * 1024u;
constexpr SystemSoundID kFirstSoundID = 4097;

using Samples = std::vector<float>; // interleaved stereo

struct LoadFailure {
    OSStatus status;
    std::string reason;
};

struct WavDeleter {
    void operator()(Uint8* buffer) const { SDL_FreeWAV(buffer); }
};

std::variant<std::shared_ptr<const Samples>, LoadFailure>
loadWav(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        const bool exists = !ec && std::filesystem::exists(path, ec);
        return LoadFailure{kAudioServicesFileNotFoundError, ec       ? ec.message()
                                                            : exists ? "not a regular file"
                                                                     : "no such file"};
    }
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        return LoadFailure{kAudioServicesFileNotFoundError, ec.message()};
    }
    if (size > kMaxWavFileBytes) {
        return LoadFailure{kAudioServicesSystemSoundExceededMaximumDurationError,
                           "file too large for an interface sound"};
    }
    SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
    if (!file) {
        return LoadFailure{kAudioServicesFileNotFoundError, SDL_GetError()};
    }
    SDL_AudioSpec spec{};
    Uint8* raw = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV_RW(file, 1, &spec, &raw, &length)) {
        return LoadFailure{kAudioServicesSystemSoundUnspecifiedError,
                           std::string("not a playable WAV file: ") + SDL_GetError()};
    }
    const std::unique_ptr<Uint8, WavDeleter> wav(raw);
    const std::size_t frameBytes = std::size_t(SDL_AUDIO_BITSIZE(spec.format) / 8) * spec.channels;
    const std::size_t frames = frameBytes == 0 ? 0 : length / frameBytes;
    if (frames == 0 || spec.freq <= 0) {
        return LoadFailure{kAudioServicesSystemSoundUnspecifiedError, "the file holds no audio"};
    }
    if (double(frames) / spec.freq > kMaxSystemSoundSeconds) {
        return LoadFailure{kAudioServicesSystemSoundExceededMaximumDurationError,
                           "longer than " + std::to_string(int(kMaxSystemSoundSeconds)) +
                               " seconds"};
    }

    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, kOutputFormat,
                          kOutputChannels, kOutputRate) < 0) {
        return LoadFailure{kAudioServicesSystemSoundUnspecifiedError,
                           std::string("cannot convert its audio: ") + SDL_GetError()};
    }
    cvt.len = int(frames * frameBytes);
    std::vector<Uint8> buffer(std::size_t(cvt.len) * std::size_t(cvt.len_mult));
    std::copy(wav.get(), wav.get() + cvt.len, buffer.begin());
    cvt.buf = buffer.data();
    std::size_t converted = std::size_t(cvt.len);
    if (cvt.needed) {
        if (SDL_ConvertAudio(&cvt) < 0) {
            return LoadFailure{kAudioServicesSystemSoundUnspecifiedError,
                               std::string("cannot convert its audio: ") + SDL_GetError()};
        }
        converted = std::size_t(cvt.len_cvt);
    }
    auto samples = std::make_shared<Samples>(converted / sizeof(float));
    std::memcpy(samples->data(), buffer.data(), samples->size() * sizeof(float));
    return std::shared_ptr<const Samples>(std::move(samples));
}

class SoundSystem {
public:
    static SoundSystem& shared() {
        static SoundSystem system;
        return system;
    }

    ~SoundSystem() {
        if (opener_) {
            SDL_WaitThread(opener_, nullptr);
        }
        if (device_ != 0) {
            SDL_CloseAudioDevice(device_);
        }
        if (initialised_) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }

    OSStatus create(const std::filesystem::path& path, SystemSoundID* outSoundID) {
        if (!outSoundID) {
            return kAudioServicesBadSpecifierError;
        }
        *outSoundID = 0;
        auto loaded = loadWav(path);
        if (auto* failure = std::get_if<LoadFailure>(&loaded)) {
            std::cerr << "vantri: sound " << path.string() << ": " << failure->reason << '\n';
            return failure->status;
        }
        std::lock_guard lock(mutex_);
        const SystemSoundID id = nextID_++;
        sounds_.emplace(id, Sound{path.filename().string(),
                                  std::get<std::shared_ptr<const Samples>>(std::move(loaded))});
        if (state_ == SystemSoundOutput::notStarted) {
            state_ = SystemSoundOutput::opening;
            // An SDL thread, so SDL frees the per-thread error text it keeps for it.
            opener_ = SDL_CreateThread(&SoundSystem::runOpener, "vantri-audio", this);
            if (!opener_) {
                state_ = SystemSoundOutput::silent;
                std::cerr << "vantri: cannot start the audio thread (" << SDL_GetError()
                          << "); sounds are silent\n";
            }
        }
        *outSoundID = id;
        return kAudioServicesNoError;
    }

    void play(SystemSoundID id) {
        std::string name;
        {
            std::lock_guard lock(mutex_);
            const auto it = sounds_.find(id);
            if (it == sounds_.end()) {
                return;
            }
            name = it->second.name;
            if (state_ == SystemSoundOutput::opening || state_ == SystemSoundOutput::audible) {
                if (voices_.size() >= kMaxVoices) {
                    voices_.erase(voices_.begin());
                }
                voices_.push_back(Voice{it->second.samples, 0});
            }
        }
        DeviceEventLog::shared().record(DeviceEventKind::soundPlayed, std::move(name));
    }

    OSStatus dispose(SystemSoundID id) {
        std::lock_guard lock(mutex_);
        return sounds_.erase(id) == 1 ? kAudioServicesNoError : kAudioServicesBadSpecifierError;
    }

    SystemSoundOutput state() {
        std::lock_guard lock(mutex_);
        return state_;
    }

private:
    struct Sound {
        std::string name;
        std::shared_ptr<const Samples> samples;
    };
    struct Voice {
        std::shared_ptr<const Samples> samples;
        std::size_t position;
    };

    SoundSystem() = default;

    static int SDLCALL runOpener(void* self) {
        static_cast<SoundSystem*>(self)->openOutput();
        return 0;
    }

    // On its own thread: finding and opening a device can take a while (or fail after trying
    // several drivers), and no caller may wait for that.
    void openOutput() {
        std::string why;
        const bool initialised = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        SDL_AudioDeviceID device = 0;
        if (initialised) {
            SDL_AudioSpec want{};
            want.freq = kOutputRate;
            want.format = kOutputFormat;
            want.channels = kOutputChannels;
            want.samples = 512;
            want.callback = &SoundSystem::mix;
            want.userdata = this;
            device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
        }
        if (device == 0) {
            why = SDL_GetError();
        }
        {
            std::lock_guard lock(mutex_);
            initialised_ = initialised;
            device_ = device;
            state_ = device != 0 ? SystemSoundOutput::audible : SystemSoundOutput::silent;
            if (device == 0) {
                voices_.clear();
            }
        }
        if (device != 0) {
            SDL_PauseAudioDevice(device, 0);
        } else {
            std::cerr << "vantri: no audio output (" << why << "); sounds are silent\n";
        }
    }

    static void SDLCALL mix(void* userdata, Uint8* stream, int length) {
        auto* self = static_cast<SoundSystem*>(userdata);
        auto* out = reinterpret_cast<float*>(stream);
        const std::size_t count = std::size_t(length) / sizeof(float);
        std::fill(out, out + count, 0.0f);
        std::lock_guard lock(self->mutex_);
        for (auto& voice : self->voices_) {
            const Samples& samples = *voice.samples;
            const std::size_t n = std::min(count, samples.size() - voice.position);
            for (std::size_t i = 0; i < n; ++i) {
                out[i] += samples[voice.position + i];
            }
            voice.position += n;
        }
        std::erase_if(self->voices_,
                      [](const Voice& v) { return v.position >= v.samples->size(); });
        for (std::size_t i = 0; i < count; ++i) {
            out[i] = std::clamp(out[i], -1.0f, 1.0f);
        }
    }

    std::mutex mutex_;
    std::map<SystemSoundID, Sound> sounds_;
    SystemSoundID nextID_ = kFirstSoundID;
    std::vector<Voice> voices_;
    SystemSoundOutput state_ = SystemSoundOutput::notStarted;
    SDL_Thread* opener_ = nullptr;
    SDL_AudioDeviceID device_ = 0;
    bool initialised_ = false;
};

} // namespace

OSStatus AudioServicesCreateSystemSoundID(const std::filesystem::path& path,
                                          SystemSoundID* outSoundID) {
    return SoundSystem::shared().create(path, outSoundID);
}

void AudioServicesPlaySystemSound(SystemSoundID soundID) {
    SoundSystem::shared().play(soundID);
}

OSStatus AudioServicesDisposeSystemSoundID(SystemSoundID soundID) {
    return SoundSystem::shared().dispose(soundID);
}

SystemSoundOutput AudioServicesOutputState() {
    return SoundSystem::shared().state();
}

} // namespace vantri

#include "backends/desktop/SDLSoundPlayer.h"

#include "platform/services/AudioServices.h"

#include <SDL.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vantri {

namespace {

// The format the output is opened with; SDL converts it to whatever the device wants.
constexpr int kOutputRate = 48000;
constexpr int kOutputChannels = 2;
constexpr SDL_AudioFormat kOutputFormat = AUDIO_F32SYS;

using Samples = std::vector<float>; // interleaved stereo at kOutputRate

struct StreamDeleter {
    void operator()(SDL_AudioStream* stream) const { SDL_FreeAudioStream(stream); }
};

// Empty, with the reason in `why`, when SDL cannot convert the sound.
std::shared_ptr<const Samples> convert(const DecodedSystemSound& sound, std::string& why) {
    const std::unique_ptr<SDL_AudioStream, StreamDeleter> stream(
        SDL_NewAudioStream(AUDIO_F32SYS, Uint8(sound.channels), sound.sampleRate, kOutputFormat,
                           kOutputChannels, kOutputRate));
    const auto bytes = sound.samples.size() * sizeof(float);
    if (!stream || bytes > std::size_t(SDL_MAX_SINT32) ||
        SDL_AudioStreamPut(stream.get(), sound.samples.data(), int(bytes)) != 0 ||
        SDL_AudioStreamFlush(stream.get()) != 0) {
        why = SDL_GetError();
        return nullptr;
    }
    auto out = std::make_shared<Samples>(std::size_t(SDL_AudioStreamAvailable(stream.get())) /
                                         sizeof(float));
    const int got = SDL_AudioStreamGet(stream.get(), out->data(), int(out->size() * sizeof(float)));
    if (got < 0) {
        why = SDL_GetError();
        return nullptr;
    }
    out->resize(std::size_t(got) / sizeof(float));
    return out;
}

} // namespace

struct SDLSoundPlayer::State {
    struct Voice {
        std::shared_ptr<const Samples> samples;
        std::size_t position;
    };

    mutable std::mutex mutex;
    std::condition_variable openerFinished;
    std::map<SystemSoundID, std::shared_ptr<const Samples>> sounds;
    std::vector<Voice> voices;
    SystemSoundOutput output = SystemSoundOutput::notStarted;
    bool openerRunning = false; // the opener thread may still touch this state
    SDL_AudioDeviceID device = 0;
    bool initialised = false;

    ~State() {
        {
            std::unique_lock lock(mutex);
            openerFinished.wait(lock, [this] { return !openerRunning; });
        }
        if (device != 0) {
            SDL_CloseAudioDevice(device);
        }
        if (initialised) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }

    // With the lock held.
    void startOpening() {
        output = SystemSoundOutput::opening;
        // An SDL thread, so SDL frees the per-thread error text it keeps for it. Detached: a
        // player that is never destroyed (the usual case) has no one to join it, and the
        // destructor waits for `openerRunning` to clear instead.
        SDL_Thread* opener = SDL_CreateThread(&State::runOpener, "vantri-audio", this);
        if (!opener) {
            output = SystemSoundOutput::silent;
            std::cerr << "vantri: cannot start the audio thread (" << SDL_GetError()
                      << "); sounds are silent\n";
            return;
        }
        openerRunning = true;
        SDL_DetachThread(opener);
    }

    static int SDLCALL runOpener(void* self) {
        static_cast<State*>(self)->openOutput();
        return 0;
    }

    // On its own thread: finding and opening a device can take a while (or fail after trying
    // several drivers), and no caller may wait for that.
    void openOutput() {
        const bool ok = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        SDL_AudioDeviceID opened = 0;
        if (ok) {
            SDL_AudioSpec want{};
            want.freq = kOutputRate;
            want.format = kOutputFormat;
            want.channels = kOutputChannels;
            want.samples = 512;
            want.callback = &State::mix;
            want.userdata = this;
            opened = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
        }
        const std::string why = opened == 0 ? SDL_GetError() : "";
        {
            std::lock_guard lock(mutex);
            initialised = ok;
            device = opened;
            output = opened != 0 ? SystemSoundOutput::audible : SystemSoundOutput::silent;
            if (opened == 0) {
                voices.clear();
            }
        }
        if (opened != 0) {
            SDL_PauseAudioDevice(opened, 0);
        } else {
            std::cerr << "vantri: no audio output (" << why << "); sounds are silent\n";
        }
        // The last touch of this state from this thread: the destructor may run once it is seen.
        std::lock_guard lock(mutex);
        openerRunning = false;
        openerFinished.notify_all();
    }

    static void SDLCALL mix(void* userdata, Uint8* stream, int length) {
        auto* self = static_cast<State*>(userdata);
        auto* out = reinterpret_cast<float*>(stream);
        const std::size_t count = std::size_t(length) / sizeof(float);
        std::fill(out, out + count, 0.0f);
        std::lock_guard lock(self->mutex);
        for (auto& voice : self->voices) {
            const Samples& samples = *voice.samples;
            const std::size_t n = std::min(count, samples.size() - voice.position);
            for (std::size_t i = 0; i < n; ++i) {
                out[i] += samples[voice.position + i];
            }
            voice.position += n;
        }
        std::erase_if(self->voices, [](const Voice& v) { return v.position >= v.samples->size(); });
        for (std::size_t i = 0; i < count; ++i) {
            out[i] = std::clamp(out[i], -1.0f, 1.0f);
        }
    }
};

SDLSoundPlayer::SDLSoundPlayer() : state_(std::make_unique<State>()) {}

SDLSoundPlayer::~SDLSoundPlayer() = default;

void SDLSoundPlayer::load(SystemSoundID id, std::shared_ptr<const DecodedSystemSound> sound) {
    if (!sound) {
        return;
    }
    std::string why;
    auto converted = convert(*sound, why);
    if (!converted) {
        std::cerr << "vantri: sound " << sound->name << " cannot be played (" << why
                  << "); it is silent\n";
    }
    std::lock_guard lock(state_->mutex);
    if (converted) {
        state_->sounds[id] = std::move(converted);
    }
    if (state_->output == SystemSoundOutput::notStarted) {
        state_->startOpening();
    }
}

void SDLSoundPlayer::play(SystemSoundID id) {
    std::lock_guard lock(state_->mutex);
    const auto it = state_->sounds.find(id);
    if (it == state_->sounds.end() || it->second->empty() ||
        state_->output == SystemSoundOutput::silent) {
        return;
    }
    // Played while the output is still opening, it starts when the output does.
    if (state_->voices.size() >= kMaxVoices) {
        state_->voices.erase(state_->voices.begin());
    }
    state_->voices.push_back({it->second, 0});
}

void SDLSoundPlayer::unload(SystemSoundID id) {
    std::lock_guard lock(state_->mutex);
    state_->sounds.erase(id);
}

SystemSoundOutput SDLSoundPlayer::outputState() const {
    std::lock_guard lock(state_->mutex);
    return state_->output;
}

std::size_t SDLSoundPlayer::playingCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->voices.size();
}

std::shared_ptr<SDLSoundPlayer> installSDLSoundPlayer() {
    auto player = std::make_shared<SDLSoundPlayer>();
    AudioServicesSetPlayer(player);
    return player;
}

} // namespace vantri

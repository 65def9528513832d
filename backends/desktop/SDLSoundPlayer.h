// The desktop's system sound player: SDL's audio output. Each sound is converted once, when it is
// loaded, to the one format the output is opened with, and plays are mixed in SDL's audio
// thread. The output is opened in the background when the first sound arrives, so neither the
// launch nor a play ever waits for a device; with no device (a server, CI, SDL_AUDIODRIVER naming
// nothing usable) the player turns silent and plays are recorded only.
#pragma once

#include "platform/services/SystemSoundPlayer.h"

#include <cstddef>
#include <memory>

namespace vantri {

class SDLSoundPlayer final : public SystemSoundPlayer {
public:
    SDLSoundPlayer();
    // Waits for the output to finish opening, then closes it: sounds still playing stop.
    ~SDLSoundPlayer() override;
    SDLSoundPlayer(const SDLSoundPlayer&) = delete;
    SDLSoundPlayer& operator=(const SDLSoundPlayer&) = delete;

    void load(SystemSoundID id, std::shared_ptr<const DecodedSystemSound> sound) override;
    void play(SystemSoundID id) override;
    void unload(SystemSoundID id) override;
    SystemSoundOutput outputState() const override;

    // Plays still sounding (a burst of taps keeps at most kMaxVoices, dropping the oldest).
    std::size_t playingCount() const;
    static constexpr std::size_t kMaxVoices = 16;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Makes an SDLSoundPlayer the system sounds' player for the rest of the process and returns it.
// The desktop app calls this at launch; headless runs leave the sounds without a player.
std::shared_ptr<SDLSoundPlayer> installSDLSoundPlayer();

} // namespace vantri

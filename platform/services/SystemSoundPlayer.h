// Where system sounds are heard. AudioServices reads and checks the files, hands out the
// identifiers and records every play; a player, set for the whole process with
// AudioServicesSetPlayer, makes the sounds audible on some output (the desktop's is
// SDLSoundPlayer in backends/desktop). With no player set, plays are recorded only: headless
// runs and tests hear nothing and still see every play in the device event log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vantri {

using SystemSoundID = std::uint32_t;

// A sound as read from its file, ready to play: 32-bit float samples at the file's own rate and
// channel count, so that only the player knows its output's format.
struct DecodedSystemSound {
    std::string name; // the file's name, as the device event log records it
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples; // interleaved: frameCount() x channels

    std::size_t frameCount() const {
        return channels > 0 ? samples.size() / std::size_t(channels) : 0;
    }
    double duration() const { return sampleRate > 0 ? double(frameCount()) / sampleRate : 0.0; }
};

// What the output is doing, for diagnostics and tests.
enum class SystemSoundOutput {
    notStarted, // the player has had no sound yet and has not opened its output
    opening,    // the output is being opened in the background
    audible,    // plays are heard
    silent,     // plays are recorded only: no player is set, or it has no output
};

// AudioServices calls these with its own lock held, so one identifier's calls never overlap or
// come out of order; a player must not call back into AudioServices from them. play() is called
// from whichever thread plays the sound and must return at once.
class SystemSoundPlayer {
public:
    virtual ~SystemSoundPlayer() = default;

    // A sound is there to be played: when it is created, and for every live sound when the
    // player is set. The player may prepare it for its output now, so that plays are on time.
    virtual void load(SystemSoundID id, std::shared_ptr<const DecodedSystemSound> sound) = 0;
    // Starts the loaded sound; a sound the player could not prepare stays silent.
    virtual void play(SystemSoundID id) = 0;
    // The sound was disposed of, or the player is being replaced. A play under way may finish.
    virtual void unload(SystemSoundID id) = 0;
    virtual SystemSoundOutput outputState() const = 0;
};

} // namespace vantri

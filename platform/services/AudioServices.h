// Short interface sounds (the click of placing a point). A sound is read once from a WAV file and
// then played by its identifier. It is heard through SDL's audio output when the machine has one;
// with no output (a server, CI, SDL_AUDIODRIVER naming nothing usable) it is silent, and a play
// never fails, waits or blocks because of that. Every play is recorded in the device event log.
#pragma once

#include <cstdint>
#include <filesystem>

namespace vantri {

using SystemSoundID = std::uint32_t;
using OSStatus = std::int32_t;

inline constexpr OSStatus kAudioServicesNoError = 0;
// A null out-pointer, or an identifier that names no sound.
inline constexpr OSStatus kAudioServicesBadSpecifierError = 0x21737063; // '!spc'
// The file exists but is not a WAV sound we can play (damaged, empty, unknown encoding).
inline constexpr OSStatus kAudioServicesSystemSoundUnspecifiedError = -1500;
// Interface sounds are short; anything over kMaxSystemSoundSeconds is refused.
inline constexpr OSStatus kAudioServicesSystemSoundExceededMaximumDurationError = -1502;
// There is no file at the path, or it cannot be opened.
inline constexpr OSStatus kAudioServicesFileNotFoundError = -43;

inline constexpr double kMaxSystemSoundSeconds = 30.0;

// Reads the WAV file at `path`. On success stores a new identifier (never 0, never reused) in
// *outSoundID; on failure stores 0, says on stderr what is wrong with which file, and returns an
// error. Starts opening the audio output in the background, so the first play is on time.
OSStatus AudioServicesCreateSystemSoundID(const std::filesystem::path& path,
                                          SystemSoundID* outSoundID);

// Returns at once. Unknown and disposed identifiers play nothing and record nothing.
void AudioServicesPlaySystemSound(SystemSoundID soundID);

// A play already under way finishes; later plays of the identifier do nothing.
OSStatus AudioServicesDisposeSystemSoundID(SystemSoundID soundID);

// What the output is doing, for diagnostics and tests.
enum class SystemSoundOutput {
    notStarted, // no sound created yet
    opening,    // the device is being opened in the background
    audible,    // plays are heard
    silent,     // no audio device: plays are recorded only
};
SystemSoundOutput AudioServicesOutputState();

} // namespace vantri

// Short interface sounds (the click of placing a point). A sound is read once from a WAV file and
// then played by its identifier. It is heard through the player the program sets (the desktop
// sets SDL's); without one, or without an output (a server, CI), it is silent, and a play never
// fails, waits or blocks because of that. Every play is recorded in the device event log, which is
// where headless runs and tests see them.
//
// Any thread, at any time: the service's state is never destroyed, so an object that disposes of
// its sound while the process exits (a static's destructor) is safe.
#pragma once

#include "platform/services/SystemSoundPlayer.h"

#include <cstdint>
#include <filesystem>
#include <memory>

namespace vantri {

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
// error. The player, if one is set, gets the sound at once, so the first play is on time.
OSStatus AudioServicesCreateSystemSoundID(const std::filesystem::path& path,
                                          SystemSoundID* outSoundID);

// Returns at once. Unknown and disposed identifiers play nothing and record nothing.
void AudioServicesPlaySystemSound(SystemSoundID soundID);

// A play already under way finishes; later plays of the identifier do nothing.
OSStatus AudioServicesDisposeSystemSoundID(SystemSoundID soundID);

// Makes `player` the one that plays the sounds from now on, handing it every live sound; the one
// it replaces unloads them all and is released. Empty: plays are recorded only.
void AudioServicesSetPlayer(std::shared_ptr<SystemSoundPlayer> player);
std::shared_ptr<SystemSoundPlayer> AudioServicesPlayer();

// The player's output; silent when no player is set.
SystemSoundOutput AudioServicesOutputState();

} // namespace vantri

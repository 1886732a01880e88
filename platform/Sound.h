#pragma once
// Event sounds: a sound file played asynchronously, or the desktop's beep. Tests
// install a recorder so that nothing is heard and every request can be checked.

#include <functional>
#include <string>

namespace tw {

// The kinds a recorder is told, numbered like CustomizeSoundKind.
inline constexpr int kSoundBeep = 1;
inline constexpr int kSoundFile = 2;

// Starts playing the file and returns at once: a thread of its own opens and plays it.
// Only a regular file (or a link to one) is played; an empty path, a FIFO, a device, a
// folder or a file that is missing or cannot be played is silent and reports nothing.
void PlaySoundFile(const std::string& pathCp932);
void Beep();

// What plays a file once it is checked: the sound library, unless a test replaces it
// with a player of its own, called on the sound thread with the path the library would
// open.
using SoundPlayer = std::function<void(const std::string& utf8Path)>;
// Installs (or, with nullptr, removes) the player; returns the previous one.
SoundPlayer SetSoundPlayer(SoundPlayer player);

using SoundRecorder = std::function<void(int kind, const std::string& pathCp932)>;
// Installs (or, with nullptr, removes) the recorder; returns the previous one. While
// one is installed no sound is made.
SoundRecorder SetSoundRecorder(SoundRecorder recorder);

}  // namespace tw

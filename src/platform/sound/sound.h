// Sounds built into the program (resources named ":/sounds/<name>.wav",
// RIFF WAVE files of PCM samples), played on the default sound device.
#pragma once

#include <cstddef>

// Plays the sound of that name (letter case ignored) and returns when it
// has ended. False, with nothing reported, when the program has no such
// sound or no sound device can play it: a machine without sound is silent.
bool PlaySoundNamed(const char *name);

// Plays a whole RIFF WAVE file held in memory (8- or 16-bit PCM) and
// returns when it has ended; false when it cannot be played.
bool PlayWaveData(const unsigned char *data, size_t size);

// The built-in sound of that name, or nullptr; size receives its length.
const unsigned char *FindSound(const char *name, size_t *size);

// Tests listen in: with a listener set, PlaySoundNamed hands it the name
// and the sound's data instead of playing, and returns true. nullptr plays
// again.
using SoundListener = void (*)(const char *name, const unsigned char *data, size_t size);
void SetSoundListener(SoundListener listener);

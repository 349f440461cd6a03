// Sound services of the Linux player: the wave output on an SDL audio device, the MIDI sequencer
// on FluidSynth, temporary files and memory blocks.
//
// Implements every operation of platform/sound.h.
//
// Wave output: each open device is an SDL audio device opened for the sound's own format (PCM of
// 8, 16 or 32 bits, or 32-bit float, 1 to 8 channels, plain or in the extensible record), so SDL
// converts it for the hardware (mixing more channels than it has down) and the samples reach the
// device unchanged; 24-bit PCM, which SDL has no format for, plays on a 32-bit device, each sample
// moved up a byte. Written buffers queue up; SDL's audio thread takes their
// bytes in order and hands each buffer to the done function, on that thread, once it has taken
// the last of them. The device starts paused and plays from the first write, unless paused since.
// A format SDL cannot play (ADPCM, mu-law, ...) or a missing audio device fails the open, and
// the sound is not played, as with a failing waveOutOpen.
//
// Sequencer: a sequence is a FluidSynth MIDI player on one synthesizer that the program keeps,
// with the General MIDI SoundFont loaded once, rendered into an SDL audio device of its own while
// the sequence plays. Time runs with the samples rendered, so a tune's end is found by the
// rendering: it is posted to the notify window as the MCI sequencer does (MciNotifySuccessful,
// the device id); closing a sequence that still plays posts MciNotifyAborted. Without a
// SoundFont the open fails; without an audio device the play does, and the sound is skipped.
// Tunes sound as loud as showrender renders them: the same gain and limiter (sound/midi_level.h).
//
// Not implemented: a device choice (SDL's default device is used), volume.
#pragma once

#include "common/show_events.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace showsaver::sdl {

// The SoundFont the sequencer loads, once, on its first open; Debian's General MIDI SoundFont
// unless set before.
inline constexpr const char* DefaultSoundFont = "/usr/share/sounds/sf2/default-GM.sf2";
void setSoundFont(std::string path);

// The SDL sample format (AUDIO_U8, AUDIO_S16LSB, ...) in which the device plays a WAVEFORMATEX of
// `size` bytes, WAVE_FORMAT_EXTENSIBLE included; 0 for a format SDL cannot play.
[[nodiscard]] std::uint16_t waveSampleFormat(const std::uint8_t* format, std::size_t size);

// Closes the sequencer's audio device and synthesizer, for the end of the program and for tests.
void shutDownSequencer();

// Deletes the temporary files named with `prefix` that runs which no longer exist left in the
// temporary folder (a run killed outright); the files of live runs stay.
void removeStaleTempFiles(const char* prefix);

// The Linux player's watcher of a run's events: a sound that did not start is named on stderr by
// its picture, once per sound for the whole program run, however often the show tries it again:
// "showsaver: SHOW: picture N: sound not played: WHY".
void reportUnplayedSound(const ShowEvent& event);
// Forgets the sounds already named, as a new program would start; for tests.
void forgetReportedSounds();

} // namespace showsaver::sdl

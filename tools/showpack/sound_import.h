// Sounds for the show: MIDI files, and WAVs that every player plays (8- or 16-bit PCM, one or two
// channels, 8000 to 48000 Hz), are stored as they are; other WAVs, MP3, FLAC, Ogg Vorbis, Opus,
// whatever else libsndfile reads and whatever FFmpeg's libraries decode (M4A, AAC, ...) become
// 16-bit PCM WAV at a rate and channel count every player's wave device opens.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace showsaver::pack {

// The rates a wave device opens for 16-bit PCM; sounds outside them are resampled into them.
inline constexpr int MinSoundRate = 8000;
inline constexpr int MaxSoundRate = 48000;

struct SoundOptions {
    int maxRate = 0; // 0: keep the sound's rate where the device takes it
};

struct SoundReport {
    std::string format; // "wav", "midi", "flac", "ogg", "mp3", ...
    bool converted = false;
    int sourceRate = 0, rate = 0;
    int sourceChannels = 0, channels = 0;
};

struct PreparedSound {
    bool midi = false;
    // Where the stored bytes are: the file itself when kept, else the converted file.
    std::string path;
    SoundReport report;
};

// Reads the sound at `path`. A sound that must be converted is written to `convertedPath`.
// On failure returns nullopt with `error` set to the problem (without the file name).
std::optional<PreparedSound> prepareSound(const std::string& path, const std::string& convertedPath,
                                          const SoundOptions& options, std::string& error);

// Whether some decoder reads the file as a sound (a WAV, a MIDI file, anything libsndfile opens or
// an audio stream FFmpeg finds by the content alone), or the file is a video.
enum class SoundProbe { NotSound, Sound, Video };
SoundProbe probeSound(const std::string& path);
inline bool isSound(const std::string& path) {
    return probeSound(path) == SoundProbe::Sound;
}

// Whether the WAV's "fmt " chunk (`size` bytes) is one every player plays as it is: 8- or 16-bit
// integer PCM with the plain tag, one or two channels, MinSoundRate to MaxSoundRate (and no more
// than `maxRate` when that is above 0).
bool storedAsItIs(const std::uint8_t* format, std::size_t size, int maxRate);

} // namespace showsaver::pack

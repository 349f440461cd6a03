// Sounds for the show: WAV and MIDI files are stored as they are; MP3, FLAC, Ogg Vorbis, Opus and
// whatever else libsndfile reads become 16-bit PCM WAV at a rate and channel count the player's
// wave device opens.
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

// Whether some decoder reads the file as a sound (a WAV, a MIDI file or anything libsndfile opens).
bool isSound(const std::string& path);

} // namespace showsaver::pack

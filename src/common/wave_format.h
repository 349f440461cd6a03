// Which WAVE formats a sound may have: uncompressed sound as the system's wave mapper opens it. The
// player checks a sound's "fmt " chunk with this before it opens a device or sizes a buffer, and
// the headless wave device refuses the same formats, so a run on it never plays what the player on
// the home platform would not.
#pragma once

#include "common/byte_order.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace showsaver {

inline constexpr std::uint16_t WaveFormatPcm = 1;
inline constexpr std::uint16_t WaveFormatFloat = 3;
inline constexpr std::uint16_t WaveFormatExtensible = 0xFFFE;
// The highest sample rate any audio interface offers; with MaxWaveChannels of 32-bit samples it
// bounds the two-second buffers at about 25 MB each.
inline constexpr std::uint32_t MaxWaveSampleRate = 384000;
inline constexpr std::uint16_t MaxWaveChannels = 8;

// The fields of a "fmt " chunk that decide whether it can play.
struct WaveFormatFields {
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSecond = 0;
    std::uint32_t bytesPerSecond = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
};

namespace wave_detail {
// The PCM sub-format of the extensible record, 00000001-0000-0010-8000-00AA00389B71; the
// floating-point one differs only in its first byte (3).
inline constexpr std::uint8_t PcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                  0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
} // namespace wave_detail

inline WaveFormatFields readWaveFormatFields(const std::uint8_t* format) {
    WaveFormatFields f;
    f.formatTag = readLe16(format);
    f.channels = readLe16(format + 2);
    f.samplesPerSecond = readLe32(format + 4);
    f.bytesPerSecond = readLe32(format + 8);
    f.blockAlign = readLe16(format + 12);
    f.bitsPerSample = readLe16(format + 14);
    return f;
}

namespace wave_detail {
// The usual names of the compressed formats that older shows hold, for the line that says why
// one does not play.
inline const char* compressedFormatName(std::uint16_t tag) {
    switch (tag) {
    case 0x0002:
        return "ADPCM";
    case 0x0006:
        return "A-law";
    case 0x0007:
        return "mu-law";
    case 0x0011:
        return "IMA ADPCM";
    case 0x0031:
        return "GSM 6.10";
    case 0x0050:
        return "MPEG audio";
    case 0x0055:
        return "MP3";
    default:
        return nullptr;
    }
}
} // namespace wave_detail

// Why the `size` bytes of a "fmt " chunk do not describe uncompressed sound the wave mapper opens,
// in a few words ("ADPCM, a compressed format"); empty for one that does: integer PCM of 8, 16,
// 24 or 32 bits or 32-bit floating point, tagged as such or in the extensible record with the
// matching sub-format; 1 to MaxWaveChannels channels; a rate from 1 to MaxWaveSampleRate; the
// block a frame of every channel (channels x bits / 8) and the byte rate exactly rate x block.
// Every other format (compressed ones, and records whose sizes do not agree) is refused, so the
// buffer size the player derives from the byte rate is always one it checked. A device may refuse
// more: each opens only what it can play.
inline std::string waveFormatProblem(const std::uint8_t* format, std::size_t size) {
    if (format == nullptr || size < 16)
        return "its format record is cut short";
    const WaveFormatFields f = readWaveFormatFields(format);
    std::uint16_t kind = f.formatTag;
    if (f.formatTag == WaveFormatExtensible) {
        // cbSize, valid bits, channel mask, then the sub-format, whose first byte is the tag.
        if (size < 40 || readLe16(format + 16) < 22)
            return "its extensible format record is cut short";
        if (readLe16(format + 18) > f.bitsPerSample)
            return "its format record's sizes disagree";
        for (std::size_t i = 1; i < 16; ++i)
            if (format[24 + i] != wave_detail::PcmSubFormat[i])
                return "an extensible format of a kind the player does not know";
        kind = format[24];
    }
    const std::uint16_t bits = f.bitsPerSample;
    if (kind == WaveFormatPcm) {
        if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
            return std::to_string(bits) + "-bit PCM";
    } else if (kind == WaveFormatFloat) {
        if (bits != 32)
            return std::to_string(bits) + "-bit floating point";
    } else if (const char* name = wave_detail::compressedFormatName(kind)) {
        return std::string(name) + ", a compressed format";
    } else {
        char tag[8];
        std::snprintf(tag, sizeof tag, "0x%04X", unsigned(kind));
        return std::string("a format of tag ") + tag + ", which the player does not know";
    }
    if (f.channels == 0)
        return "no channels";
    if (f.channels > MaxWaveChannels)
        return std::to_string(f.channels) + " channels (at most " +
               std::to_string(MaxWaveChannels) + " play)";
    if (f.samplesPerSecond == 0 || f.samplesPerSecond > MaxWaveSampleRate)
        return "a rate of " + std::to_string(f.samplesPerSecond) + " samples a second";
    if (f.blockAlign != f.channels * bits / 8 ||
        std::uint64_t(f.bytesPerSecond) != std::uint64_t(f.samplesPerSecond) * f.blockAlign)
        return "its format record's sizes disagree";
    return {};
}

// true for a "fmt " chunk that waveFormatProblem finds nothing wrong with.
inline bool playableWaveFormat(const std::uint8_t* format, std::size_t size) {
    return waveFormatProblem(format, size).empty();
}

} // namespace showsaver

// Which WAVE formats a sound may have: plain PCM as the system's wave mapper opens it. The player
// checks a sound's "fmt " chunk with this before it opens a device or sizes a buffer, and the
// headless wave device refuses the same formats, so a run on it never plays what the player on
// the home platform would not.
#pragma once

#include "common/byte_order.h"

#include <cstddef>
#include <cstdint>

namespace showsaver {

inline constexpr std::uint16_t WaveFormatPcm = 1;
inline constexpr std::uint16_t WaveFormatExtensible = 0xFFFE;
// The highest sample rate any audio interface offers; it bounds the two-second buffers at about
// 12 MB each for eight channels of 32-bit samples.
inline constexpr std::uint32_t MaxWaveSampleRate = 384000;
// Plain PCM records carry mono or stereo; the extensible record carries up to eight channels.
inline constexpr std::uint16_t MaxPcmChannels = 2;
inline constexpr std::uint16_t MaxExtensibleChannels = 8;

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
// The PCM sub-format of the extensible record: 00000001-0000-0010-8000-00AA00389B71.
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

// true for the `size` bytes of a "fmt " chunk that describe PCM the wave mapper opens: tag PCM
// with 1 or 2 channels of 8 or 16 bits, or the extensible record with the PCM sub-format and 1
// to 8 channels of 8, 16, 24 or 32 bits; a rate from 1 to MaxWaveSampleRate; the block a frame of
// every channel (channels x bits / 8) and the byte rate exactly rate x block. Every other format
// (compressed ones, and records whose sizes do not agree) is refused, so the buffer size the
// player derives from the byte rate is always one it has checked.
inline bool playableWaveFormat(const std::uint8_t* format, std::size_t size) {
    if (format == nullptr || size < 16)
        return false;
    const WaveFormatFields f = readWaveFormatFields(format);
    bool bitsOk = false;
    if (f.formatTag == WaveFormatPcm) {
        bitsOk = f.channels <= MaxPcmChannels && (f.bitsPerSample == 8 || f.bitsPerSample == 16);
    } else if (f.formatTag == WaveFormatExtensible) {
        // cbSize, valid bits, channel mask, then the sub-format.
        if (size < 40 || readLe16(format + 16) < 22)
            return false;
        for (std::size_t i = 0; i < 16; ++i)
            if (format[24 + i] != wave_detail::PcmSubFormat[i])
                return false;
        const std::uint16_t validBits = readLe16(format + 18);
        bitsOk = f.channels <= MaxExtensibleChannels && validBits <= f.bitsPerSample &&
                 (f.bitsPerSample == 8 || f.bitsPerSample == 16 || f.bitsPerSample == 24 ||
                  f.bitsPerSample == 32);
    }
    if (!bitsOk || f.channels == 0)
        return false;
    if (f.samplesPerSecond == 0 || f.samplesPerSecond > MaxWaveSampleRate)
        return false;
    if (f.blockAlign != f.channels * f.bitsPerSample / 8)
        return false;
    return std::uint64_t(f.bytesPerSecond) == std::uint64_t(f.samplesPerSecond) * f.blockAlign;
}

} // namespace showsaver

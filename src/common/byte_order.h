// Little-endian 16- and 32-bit values: the integer form of the show archive, the preset block,
// RIFF files (and their format records) and the registry's DWORD values.
#pragma once

#include <array>
#include <cstdint>

namespace showsaver {

inline std::uint16_t readLe16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline std::uint32_t readLe32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

inline void writeLe32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

// The four bytes of `v`, lowest first: a REG_DWORD's data.
inline std::array<std::uint8_t, 4> le32Bytes(std::uint32_t v) {
    std::array<std::uint8_t, 4> bytes{};
    writeLe32(bytes.data(), v);
    return bytes;
}

} // namespace showsaver

// Building files byte by byte: little-endian fields and four-character tags appended to a byte
// vector, as the tests write RIFF files, format records and show files, and the big-endian
// fields of MIDI and PNG files.
#pragma once

#include "common/byte_order.h"

#include <cstdint>
#include <vector>

namespace showsaver::test {

inline void put16(std::vector<std::uint8_t>& v, std::uint32_t x) {
    v.push_back(static_cast<std::uint8_t>(x));
    v.push_back(static_cast<std::uint8_t>(x >> 8));
}

inline void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    v.resize(v.size() + 4);
    writeLe32(v.data() + v.size() - 4, x);
}

inline void putBe16(std::vector<std::uint8_t>& v, std::uint32_t x) {
    v.push_back(static_cast<std::uint8_t>(x >> 8));
    v.push_back(static_cast<std::uint8_t>(x));
}

inline void putBe32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    putBe16(v, x >> 16);
    putBe16(v, x & 0xFFFF);
}

// The first four characters of `tag` ("RIFF", "fmt ", ...).
inline void putTag(std::vector<std::uint8_t>& v, const char* tag) {
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<std::uint8_t>(tag[i]));
}

} // namespace showsaver::test

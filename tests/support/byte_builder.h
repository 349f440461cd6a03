// Appending the integers and tags of the file formats the tests build byte by byte: RIFF (WAV),
// MIDI, PNG and the show's own tables.
#pragma once

#include <cstdint>
#include <vector>

namespace showsaver::test {

using Bytes = std::vector<std::uint8_t>;

inline void putLe16(Bytes& v, std::uint32_t x) {
    v.push_back(static_cast<std::uint8_t>(x));
    v.push_back(static_cast<std::uint8_t>(x >> 8));
}

inline void putLe32(Bytes& v, std::uint32_t x) {
    putLe16(v, x & 0xFFFF);
    putLe16(v, x >> 16);
}

inline void putBe16(Bytes& v, std::uint32_t x) {
    v.push_back(static_cast<std::uint8_t>(x >> 8));
    v.push_back(static_cast<std::uint8_t>(x));
}

inline void putBe32(Bytes& v, std::uint32_t x) {
    putBe16(v, x >> 16);
    putBe16(v, x & 0xFFFF);
}

// A four-character code such as "RIFF" or "fmt ".
inline void putTag(Bytes& v, const char* tag) {
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<std::uint8_t>(tag[i]));
}

// A RIFF chunk: its tag, its size, its data and the pad byte that keeps the next chunk even.
inline void putRiffChunk(Bytes& v, const char* tag, const Bytes& data, std::uint8_t pad = 0) {
    putTag(v, tag);
    putLe32(v, static_cast<std::uint32_t>(data.size()));
    v.insert(v.end(), data.begin(), data.end());
    if (data.size() % 2)
        v.push_back(pad);
}

} // namespace showsaver::test

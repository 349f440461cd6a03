// Reading RIFF files chunk by chunk: the multimedia-I/O operations the sound player needs (open,
// seek, descend into a chunk, read, ascend out of it, close), written over the C standard I/O
// stream so that every backend reads WAV files the same way.
//
// A chunk is an eight-byte header (four-character code, little-endian 32-bit data size) followed
// by its data and, when the size is odd, one pad byte. A "RIFF" chunk's data starts with a
// four-character form type, followed by its sub-chunks. Sizes are taken as stored: a sub-chunk
// that claims more than its parent or the file holds is found all the same, and reading it simply
// stops at the end of the file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace showsaver {

constexpr std::uint32_t fourCC(const char (&code)[5]) {
    return std::uint32_t(std::uint8_t(code[0])) | std::uint32_t(std::uint8_t(code[1])) << 8 |
           std::uint32_t(std::uint8_t(code[2])) << 16 | std::uint32_t(std::uint8_t(code[3])) << 24;
}

struct RiffChunk {
    std::uint32_t id = 0;
    std::uint32_t size = 0;
    // Only for "RIFF" chunks.
    std::uint32_t formType = 0;
    // File position of the chunk's data (for a "RIFF" chunk, of its form type).
    std::uint64_t dataOffset = 0;

    std::uint64_t end() const { return dataOffset + size + (size & 1u); }
};

enum class ChunkSearch {
    // A "RIFF" chunk with the wanted form type.
    Riff,
    // A chunk with the wanted id.
    Chunk,
};

class RiffFile {
  public:
    RiffFile() = default;
    RiffFile(const RiffFile&) = delete;
    RiffFile& operator=(const RiffFile&) = delete;

    // Opens `path` for reading; false when it cannot be opened. An open file is closed first.
    [[nodiscard]] bool open(const std::string& path);
    void close();
    bool isOpen() const { return stream_ != nullptr; }

    // Moves to an absolute position.
    bool seek(std::uint64_t position);

    // Looks for the chunk from the current position on: with ChunkSearch::Riff a "RIFF" chunk of
    // form type `code`, otherwise a chunk whose id is `code`. With a parent, the search ends at
    // the parent's end; without, at the end of the file. When found, `chunk` describes it and the
    // position is at its data (after the form type for a "RIFF" chunk).
    [[nodiscard]] bool descend(RiffChunk& chunk, const RiffChunk* parent, ChunkSearch search,
                               std::uint32_t code);

    // Moves to just past the chunk and its pad byte.
    bool ascend(const RiffChunk& chunk);

    // Reads up to `size` bytes at the current position; answers how many arrived.
    std::size_t read(void* buffer, std::size_t size);

  private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Closer> stream_;
    std::uint64_t position_ = 0;
};

} // namespace showsaver

/*
 * Walks the chunks of a file forward from the current position, with position_ kept in step with
 * the stream so that chunk ends can be compared without asking it. descend reads one header at a
 * time and jumps over what does not match; the RiffChunk it fills then bounds a narrower search or
 * tells ascend where to go. A failed search leaves the position where the walk stopped.
 */
#include "sound/riff_file.h"

#include "common/byte_order.h"
#include "platform/platform.h"

#include <limits>

namespace showsaver {

bool RiffFile::open(const std::string& path) {
    close();
    stream_.reset(platform::openFile(path, "rb"));
    position_ = 0;
    return isOpen();
}

void RiffFile::close() {
    stream_.reset();
}

bool RiffFile::seek(std::uint64_t position) {
    // fseek takes a long, which is 32 bits on Windows; chunk sizes can point past that.
    if (!stream_ || position > std::uint64_t(std::numeric_limits<long>::max()))
        return false;
    if (std::fseek(stream_.get(), static_cast<long>(position), SEEK_SET) != 0)
        return false;
    position_ = position;
    return true;
}

bool RiffFile::descend(RiffChunk& chunk, const RiffChunk* parent, ChunkSearch search,
                       std::uint32_t code) {
    if (!stream_)
        return false;
    // A RIFF chunk at position 0 with size 36 has its data at 8, so a sub-chunk header must end by
    // byte 44.
    const std::uint64_t limit =
        parent ? parent->dataOffset + parent->size : std::numeric_limits<std::uint64_t>::max();
    const std::uint32_t wantedId = search == ChunkSearch::Riff ? fourCC("RIFF") : code;
    while (position_ + 8 <= limit) {
        std::uint8_t header[8];
        if (read(header, 8) != 8)
            return false;
        RiffChunk found;
        found.id = readLe32(header);
        found.size = readLe32(header + 4);
        found.dataOffset = position_;
        if (found.id == wantedId) {
            if (search == ChunkSearch::Chunk) {
                chunk = found;
                return true;
            }
            std::uint8_t form[4];
            if (read(form, 4) != 4)
                return false;
            found.formType = readLe32(form);
            if (found.formType == code) {
                chunk = found;
                return true;
            }
        }
        // Each pass moves on by at least the eight header bytes, so a chunk of size 0 cannot hold
        // the loop. A jump past the end of the file shows up as a short header read on the next
        // pass.
        if (!seek(found.end()))
            return false;
    }
    return false;
}

bool RiffFile::ascend(const RiffChunk& chunk) {
    return seek(chunk.end());
}

std::size_t RiffFile::read(void* buffer, std::size_t size) {
    if (!stream_ || size == 0)
        return 0;
    const std::size_t got = std::fread(buffer, 1, size, stream_.get());
    position_ += got;
    return got;
}

} // namespace showsaver

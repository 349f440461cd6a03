/*
 * Recognises picture and sound files by their leading bytes, and writes a complete show that
 * ShowArchive can read back. The show goes out front to back: the player if one is given, then
 * pictures, sounds, the preset block, padding, both tables, the count, the reserved block and the
 * trailer. ShowOutput counts the bytes written, and that count supplies the absolute offsets
 * stored in the tables and trailer, so the output stream must start at the beginning of its file.
 * The first error ends the write and leaves the bytes already written in place.
 */
#include "archive/show_writer.h"

#include "common/byte_order.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <map>

namespace showsaver {

// Each size test comes before the bytes are read, so short or empty input falls through to
// Unknown.
FileKind detectFileKind(std::span<const std::uint8_t> h) {
    static constexpr std::uint8_t pngSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    if (h.size() >= 8 && std::memcmp(h.data(), pngSignature, 8) == 0)
        return FileKind::Png;
    if (h.size() >= 3 && h[0] == 0xFF && h[1] == 0xD8 && h[2] == 0xFF)
        return FileKind::Jpeg;
    // Bytes 4 to 7 hold the RIFF length and are not compared. A RIFF file of another form type is
    // not a Wav.
    if (h.size() >= 12 && std::memcmp(h.data(), "RIFF", 4) == 0 &&
        std::memcmp(h.data() + 8, "WAVE", 4) == 0)
        return FileKind::Wav;
    if (h.size() >= 4 && std::memcmp(h.data(), "MThd", 4) == 0)
        return FileKind::Midi;
    return FileKind::Unknown;
}

const char* fileKindName(FileKind kind) {
    switch (kind) {
    case FileKind::Png:
        return "png";
    case FileKind::Jpeg:
        return "jpeg";
    case FileKind::Wav:
        return "wav";
    case FileKind::Midi:
        return "midi";
    case FileKind::Unknown:
        break;
    }
    return "unknown";
}

namespace {

// Borrows the stream: the caller keeps ownership and closes it.
class ShowOutput {
  public:
    explicit ShowOutput(std::FILE* out) : out_(out) {}

    std::uint64_t position() const { return position_; }

    // The position moves only after a full write, so after a failure it no longer matches the
    // stream and writing must stop.
    bool write(const void* data, std::size_t size) {
        if (size != 0 && std::fwrite(data, 1, size, out_) != size)
            return false;
        position_ += size;
        return true;
    }

    // Appends a whole file, after its length when asked.
    std::optional<ShowWriteError> append(const std::string& path, bool withLength) {
        // An error that carries a path concerns that input file; an empty path means the output
        // failed.
        std::FILE* in = std::fopen(path.c_str(), "rb");
        if (in == nullptr)
            return ShowWriteError{path, std::string("cannot read: ") + std::strerror(errno)};
        std::optional<ShowWriteError> error;
        if (withLength) {
            long size = -1;
            if (std::fseek(in, 0, SEEK_END) == 0)
                size = std::ftell(in);
            if (size < 0 || std::fseek(in, 0, SEEK_SET) != 0 || size > 0x7FFFFFFF) {
                std::fclose(in);
                return ShowWriteError{path, "cannot read its size"};
            }
            std::uint8_t length[4];
            writeLe32(length, static_cast<std::uint32_t>(size));
            if (!write(length, sizeof length))
                error = ShowWriteError{"", "write failed"};
        }
        // If writing the length failed, error is already set and the copy loop is skipped.
        std::array<std::uint8_t, 1 << 16> buffer;
        while (!error) {
            const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), in);
            if (got == 0) {
                if (std::ferror(in))
                    error = ShowWriteError{path, "read error"};
                break;
            }
            if (!write(buffer.data(), got))
                error = ShowWriteError{"", "write failed"};
        }
        std::fclose(in);
        return error;
    }

  private:
    std::FILE* out_;
    std::uint64_t position_ = 0;
};

} // namespace

std::optional<ShowWriteError> writeShow(const ShowContents& show, std::FILE* out) {
    // The reader caps the count at MaxPictures and locates the tables for the capped count, so a
    // longer table would be read from the wrong place.
    if (show.pictures.size() > std::size_t(MaxPictures))
        return ShowWriteError{"", "a show holds at most 1000 pictures"};
    ShowOutput output(out);
    if (!show.playerPath.empty())
        if (auto error = output.append(show.playerPath, false))
            return error;

    const auto tooFar = [](std::uint64_t offset) { return offset > OffsetMask; };
    const std::string tooLarge = "show too large for the 28-bit offsets";
    const auto tooLargeAt = [&](const std::string& file) { return ShowWriteError{file, tooLarge}; };

    std::vector<std::uint32_t> pictureTable, soundTable;
    for (const ShowPicture& picture : show.pictures) {
        const std::uint64_t offset = output.position();
        if (tooFar(offset))
            return tooLargeAt(picture.path);
        if (auto error = output.append(picture.path, false))
            return error;
        // The offset check leaves the top four bits free for flags: a PNG at 0x1000 is stored as
        // 0x80001000, a JPEG there as 0x1000.
        pictureTable.push_back(static_cast<std::uint32_t>(offset) |
                               (picture.kind == PictureKind::Png ? PngEntryBit : 0));
    }

    // Pictures naming the same sound path share one stored record, including the MIDI bit of its
    // first use.
    std::map<std::string, std::uint32_t> storedSounds; // path -> sound entry
    for (const ShowPicture& picture : show.pictures) {
        if (!picture.sound) {
            soundTable.push_back(0);
            continue;
        }
        const ShowSound& sound = *picture.sound;
        if (auto found = storedSounds.find(sound.path); found != storedSounds.end()) {
            soundTable.push_back(found->second);
            continue;
        }
        const std::uint64_t offset = output.position();
        // Entry 0 means no sound, so a record cannot start at offset 0.
        if (tooFar(offset) || offset == 0)
            return tooLargeAt(sound.path);
        if (auto error = output.append(sound.path, true))
            return error;
        const std::uint32_t entry =
            static_cast<std::uint32_t>(offset) | (sound.midi ? MidiEntryBit : 0);
        storedSounds.emplace(sound.path, entry);
        soundTable.push_back(entry);
    }
    // Earlier checks cover only where a record starts; this one catches a last record that runs
    // past the limit.
    if (tooFar(output.position()))
        return tooLargeAt("");

    ShowTrailer trailer = show.trailer;
    trailer.settingsOffset = static_cast<std::uint32_t>(output.position());
    const auto preset = show.preset.toStored();
    if (!output.write(preset.data(), preset.size()))
        return ShowWriteError{"", "write failed"};

    // Signing tools pad a file to a multiple of 8 bytes before they append their certificate
    // table; a show that already has such a length keeps its trailer at the very end of what is
    // signed. The padding goes before the tables, where nothing refers to it.
    std::vector<std::uint8_t> tail((8 - (output.position() + TablesEndFromFileEnd) % 8) % 8, 0);
    const auto put = [&tail](std::uint32_t v) {
        std::uint8_t b[4];
        writeLe32(b, v);
        tail.insert(tail.end(), b, b + 4);
    };
    // The sound table goes first because the reader finds it 8N bytes before the count, and the
    // picture table 4N before.
    for (std::uint32_t entry : soundTable)
        put(entry);
    for (std::uint32_t entry : pictureTable)
        put(entry);
    put(static_cast<std::uint32_t>(pictureTable.size()));
    tail.resize(tail.size() + ReservedBlockSize, 0);
    const auto stored = trailer.toStored();
    tail.insert(tail.end(), stored.begin(), stored.end());
    // Flushing brings out errors on bytes still buffered before success is reported.
    if (!output.write(tail.data(), tail.size()) || std::fflush(out) != 0)
        return ShowWriteError{"", "write failed"};
    if (output.position() > 0x7FFFFFFF)
        return tooLargeAt("");
    return std::nullopt;
}

} // namespace showsaver

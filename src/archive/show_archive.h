// The show appended to the program file, and its reader.
//
// Layout, from the end of the file backwards (S = file size, N = picture count):
//   S - 656          ShowTrailer (656 bytes)
//   S - 1288         reserved (632 bytes)
//   S - 1292         pictureCount, signed 32-bit
//   S - 1292 - 4N    picture table, one 32-bit entry per picture
//   S - 1292 - 8N    sound table, one 32-bit entry per picture
//   before that      picture data, sound records and the 72-byte preset block, at the absolute
//                    offsets the trailer and the tables give; then the program image from 0.
// All integers are 32-bit little-endian; texts are NUL-terminated in 100-byte fields.
//
// A signed program file (Authenticode) has its certificate table appended behind the show, with
// the PE header's security directory pointing at it. When that table ends the file, S is the
// offset where the table starts: the show is read as if the file ended there.
//
// The archive is trusted as it stands: only the picture count is capped and the sound records
// are range-checked when used. A file that cannot be read, is too short or has tables that do
// not fit in it is a show with no pictures, and every read after a failed open is harmless.
#pragma once

#include "picture/picture_kind.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace showsaver {

inline constexpr std::int32_t MaxPictures = 1000;
inline constexpr std::size_t TextFieldSize = 100;
inline constexpr std::size_t PresetBlockSize = 72;
inline constexpr std::uint32_t OffsetMask = 0x0FFFFFFF;
inline constexpr std::uint32_t PngEntryBit = 0x80000000;
inline constexpr std::uint32_t MidiEntryBit = 0x10000000;

// Sizes of the fixed blocks at the end of the file.
inline constexpr std::uint32_t TrailerSize = 656;
inline constexpr std::uint32_t ReservedBlockSize = 632;
inline constexpr std::uint32_t TablesEndFromFileEnd = TrailerSize + ReservedBlockSize + 4; // 1292

using TextField = std::array<char, TextFieldSize>;

// The 656-byte record at the very end of the file, in its stored order. Reserved words are kept
// so the record can be written back byte for byte.
struct ShowTrailer {
    std::uint32_t reserved0 = 0;
    std::uint32_t settingsOffset = 0;
    std::uint32_t pictureFlags = 0; // bit 0: pictures smaller than the target are not enlarged
    std::array<std::uint8_t, 24> reserved1{};
    std::uint32_t presetFlag = 0;
    std::uint32_t noSoundFlag = 0;
    std::uint32_t singleSoundFlag = 0;
    std::uint32_t waitForSoundFlag = 0;
    std::uint32_t reserved2 = 0;
    TextField showName{};
    TextField title{};
    TextField aboutLine1{};
    TextField aboutLine2{};
    TextField aboutLine3{};
    TextField reserved3{};

    bool noEnlarge() const { return (pictureFlags & 1u) != 0; }

    static ShowTrailer fromStored(const std::uint8_t (&bytes)[TrailerSize]);
    std::array<std::uint8_t, TrailerSize> toStored() const;
};

// A text field's content: up to its first NUL, or the whole field when it holds none.
std::string fieldText(const TextField& field);

// A located sound: where its data lies in the program file. length 0 means no sound.
struct SoundRef {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    bool midi = false;

    bool present() const { return length != 0; }
};

class ShowArchive {
  public:
    ShowArchive() = default;
    ~ShowArchive() { close(); }
    ShowArchive(const ShowArchive&) = delete;
    ShowArchive& operator=(const ShowArchive&) = delete;

    // Opens the running program's own file and reads the trailer, the preset block and the
    // picture count.
    void open();
    // The same for a named file (the tools read shows that are not running).
    void open(const std::string& path);
    // Reads the picture and sound tables for pictureCount entries.
    void readTables();
    // Positions stream() at picture i's data. The caller hands stream() to a decoder right away.
    PictureKind seekPicture(std::int32_t index);
    // Resolves picture i's sound entry, checking that the record lies inside the file.
    SoundRef locateSound(std::int32_t index);
    // Closes the stream; the trailer, preset block and count stay. A second close does nothing.
    void close();

    const ShowTrailer& trailer() const { return trailer_; }
    const std::array<std::uint8_t, PresetBlockSize>& presetBlock() const { return presetBlock_; }
    std::int32_t pictureCount() const { return pictureCount_; }
    // The count as stored in the file, before the cap and the checks.
    std::int32_t storedPictureCount() const { return storedPictureCount_; }
    const std::string& modulePath() const { return modulePath_; }
    // S: the file's length, or where a certificate table at its end starts.
    std::uint32_t fileSize() const { return fileSize_; }
    std::FILE* stream() const { return stream_; }
    std::uint32_t pictureEntry(std::int32_t index) const;
    std::uint32_t soundEntry(std::int32_t index) const;

  private:
    bool seekAndRead(long offsetFromStart, void* buffer, std::size_t size);
    // Where the certificate table that the PE header's security directory names starts, when that
    // table ends the file (fileSize_ as measured).
    std::optional<std::uint32_t> signatureTableStart();

    std::string modulePath_;
    std::FILE* stream_ = nullptr;
    std::uint32_t fileSize_ = 0;
    ShowTrailer trailer_{};
    std::array<std::uint8_t, PresetBlockSize> presetBlock_{};
    std::int32_t pictureCount_ = 0;
    std::int32_t storedPictureCount_ = 0;
    std::array<std::uint32_t, MaxPictures> pictureTable_{};
    std::array<std::uint32_t, MaxPictures> soundTable_{};
};

} // namespace showsaver

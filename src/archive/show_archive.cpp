#include "archive/show_archive.h"

#include "common/byte_order.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace showsaver {

namespace {

// Byte offsets of the trailer's fields.
constexpr std::size_t SettingsOffsetAt = 0x004;
constexpr std::size_t PictureFlagsAt = 0x008;
constexpr std::size_t Reserved1At = 0x00C;
constexpr std::size_t PresetFlagAt = 0x024;
constexpr std::size_t NoSoundFlagAt = 0x028;
constexpr std::size_t SingleSoundFlagAt = 0x02C;
constexpr std::size_t WaitForSoundFlagAt = 0x030;
constexpr std::size_t Reserved2At = 0x034;
constexpr std::size_t ShowNameAt = 0x038;
constexpr std::size_t TitleAt = 0x09C;
constexpr std::size_t AboutLine1At = 0x100;
constexpr std::size_t AboutLine2At = 0x164;
constexpr std::size_t AboutLine3At = 0x1C8;
constexpr std::size_t Reserved3At = 0x22C;

template <std::size_t N> void copyOut(std::array<char, N>& field, const std::uint8_t* from) {
    std::memcpy(field.data(), from, N);
}

template <typename T, std::size_t N> void copyIn(std::uint8_t* to, const std::array<T, N>& field) {
    std::memcpy(to, field.data(), N);
}

} // namespace

ShowTrailer ShowTrailer::fromStored(const std::uint8_t (&b)[TrailerSize]) {
    ShowTrailer t;
    t.reserved0 = readLe32(b);
    t.settingsOffset = readLe32(b + SettingsOffsetAt);
    t.pictureFlags = readLe32(b + PictureFlagsAt);
    std::memcpy(t.reserved1.data(), b + Reserved1At, t.reserved1.size());
    t.presetFlag = readLe32(b + PresetFlagAt);
    t.noSoundFlag = readLe32(b + NoSoundFlagAt);
    t.singleSoundFlag = readLe32(b + SingleSoundFlagAt);
    t.waitForSoundFlag = readLe32(b + WaitForSoundFlagAt);
    t.reserved2 = readLe32(b + Reserved2At);
    copyOut(t.showName, b + ShowNameAt);
    copyOut(t.title, b + TitleAt);
    copyOut(t.aboutLine1, b + AboutLine1At);
    copyOut(t.aboutLine2, b + AboutLine2At);
    copyOut(t.aboutLine3, b + AboutLine3At);
    copyOut(t.reserved3, b + Reserved3At);
    return t;
}

std::array<std::uint8_t, TrailerSize> ShowTrailer::toStored() const {
    std::array<std::uint8_t, TrailerSize> out{};
    std::uint8_t* b = out.data();
    writeLe32(b, reserved0);
    writeLe32(b + SettingsOffsetAt, settingsOffset);
    writeLe32(b + PictureFlagsAt, pictureFlags);
    copyIn(b + Reserved1At, reserved1);
    writeLe32(b + PresetFlagAt, presetFlag);
    writeLe32(b + NoSoundFlagAt, noSoundFlag);
    writeLe32(b + SingleSoundFlagAt, singleSoundFlag);
    writeLe32(b + WaitForSoundFlagAt, waitForSoundFlag);
    writeLe32(b + Reserved2At, reserved2);
    copyIn(b + ShowNameAt, showName);
    copyIn(b + TitleAt, title);
    copyIn(b + AboutLine1At, aboutLine1);
    copyIn(b + AboutLine2At, aboutLine2);
    copyIn(b + AboutLine3At, aboutLine3);
    copyIn(b + Reserved3At, reserved3);
    return out;
}

std::string fieldText(const TextField& field) {
    const auto end = std::find(field.begin(), field.end(), '\0');
    return std::string(field.begin(), end);
}

void ShowArchive::open() {
    open(platform::modulePath());
}

void ShowArchive::open(const std::string& path) {
    close();
    modulePath_ = path;
    fileSize_ = 0;
    trailer_ = ShowTrailer{};
    presetBlock_.fill(0);
    pictureCount_ = 0;
    storedPictureCount_ = 0;
    pictureTable_.fill(0);
    soundTable_.fill(0);

    stream_ = platform::openFile(modulePath_, "rb");
    if (stream_ == nullptr)
        return;

    // Offsets in the archive are 32-bit; a file beyond that (or beyond what the C library can
    // seek to) carries no show this reader can address.
    if (std::fseek(stream_, 0, SEEK_END) != 0)
        return;
    const long end = std::ftell(stream_);
    if (end < 0 || static_cast<unsigned long long>(end) > std::numeric_limits<std::uint32_t>::max())
        return;
    fileSize_ = static_cast<std::uint32_t>(end);
    // A signed program file carries its certificate table behind the show; the show ends where
    // the table starts.
    if (const auto signatureAt = signatureTableStart())
        fileSize_ = *signatureAt;

    if (fileSize_ >= TrailerSize) {
        std::uint8_t stored[TrailerSize];
        if (seekAndRead(static_cast<long>(fileSize_ - TrailerSize), stored, sizeof stored))
            trailer_ = ShowTrailer::fromStored(stored);
    }

    // The preset block is read whatever the preset flag says; one that lies outside the file
    // stays zero.
    if (std::uint64_t(trailer_.settingsOffset) + PresetBlockSize <= fileSize_) {
        if (!seekAndRead(static_cast<long>(trailer_.settingsOffset), presetBlock_.data(),
                         presetBlock_.size()))
            presetBlock_.fill(0);
    }

    if (fileSize_ < TablesEndFromFileEnd)
        return;
    std::uint8_t count[4];
    if (!seekAndRead(static_cast<long>(fileSize_ - TablesEndFromFileEnd), count, sizeof count))
        return;
    storedPictureCount_ = static_cast<std::int32_t>(readLe32(count));
    // A count above the maximum is read as the maximum and the tables are located for it; a
    // negative count, or tables that would start before the file does, mean no usable show.
    const std::int32_t capped = std::clamp(storedPictureCount_, 0, MaxPictures);
    const std::uint64_t tablesSize = 8ull * static_cast<std::uint32_t>(capped);
    if (TablesEndFromFileEnd + tablesSize > fileSize_)
        return;
    pictureCount_ = capped;
}

std::optional<std::uint32_t> ShowArchive::signatureTableStart() {
    // The DOS header names where the PE header lies; behind the PE signature come the COFF
    // header (20 bytes) and the optional header, whose data directories hold, as entry 4, the
    // file offset and size of the certificate table (the security directory).
    constexpr std::uint32_t PeHeaderAt = 0x3C, CoffSize = 20, OptionalHeaderSizeAt = 16;
    constexpr std::uint32_t SecurityEntry = 4, DirectoryEntrySize = 8;
    std::uint8_t dos[PeHeaderAt + 4];
    if (!seekAndRead(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z')
        return std::nullopt;
    const std::uint32_t pe = readLe32(dos + PeHeaderAt);
    std::uint8_t head[4 + CoffSize + 2];
    if (pe > fileSize_ || !seekAndRead(static_cast<long>(pe), head, sizeof head) ||
        std::memcmp(head, "PE\0\0", 4) != 0)
        return std::nullopt;
    const std::uint32_t optionalSize =
        head[4 + OptionalHeaderSizeAt] | std::uint32_t(head[4 + OptionalHeaderSizeAt + 1]) << 8;
    const std::uint32_t optional = pe + 4 + CoffSize;
    const std::uint32_t magic = head[4 + CoffSize] | std::uint32_t(head[4 + CoffSize + 1]) << 8;
    // PE32 and PE32+ differ in where the directory count and the directories are.
    std::uint32_t countAt = 0, directoriesAt = 0;
    if (magic == 0x10B) {
        countAt = 92;
        directoriesAt = 96;
    } else if (magic == 0x20B) {
        countAt = 108;
        directoriesAt = 112;
    } else {
        return std::nullopt;
    }
    const std::uint32_t entryAt = directoriesAt + SecurityEntry * DirectoryEntrySize;
    if (optionalSize < entryAt + DirectoryEntrySize)
        return std::nullopt;
    std::uint8_t count[4], entry[DirectoryEntrySize];
    if (!seekAndRead(static_cast<long>(optional + countAt), count, sizeof count) ||
        readLe32(count) <= SecurityEntry ||
        !seekAndRead(static_cast<long>(optional + entryAt), entry, sizeof entry))
        return std::nullopt;
    const std::uint32_t tableAt = readLe32(entry), tableSize = readLe32(entry + 4);
    // Only a table that ends the file moves the show's end; anything else is left as it is.
    if (tableAt == 0 || tableSize == 0 || std::uint64_t(tableAt) + tableSize != fileSize_)
        return std::nullopt;
    return tableAt;
}

bool ShowArchive::seekAndRead(long offsetFromStart, void* buffer, std::size_t size) {
    if (stream_ == nullptr || std::fseek(stream_, offsetFromStart, SEEK_SET) != 0)
        return false;
    return std::fread(buffer, 1, size, stream_) == size;
}

void ShowArchive::readTables() {
    pictureTable_.fill(0);
    soundTable_.fill(0);
    if (stream_ == nullptr || pictureCount_ == 0)
        return;
    const auto n = static_cast<std::uint32_t>(pictureCount_);
    std::uint8_t bytes[4 * MaxPictures];
    const auto readTable = [&](std::uint32_t fromEnd, std::array<std::uint32_t, MaxPictures>& to) {
        if (!seekAndRead(static_cast<long>(fileSize_ - fromEnd), bytes, 4 * n))
            return;
        for (std::uint32_t i = 0; i < n; ++i)
            to[i] = readLe32(bytes + 4 * i);
    };
    readTable(TablesEndFromFileEnd + 4 * n, pictureTable_);
    readTable(TablesEndFromFileEnd + 8 * n, soundTable_);
}

std::uint32_t ShowArchive::pictureEntry(std::int32_t index) const {
    return index >= 0 && index < MaxPictures ? pictureTable_[static_cast<std::size_t>(index)] : 0;
}

std::uint32_t ShowArchive::soundEntry(std::int32_t index) const {
    return index >= 0 && index < MaxPictures ? soundTable_[static_cast<std::size_t>(index)] : 0;
}

PictureKind ShowArchive::seekPicture(std::int32_t index) {
    const std::uint32_t entry = pictureEntry(index);
    if (stream_ != nullptr)
        std::fseek(stream_, static_cast<long>(entry & OffsetMask), SEEK_SET);
    return (entry & PngEntryBit) != 0 ? PictureKind::Png : PictureKind::Jpeg;
}

SoundRef ShowArchive::locateSound(std::int32_t index) {
    const std::uint32_t entry = soundEntry(index);
    const std::uint32_t offset = entry & OffsetMask;
    if (offset == 0 || offset >= fileSize_)
        return {};
    std::uint8_t lengthBytes[4];
    if (!seekAndRead(static_cast<long>(offset), lengthBytes, sizeof lengthBytes))
        return {};
    const std::uint32_t length = readLe32(lengthBytes);
    // The whole record, its length word and its data, must lie inside the file. The sum is
    // formed in 64 bits so that a huge length cannot wrap around.
    if (std::uint64_t(offset) + 4 + length > fileSize_)
        return {};
    if (length == 0)
        return {};
    return {offset + 4, length, (entry & MidiEntryBit) != 0};
}

void ShowArchive::close() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
}

} // namespace showsaver

/*
 * Turns a show description into a file and a file back into a table of byte ranges. Packing lends
 * an open stream to the show writer and removes the output if anything fails. Reading takes the
 * tables from the archive first, then derives each range from an entry's masked offset and the
 * start of whatever follows it; past the tables it reads only the length word ahead of each sound.
 */
#include "show_bytes.h"

#include "archive/entry_extents.h"
#include "common/byte_order.h"

#include <algorithm>
#include <cstdio>

namespace showsaver::web {

std::optional<ShowWriteError> packShow(const ShowContents& show, const std::string& outPath) {
    std::FILE* out = std::fopen(outPath.c_str(), "wb");
    if (out == nullptr)
        return ShowWriteError{"", "cannot write the show"};
    std::optional<ShowWriteError> error = writeShow(show, out);
    // Closing flushes buffered bytes, so a full disk may show up only here. An earlier error is
    // kept, since it can name the input file.
    if (std::fclose(out) != 0 && !error)
        error = ShowWriteError{"", "write failed"};
    if (error)
        std::remove(outPath.c_str());
    return error;
}

std::optional<ShowEntries> readShowEntries(const std::string& path, std::string& error) {
    ShowArchive archive;
    archive.open(path);
    if (archive.stream() == nullptr) {
        error = "cannot read the file";
        return std::nullopt;
    }
    archive.readTables();
    const std::optional<EntryExtents> extents = entryExtents(archive, archive.fileSize());
    if (archive.pictureCount() == 0 || !extents) {
        error = "holds no show (no pictures behind the program)";
        return std::nullopt;
    }
    const std::uint64_t tablesStart = extents->tablesStart;
    const auto endOf = [&](std::uint64_t offset) { return extents->endOf(offset); };

    ShowEntries entries;
    entries.playerLength = static_cast<std::uint32_t>(extents->playerLength());
    entries.trailer = archive.trailer();
    entries.settings = ShowSettings::fromStored(archive.presetBlock());
    for (std::int32_t i = 0; i < archive.pictureCount(); ++i) {
        ShowEntries::Picture picture;
        const std::uint32_t entry = archive.pictureEntry(i);
        // The entry also carries flag bits, masked off here. The clamp keeps a damaged offset from
        // starting beyond the tables.
        const std::uint64_t begin = std::min<std::uint64_t>(entry & OffsetMask, tablesStart);
        picture.range = {static_cast<std::uint32_t>(begin),
                         static_cast<std::uint32_t>(endOf(begin) - begin)};
        picture.kind = (entry & PngEntryBit) != 0 ? PictureKind::Png : PictureKind::Jpeg;
        const std::uint32_t soundEntry = archive.soundEntry(i);
        const std::uint64_t soundAt = soundEntry & OffsetMask;
        std::uint8_t lengthWord[4];
        // Offset 0 means no sound. If any check or the read fails, the picture is still listed,
        // just without one.
        if (soundAt != 0 && soundAt + 4 <= tablesStart &&
            std::fseek(archive.stream(), static_cast<long>(soundAt), SEEK_SET) == 0 &&
            std::fread(lengthWord, 1, sizeof lengthWord, archive.stream()) == sizeof lengthWord) {
            // The next entry may start inside the length word itself: then there is no data.
            const std::uint64_t end = endOf(soundAt);
            const std::uint64_t stretch = end >= soundAt + 4 ? end - soundAt - 4 : 0;
            // With soundAt 1000 and end 1500 the stretch is 496: a stored length of 600 is cut to
            // 496, while 300 stays.
            const std::uint64_t length = std::min<std::uint64_t>(readLe32(lengthWord), stretch);
            picture.sound = EntryRange{static_cast<std::uint32_t>(soundAt + 4),
                                       static_cast<std::uint32_t>(length)};
            picture.midi = (soundEntry & MidiEntryBit) != 0;
        }
        entries.pictures.push_back(picture);
    }
    return entries;
}

} // namespace showsaver::web

/*
 * Gathers the offsets from the tables and the trailer into one sorted list, so an entry's end is
 * the next larger offset, not a stored length.
 */
#include "archive/entry_extents.h"

#include <algorithm>

namespace showsaver {

std::uint64_t EntryExtents::endOf(std::uint64_t offset) const {
    // Strictly greater, so entries sharing an offset share an end: with starts 100, 100, 250, 900,
    // endOf(100) is 250.
    const auto next = std::upper_bound(starts.begin(), starts.end(), offset);
    return std::min(next != starts.end() ? *next : tablesStart, tablesStart);
}

std::optional<EntryExtents> entryExtents(const ShowArchive& archive, std::uint64_t size) {
    const std::uint64_t tail =
        TablesEndFromFileEnd + 8ull * static_cast<std::uint64_t>(archive.pictureCount());
    if (size < tail)
        return std::nullopt;
    EntryExtents extents;
    extents.tablesStart = size - tail;
    // An offset at or past the tables changes no end: every end is at most tablesStart.
    extents.starts = {extents.tablesStart, archive.trailer().settingsOffset};
    for (std::int32_t i = 0; i < archive.pictureCount(); ++i) {
        extents.starts.push_back(archive.pictureEntry(i) & OffsetMask);
        // Zero means no sound; if pushed, it would sort first and make playerLength() 0.
        if (const std::uint32_t sound = archive.soundEntry(i) & OffsetMask; sound != 0)
            extents.starts.push_back(sound);
    }
    std::sort(extents.starts.begin(), extents.starts.end());
    return extents;
}

} // namespace showsaver

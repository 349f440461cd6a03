// Where each entry of a show runs to, for the readers that copy entries out of a file they do not
// trust (showpack's extract, the web page's show editor). Pictures carry no length and a sound's
// length word is the file's word; every entry is bounded by where the next thing in the file
// begins: a picture, a sound record, the preset block, or the tables at the end.
#pragma once

#include "archive/show_archive.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace showsaver {

struct EntryExtents {
    // Where the tables start; the reserved block and the trailer follow them to the end.
    std::uint64_t tablesStart = 0;
    // Every picture's and sound record's offset, the preset block's and tablesStart, in order.
    std::vector<std::uint64_t> starts;

    // The program image in front of the first entry.
    std::uint64_t playerLength() const { return starts.front(); }
    // Where the entry at `offset` ends: where the next thing begins, at most tablesStart.
    std::uint64_t endOf(std::uint64_t offset) const;
};

// The extents of the archive's entries (its tables read) in a file taken to be `size` bytes
// long; nullopt when that is too short for the tables.
[[nodiscard]] std::optional<EntryExtents> entryExtents(const ShowArchive& archive,
                                                       std::uint64_t size);

} // namespace showsaver

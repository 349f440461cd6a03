// The page's show files: a show written by the core's own show writer from files the page has put
// into the module's file system, and what an existing show holds, for editing.
#pragma once

#include "archive/show_writer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace showsaver::web {

// Writes `show` to `outPath`; the error names the input file concerned, or is about the output.
std::optional<ShowWriteError> packShow(const ShowContents& show, const std::string& outPath);

// Where an entry of a show lies in its file.
struct EntryRange {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

struct ShowEntries {
    std::uint32_t playerLength = 0; // the program before the first entry
    ShowTrailer trailer;
    ShowSettings settings; // the preset block
    struct Picture {
        EntryRange range;
        PictureKind kind = PictureKind::Jpeg;
        std::optional<EntryRange> sound; // the sound's data, after its length word
        bool midi = false;
    };
    std::vector<Picture> pictures;
};

// Reads a show as the player reads it. Each entry runs to where the next one (or the preset
// block, or the tables) starts, so that writing the entries again gives the same file; a sound's
// data is bounded by its length word and by that. nullopt with `error` for a file with no show.
std::optional<ShowEntries> readShowEntries(const std::string& path, std::string& error);

} // namespace showsaver::web

// Writing a show: a copy of the player followed by pictures, sound records, the preset block,
// padding, the two tables, the picture count, the reserved block and the trailer. Used by showpack
// and by tests that need real shows; the player itself only reads.
#pragma once

#include "archive/show_archive.h"
#include "settings/show_settings.h"

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace showsaver {

// What a file holds, judged by its first bytes, never by its name.
enum class FileKind { Unknown, Png, Jpeg, Wav, Midi };
FileKind detectFileKind(std::span<const std::uint8_t> head);
const char* fileKindName(FileKind kind);

struct ShowSound {
    std::string path;
    bool midi = false;
};

struct ShowPicture {
    std::string path;
    PictureKind kind = PictureKind::Png;
    std::optional<ShowSound> sound;
};

struct ShowContents {
    std::string playerPath; // empty: no program image, the show starts at offset 0
    ShowTrailer trailer;    // texts and flags; settingsOffset is filled in by the writer
    ShowSettings preset;
    std::vector<ShowPicture> pictures;
};

// Why a show could not be written: the input file concerned (empty: the output) and the problem.
struct ShowWriteError {
    std::string file;
    std::string problem;
};

// Writes the whole program file to `out`, its length a multiple of 8 bytes (zeros between the
// preset block and the tables), so that signing it appends the certificate table right behind
// the trailer. A sound file used by several pictures is stored once.
std::optional<ShowWriteError> writeShow(const ShowContents& show, std::FILE* out);

} // namespace showsaver

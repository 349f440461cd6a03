// What a folder of photos and music holds for a show: its pictures in the order they were taken,
// each with the sound of its base name, a lone soundtrack, and every other file with the reason
// it is left out. Nothing is decoded here beyond the headers: usable by anything that wants to
// play or pack a folder as it really is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace showsaver::pack {

// What a file's content makes it, never its name.
enum class MediaKind {
    Picture,
    Sound,
    Skipped, // `reason` says why
};

struct MediaClass {
    MediaKind kind = MediaKind::Skipped;
    std::string reason;      // for Skipped: "empty file", "video clips are not shown", ...
    std::string captureTime; // for pictures: "YYYY:MM:DD HH:MM:SS", empty when unknown
};

// The largest input file that is read at all: a show holds no more.
inline constexpr std::uint64_t MaxInputBytes = 1ull << 28;

// Looks at one file (following a symbolic link): its size and its first bytes first, then the
// header a picture or sound decoder reads.
MediaClass classifyFile(const std::string& path);

struct FolderOptions {
    bool recurse = true; // subfolders too (hidden ones never)
};

struct FolderPicture {
    std::string path;
    std::optional<std::string> sound; // a sound of the same base name in the same folder
    std::string captureTime;
};

struct SkippedFile {
    std::string path;
    std::string reason;
};

struct FolderContents {
    // In capture order: capture time, then file name, pictures without a capture time last.
    std::vector<FolderPicture> pictures;
    // A sound no picture's name matches, when no picture has a sound of its own: the first such
    // sound by path. The rest are in `skipped`.
    std::optional<std::string> soundtrack;
    std::vector<SkippedFile> skipped; // in path order
};

// Reads `folder`; nullopt with `error` set when the folder itself cannot be read. Hidden files
// and folders (names starting with a dot) are passed over without a line.
std::optional<FolderContents> scanFolder(const std::string& folder, const FolderOptions& options,
                                         std::string& error);

} // namespace showsaver::pack

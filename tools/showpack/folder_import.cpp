/*
 * Sorts the files of a folder into pictures, sounds and files left out with a reason. scanFolder
 * has Walk list the folder and its subfolders, and Walk asks classifyFile about the visible
 * entries that are not folders. classifyFile goes from cheap tests to costly ones: stat, the first
 * 64 bytes, then the picture and sound probes. Pairing sounds with pictures, ordering the pictures
 * and picking a soundtrack wait until the walk is over, because only then is it known which sounds
 * match no picture.
 */
#include "showpack/folder_import.h"

#include "archive/show_writer.h"
#include "showpack/picture_import.h"
#include "showpack/sound_import.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace showsaver::pack {

namespace {

namespace fs = std::filesystem;

// Lowers the first letter so that the text reads on after a colon: "Permission denied" gives
// "cannot read: permission denied".
std::string errnoText(int error) {
    std::string text = std::strerror(error);
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// The length comes from strlen, so a magic with a zero byte in it cannot be passed;
// isVideoContainer compares such bytes one by one. The size test keeps the compare inside the
// bytes that were read.
bool startsWith(const std::uint8_t* head, std::size_t size, std::size_t at, const char* magic) {
    const std::size_t n = std::strlen(magic);
    return size >= at + n && std::memcmp(head + at, magic, n) == 0;
}

// Containers that hold moving pictures, by their first bytes. An ISO media file is a video
// unless its brand names a still picture (HEIF, AVIF) or sound alone (M4A and its kin); those
// are left to the picture and sound readers.
bool isVideoContainer(const std::uint8_t* head, std::size_t size) {
    // The brand is the four bytes at offset 8, hence the need for 12. "ftypM4A " at offset 4 gives
    // false; "ftypisom" matches no entry and gives true.
    if (startsWith(head, size, 4, "ftyp") && size >= 12) {
        static constexpr const char* notVideo[] = {"heic", "heix", "hevc", "hevx", "heim", "heis",
                                                   "mif1", "msf1", "avif", "avis", "M4A ", "M4B ",
                                                   "M4P ", "F4A ", "F4B "};
        return std::none_of(std::begin(notVideo), std::end(notVideo),
                            [&](const char* brand) { return std::memcmp(head + 8, brand, 4) == 0; });
    }
    return (startsWith(head, size, 0, "RIFF") && startsWith(head, size, 8, "AVI ")) ||
           startsWith(head, size, 0, "\x1A\x45\xDF\xA3") || // Matroska, WebM
           startsWith(head, size, 0, "FLV") ||
           (size >= 4 && head[0] == 0 && head[1] == 0 && head[2] == 1 && head[3] == 0xBA) ||
           (size >= 4 && head[0] == 0x30 && head[1] == 0x26 && head[2] == 0xB2 && head[3] == 0x75);
}

} // namespace

MediaClass classifyFile(const std::string& path) {
    MediaClass result;
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0) {
        const int error = errno;
        struct stat link{};
        // For ENOENT, stat alone cannot tell a missing file from a link whose target is gone;
        // lstat looks at the link itself. The first errno was saved because lstat may change it.
        if (error == ELOOP)
            result.reason = "symbolic link loop";
        else if (error == ENOENT && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            result.reason = "broken link";
        else
            result.reason = "cannot read: " + errnoText(error);
        return result;
    }
    // Tested before open, because opening a FIFO for reading would block until a writer came.
    if (!S_ISREG(info.st_mode)) {
        result.reason = "not a regular file";
        return result;
    }
    if (info.st_size == 0) {
        result.reason = "empty file";
        return result;
    }
    if (std::uint64_t(info.st_size) > MaxInputBytes) {
        result.reason = "larger than a show holds (256 MiB)";
        return result;
    }
    std::uint8_t head[64] = {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        result.reason = "cannot read: " + errnoText(errno);
        return result;
    }
    const ssize_t got = ::read(fd, head, sizeof head);
    // close may change errno, so the read's error is saved first.
    const int readError = errno;
    ::close(fd);
    if (got < 0) {
        result.reason = "cannot read: " + errnoText(readError);
        return result;
    }
    const std::size_t size = std::size_t(got);
    const FileKind kind = detectFileKind({head, size});
    if (kind == FileKind::Wav || kind == FileKind::Midi) {
        result.kind = MediaKind::Sound;
        return result;
    }
    if (isVideoContainer(head, size)) {
        result.reason = "video clips are not shown";
        return result;
    }
    if (const PictureProbe probe = probePicture(path); probe.readable) {
        result.kind = MediaKind::Picture;
        result.captureTime = probe.captureTime;
        return result;
    }
    // The sound probe can still find a video here, in a container that the byte test does not list
    // or lets pass.
    switch (probeSound(path)) {
    case SoundProbe::Sound:
        result.kind = MediaKind::Sound;
        return result;
    case SoundProbe::Video:
        result.reason = "video clips are not shown";
        return result;
    case SoundProbe::NotSound:
        break;
    }
    result.reason = "not a picture or a sound";
    return result;
}

namespace {

struct Walk {
    const FolderOptions& options;
    std::vector<std::pair<fs::path, MediaClass>> files; // every file found, with its class
    std::vector<SkippedFile> skipped;
    std::set<std::pair<dev_t, ino_t>> ancestors; // folders on the way down, against link loops
    std::set<std::pair<dev_t, ino_t>> read;      // every folder read, so none is read twice

    // Reads one folder; false with `error` for a folder that cannot be listed.
    bool folder(const fs::path& dir, std::string& error) {
        struct stat info{};
        if (::stat(dir.c_str(), &info) != 0) {
            error = dir.string() + ": cannot read the folder: " + errnoText(errno);
            return false;
        }
        // Device and inode identify the folder itself, whatever path or link led to it.
        const std::pair<dev_t, ino_t> id{info.st_dev, info.st_ino};
        std::error_code ec;
        std::vector<fs::path> entries;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
            entries.push_back(it->path());
        if (ec) {
            error = dir.string() + ": cannot read the folder: " + ec.message();
            return false;
        }
        // A directory lists its entries in no set order. Sorting makes the result repeatable and
        // decides which of two like-named sounds scanFolder keeps: song.mp3 before song.wav.
        std::sort(entries.begin(), entries.end());
        // Entered only once the listing has worked, so the early returns above have nothing to
        // undo.
        ancestors.insert(id);
        read.insert(id);
        for (const fs::path& entry : entries) {
            const std::string name = entry.filename().string();
            if (name.empty() || name[0] == '.')
                continue;
            struct stat target{};
            // stat follows links, so a link to a folder is walked like a folder. An entry that
            // stat fails on goes to classifyFile, which finds the reason.
            if (::stat(entry.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
                if (!options.recurse)
                    continue;
                const std::pair<dev_t, ino_t> sub{target.st_dev, target.st_ino};
                // ancestors must be asked first, as a folder on the way down is in both sets.
                // Inside a, a link to a is a loop; in its later sibling c, the same link is only a
                // repeat.
                if (ancestors.count(sub) != 0) {
                    skipped.push_back({entry.string(), "symbolic link loop"});
                    continue;
                }
                if (read.count(sub) != 0) {
                    skipped.push_back({entry.string(), "a link to a folder read already"});
                    continue;
                }
                std::string subError;
                if (!folder(entry, subError)) {
                    // The errors folder returns start with the folder's path and ": ", which the
                    // skipped entry names already; for "/p/x" this drops 6 characters. Those
                    // messages must keep that start.
                    skipped.push_back({entry.string(), subError.substr(entry.string().size() + 2)});
                }
                continue;
            }
            MediaClass c = classifyFile(entry.string());
            if (c.kind == MediaKind::Skipped)
                skipped.push_back({entry.string(), c.reason});
            else
                files.emplace_back(entry, std::move(c));
        }
        ancestors.erase(id);
        return true;
    }
};

} // namespace

std::optional<FolderContents> scanFolder(const std::string& folder, const FolderOptions& options,
                                         std::string& error) {
    Walk walk{options, {}, {}, {}, {}};
    if (!walk.folder(folder, error))
        return std::nullopt;

    FolderContents contents;
    // Sounds by folder and base name; the first by file name wins, as files are sorted.
    std::map<std::pair<fs::path, std::string>, std::string> sounds;
    // The map is ordered by folder and base name, so the order of the walk is kept apart for
    // choosing the soundtrack.
    std::vector<std::string> soundOrder;
    for (const auto& [path, c] : walk.files) {
        if (c.kind == MediaKind::Picture)
            contents.pictures.push_back({path.string(), std::nullopt, c.captureTime});
        else if (sounds.emplace(std::pair{path.parent_path(), path.stem().string()}, path.string())
                     .second)
            soundOrder.push_back(path.string());
        else
            walk.skipped.push_back({path.string(), "a second sound for the same picture"});
    }
    // Sounds that have a picture. Two pictures may share one: a.jpg and a.png both get a.mp3.
    std::set<std::string> used;
    for (FolderPicture& p : contents.pictures) {
        const fs::path path(p.path);
        if (auto s = sounds.find({path.parent_path(), path.stem().string()}); s != sounds.end()) {
            p.sound = s->second;
            used.insert(s->second);
        }
    }
    std::stable_sort(contents.pictures.begin(), contents.pictures.end(),
                     [](const FolderPicture& a, const FolderPicture& b) {
                         if (a.captureTime.empty() != b.captureTime.empty())
                             return !a.captureTime.empty();
                         // Times written year first compare as text in date order, so "2023:12:31
                         // ..." comes before "2024:01:01 ...".
                         if (a.captureTime != b.captureTime)
                             return a.captureTime < b.captureTime;
                         // The file name counts before the folder: b/001.jpg comes before
                         // a/002.jpg.
                         const fs::path fa(a.path), fb(b.path);
                         if (fa.filename() != fb.filename())
                             return fa.filename() < fb.filename();
                         return a.path < b.path;
                     });
    // Sounds no picture's name matches: one soundtrack for the whole show, but only where no
    // picture has a sound of its own, since the player then plays that one sound alone.
    for (const std::string& s : soundOrder) {
        if (used.count(s) != 0)
            continue;
        // used is complete by now, so this holds for the whole show. With a.mp3 paired, theme.mp3
        // is skipped; with nothing paired, one.mp3 becomes the soundtrack and two.mp3 is skipped.
        if (!used.empty())
            walk.skipped.push_back({s, "a sound that matches no picture's name"});
        else if (!contents.soundtrack)
            contents.soundtrack = s;
        else
            walk.skipped.push_back({s, "a second soundtrack; a show plays one"});
    }
    std::sort(walk.skipped.begin(), walk.skipped.end(),
              [](const SkippedFile& a, const SkippedFile& b) { return a.path < b.path; });
    contents.skipped = std::move(walk.skipped);
    return contents;
}

} // namespace showsaver::pack

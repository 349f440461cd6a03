// showpack extract: writes the player, every picture and sound and a manifest, so that
// `create --manifest` makes the same show again. The file is not trusted: every entry is bounded
// by what the file really holds and copied to disk in pieces, and nothing is written through a
// symbolic link or over an existing file unless asked.
#include "archive/entry_extents.h"
#include "archive/show_archive.h"
#include "showpack/commands.h"
#include "showpack/manifest.h"
#include "toolkit/atomic_file.h"
#include "toolkit/option_table.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

#include <sys/statvfs.h>

namespace showsaver::pack {

namespace {

namespace fs = std::filesystem;

// Files are scanned and copied through a buffer of 65536 bytes, so memory use stays fixed however
// long an entry is.
constexpr std::size_t Piece = 1 << 16;

// Reads exactly size bytes at an absolute offset and counts a short read as failure, so no caller
// works on a half-filled buffer. It seeks on each call, so callers need not keep the stream
// position between reads.
bool readAt(std::FILE* stream, std::uint64_t offset, void* buffer, std::size_t size) {
    return std::fseek(stream, static_cast<long>(offset), SEEK_SET) == 0 &&
           std::fread(buffer, 1, size, stream) == size;
}

// Pictures carry no length. A picture ends where the next thing in the file begins; within that
// stretch, a PNG ends after its IEND chunk and a JPEG after its last end-of-image marker.
std::uint64_t pictureLength(std::FILE* stream, std::uint64_t begin, std::uint64_t end,
                            PictureKind kind) {
    // The unsigned difference needs begin to be no later than end. extract sees to that by
    // skipping offsets at or past the tables before it calls this.
    const std::uint64_t stretch = end - begin;
    if (kind == PictureKind::Png) {
        // The walk starts after the 8-byte PNG signature. A chunk is a 4-byte big-endian length, a
        // 4-byte type, the data and a 4-byte CRC, hence 12 bytes besides the data. With a 13-byte
        // IHDR, a 100-byte IDAT and an empty IEND, at goes 8, 33, 145, 157, and 157 is the length
        // returned.
        std::uint64_t at = 8;
        std::uint8_t header[8];
        while (at + 12 <= stretch && readAt(stream, begin + at, header, sizeof header)) {
            const std::uint32_t length = std::uint32_t(header[0]) << 24 |
                                         std::uint32_t(header[1]) << 16 |
                                         std::uint32_t(header[2]) << 8 | header[3];
            // A chunk that claims more bytes than the stretch holds ends the walk, and the whole
            // stretch is returned: a damaged picture is kept too long rather than cut short.
            if (at + 12 + length > stretch)
                break;
            // The length is widened before 12 is added, because in 32 bits a length close to 4 GiB
            // would wrap around.
            at += 12 + std::uint64_t(length);
            if (std::memcmp(header + 4, "IEND", 4) == 0)
                return at;
        }
        return stretch;
    }
    // The last marker counts, not the first, because a thumbnail embedded in a JPEG can carry an
    // end-of-image marker of its own. Zero means that none was found, and then the whole stretch
    // is returned.
    std::uint64_t last = 0;
    std::array<std::uint8_t, Piece + 1> buffer;
    // Carried over from one piece to the next, so that a marker split between two pieces is still
    // seen. With FF at byte 65535 and D9 at byte 65536, the second piece matches at i = 0 and last
    // becomes 65537.
    bool previousFF = false;
    for (std::uint64_t at = 0; at < stretch;) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(Piece, stretch - at));
        if (!readAt(stream, begin + at, buffer.data(), want))
            break;
        for (std::size_t i = 0; i < want; ++i) {
            if (previousFF && buffer[i] == 0xD9)
                last = at + i + 1;
            previousFF = buffer[i] == 0xFF;
        }
        at += want;
    }
    return last != 0 ? last : stretch;
}

std::string copyRange(std::FILE* stream, std::uint64_t offset, std::uint64_t length,
                      const std::string& target, const std::string& show) {
    return writeAtomically(target, [&](std::FILE* out) -> std::string {
        std::array<std::uint8_t, Piece> buffer;
        for (std::uint64_t done = 0; done < length;) {
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(Piece, length - done));
            if (!readAt(stream, offset + done, buffer.data(), want))
                return show + ": cannot read the entry for " + target;
            if (std::fwrite(buffer.data(), 1, want, out) != want)
                return target + ": write failed: " + std::strerror(errno);
            done += want;
        }
        return "";
    });
}

// One file to be written: its name inside the target folder and the byte range of the show it is
// copied from.
struct Entry {
    std::string name;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

struct ExtractRequest {
    std::string path;
    fs::path dir;
    bool force = false;
};

std::optional<Failure> parseRequest(const std::vector<std::string>& args, ExtractRequest& r) {
    std::vector<std::string> positional;
    toolkit::OptionTable table;
    table.options = {{"--force", false, [&r](const std::string&) -> toolkit::OptionProblem {
                          r.force = true;
                          return std::nullopt;
                      }}};
    table.operand = [&positional](const std::string& a) -> toolkit::OptionProblem {
        positional.push_back(a);
        return std::nullopt;
    };
    if (auto problem = toolkit::parseOptions(args, table))
        return Failure{*problem};
    if (positional.size() != 2)
        return Failure{"extract: expected FILE DIR [--force]"};
    r.path = positional[0];
    r.dir = positional[1];
    return std::nullopt;
}

// What is written: every entry's file and the manifest that makes the show again.
struct Plan {
    std::uint64_t showSize = 0; // the file's, as far as the show reaches
    Manifest manifest;
    std::vector<Entry> entries;
    std::string manifestText;
    std::uint64_t total = 0; // bytes, the manifest's included
};

// Refuses a show whose manifest could not make it again: a text that fills its whole field has
// no end in the file, and a preset value outside what a setting accepts (a hand-made file, or a
// tool that checked nothing) would make a manifest create refuses.
std::optional<Failure> checkRemakeable(const std::string& path, const ShowArchive& archive,
                                       const ShowSettings& preset) {
    const std::pair<const char*, const TextField*> texts[] = {
        {"name", &archive.trailer().showName},
        {"title", &archive.trailer().title},
        {"about[0]", &archive.trailer().aboutLine1},
        {"about[1]", &archive.trailer().aboutLine2},
        {"about[2]", &archive.trailer().aboutLine3}};
    for (const auto& [field, text] : texts)
        if (fieldText(*text).size() > TextFieldSize - 1)
            return Failure{path + ": the show's " + field + " fills its " +
                           std::to_string(TextFieldSize) +
                           "-byte field with no end; a text holds at most " +
                           std::to_string(TextFieldSize - 1) + " bytes"};
    for (std::size_t i = 0; i < ShowSettings::FieldCount; ++i) {
        std::string problem;
        if (!settingValue(i, std::to_string(preset.field(i)), problem))
            return Failure{path + ": its preset holds " + std::string(settingNames[i]) + " = " +
                           std::to_string(preset.field(i)) + ", which a manifest " +
                           "cannot give (" + problem + ")"};
    }
    return std::nullopt;
}

// Names every entry and the manifest before anything is written, so that every refusal comes
// first. Entries that share an offset are one file; entries with nothing in them are none.
std::optional<Failure> planEntries(const std::string& path, ShowArchive& archive, Plan& plan) {
    // The file's real size bounds everything; the tables and the trailer end it.
    std::error_code ec;
    plan.showSize = std::min<std::uint64_t>(fs::file_size(path, ec), archive.fileSize());
    const std::optional<EntryExtents> extents =
        ec ? std::nullopt : entryExtents(archive, plan.showSize);
    if (!extents)
        return Failure{path + ": not a show (too short for its tables)"};
    Manifest& manifest = plan.manifest;
    manifest.trailer = archive.trailer();
    manifest.settings = ShowSettings::fromStored(archive.presetBlock());
    if (auto failure = checkRemakeable(path, archive, manifest.settings))
        return failure;
    const std::uint64_t playerLength = extents->playerLength();
    if (playerLength > 0) {
        plan.entries.push_back({"player", 0, playerLength});
        manifest.player = "player";
    } else {
        manifest.player = "";
    }
    std::map<std::uint64_t, std::string> pictureNames, soundNames;
    char name[64];
    for (std::int32_t i = 0; i < archive.pictureCount(); ++i) {
        const std::uint64_t offset = archive.pictureEntry(i) & OffsetMask;
        const PictureKind kind =
            (archive.pictureEntry(i) & PngEntryBit) ? PictureKind::Png : PictureKind::Jpeg;
        if (offset >= extents->tablesStart)
            continue;
        auto known = pictureNames.find(offset);
        if (known == pictureNames.end()) {
            const std::uint64_t length =
                pictureLength(archive.stream(), offset, extents->endOf(offset), kind);
            if (length == 0)
                continue;
            std::snprintf(name, sizeof name, "picture-%03d.%s", i,
                          kind == PictureKind::Png ? "png" : "jpg");
            plan.entries.push_back({name, offset, length});
            known = pictureNames.emplace(offset, name).first;
        }
        ManifestPicture picture{known->second, std::nullopt};
        const SoundRef sound = archive.locateSound(i);
        if (sound.present()) {
            auto soundName = soundNames.find(sound.offset);
            if (soundName == soundNames.end()) {
                std::snprintf(name, sizeof name, "sound-%03d.%s", i, sound.midi ? "mid" : "wav");
                plan.entries.push_back({name, sound.offset, sound.length});
                soundName = soundNames.emplace(sound.offset, name).first;
            }
            picture.sound = soundName->second;
        }
        manifest.pictures.push_back(std::move(picture));
    }
    plan.manifestText = formatManifest(manifest);
    plan.total = plan.manifestText.size();
    for (const Entry& e : plan.entries)
        plan.total += e.length;
    return std::nullopt;
}

constexpr const char* ManifestName = "show.json";

// Writes the plan into the folder, made if need be; what this run wrote is removed again when
// it fails half way (a full disk, a read error).
std::optional<Failure> writePlan(const ExtractRequest& r, ShowArchive& archive, const Plan& plan) {
    const fs::path& dir = r.dir;
    std::error_code ec;
    const bool folderWasThere = fs::exists(fs::symlink_status(dir, ec));
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir, ec))
        return Failure{dir.string() + ": cannot create the folder"};
    std::vector<fs::path> written;
    const auto undo = [&](Failure failure) {
        for (const fs::path& file : written)
            fs::remove(file, ec);
        if (!folderWasThere)
            fs::remove(dir, ec); // only when empty
        return failure;
    };
    // What the disk can take, asked before the first byte.
    if (struct statvfs disk{}; ::statvfs(dir.c_str(), &disk) == 0) {
        const std::uint64_t room = std::uint64_t(disk.f_bavail) * disk.f_frsize;
        if (plan.total > room)
            return undo(Failure{dir.string() + ": extracting needs " + byteText(plan.total) +
                                ", the disk has " + byteText(room) + " free"});
    }
    std::vector<std::string> targets = {ManifestName};
    for (const Entry& e : plan.entries)
        targets.push_back(e.name);
    for (const std::string& target : targets) {
        const fs::path file = dir / target;
        const fs::file_status status = fs::symlink_status(file, ec);
        if (fs::is_symlink(status))
            return undo(
                Failure{file.string() + ": is a symbolic link; extract never writes through one"});
        if (fs::exists(status) && (!r.force || !fs::is_regular_file(status)))
            return undo(Failure{file.string() + ": already exists (--force replaces files)"});
    }

    for (const Entry& e : plan.entries) {
        std::string error =
            copyRange(archive.stream(), e.offset, e.length, (dir / e.name).string(), r.path);
        if (!error.empty())
            return undo(Failure{error});
        written.push_back(dir / e.name);
    }
    const std::string& text = plan.manifestText;
    if (std::string error = writeAtomically((dir / ManifestName).string(),
                                            std::vector<std::uint8_t>(text.begin(), text.end()));
        !error.empty())
        return undo(Failure{error});
    return std::nullopt;
}

} // namespace

std::optional<Failure> extract(const std::vector<std::string>& args) {
    ExtractRequest request;
    if (auto failure = parseRequest(args, request))
        return failure;
    ShowArchive archive;
    if (auto failure = openShow(request.path, archive))
        return failure;
    archive.readTables();
    Plan plan;
    if (auto failure = planEntries(request.path, archive, plan))
        return failure;
    // Entries may overlap (a sound's length is the file's word), so a small file can name far
    // more than it holds: a show's own entries never add up to more than the show, and twice
    // that is refused unless asked for.
    if (plan.total > 2 * plan.showSize && !request.force)
        return Failure{request.path + ": its entries add up to " + byteText(plan.total) +
                       ", more than twice the file's " + byteText(plan.showSize) +
                       " (they overlap); --force writes them all"};
    return writePlan(request, archive, plan);
}

} // namespace showsaver::pack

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

constexpr std::size_t Piece = 1 << 16;

bool readAt(std::FILE* stream, std::uint64_t offset, void* buffer, std::size_t size) {
    return std::fseek(stream, static_cast<long>(offset), SEEK_SET) == 0 &&
           std::fread(buffer, 1, size, stream) == size;
}

// Pictures carry no length. A picture ends where the next thing in the file begins; within that
// stretch, a PNG ends after its IEND chunk and a JPEG after its last end-of-image marker.
std::uint64_t pictureLength(std::FILE* stream, std::uint64_t begin, std::uint64_t end,
                            PictureKind kind) {
    const std::uint64_t stretch = end - begin;
    if (kind == PictureKind::Png) {
        std::uint64_t at = 8;
        std::uint8_t header[8];
        while (at + 12 <= stretch && readAt(stream, begin + at, header, sizeof header)) {
            const std::uint32_t length = std::uint32_t(header[0]) << 24 |
                                         std::uint32_t(header[1]) << 16 |
                                         std::uint32_t(header[2]) << 8 | header[3];
            if (at + 12 + length > stretch)
                break;
            at += 12 + std::uint64_t(length);
            if (std::memcmp(header + 4, "IEND", 4) == 0)
                return at;
        }
        return stretch;
    }
    std::uint64_t last = 0;
    std::array<std::uint8_t, Piece + 1> buffer;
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

struct Entry {
    std::string name;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

} // namespace

std::optional<Failure> extract(const std::vector<std::string>& args) {
    std::vector<std::string> positional;
    bool force = false;
    toolkit::OptionTable table;
    table.options = {{"--force", false, [&force](const std::string&) -> toolkit::OptionProblem {
                          force = true;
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
    const std::string& path = positional[0];
    const fs::path dir = positional[1];
    ShowArchive archive;
    if (auto failure = openShow(path, archive))
        return failure;
    archive.readTables();

    // The file's real size bounds everything; the tables and the trailer end it.
    std::error_code ec;
    const std::uint64_t size = std::min<std::uint64_t>(fs::file_size(path, ec), archive.fileSize());
    const std::optional<EntryExtents> extents = ec ? std::nullopt : entryExtents(archive, size);
    if (!extents)
        return Failure{path + ": not a show (too short for its tables)"};
    const std::uint64_t tablesStart = extents->tablesStart;

    // A text that fills its whole field has no end in the file; the manifest could not hold it,
    // and create could not make the same show again.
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

    // Names first, so that every refusal comes before anything is written. Entries that share
    // an offset are one file; entries with nothing in them are none.
    Manifest manifest;
    manifest.trailer = archive.trailer();
    manifest.settings = ShowSettings::fromStored(archive.presetBlock());
    // The manifest must make the show again; a preset value outside what a setting accepts
    // (a hand-made file, or a tool that checked nothing) would make one create refuses.
    for (std::size_t i = 0; i < ShowSettings::FieldCount; ++i) {
        std::string problem;
        if (!settingValue(i, std::to_string(manifest.settings.field(i)), problem))
            return Failure{path + ": its preset holds " + std::string(settingNames[i]) + " = " +
                           std::to_string(manifest.settings.field(i)) + ", which a manifest " +
                           "cannot give (" + problem + ")"};
    }
    std::vector<Entry> entries;
    const std::uint64_t playerLength = extents->playerLength();
    if (playerLength > 0) {
        entries.push_back({"player", 0, playerLength});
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
        if (offset >= tablesStart)
            continue;
        auto known = pictureNames.find(offset);
        if (known == pictureNames.end()) {
            const std::uint64_t length =
                pictureLength(archive.stream(), offset, extents->endOf(offset), kind);
            if (length == 0)
                continue;
            std::snprintf(name, sizeof name, "picture-%03d.%s", i,
                          kind == PictureKind::Png ? "png" : "jpg");
            entries.push_back({name, offset, length});
            known = pictureNames.emplace(offset, name).first;
        }
        ManifestPicture picture{known->second, std::nullopt};
        const SoundRef sound = archive.locateSound(i);
        if (sound.present()) {
            auto soundName = soundNames.find(sound.offset);
            if (soundName == soundNames.end()) {
                std::snprintf(name, sizeof name, "sound-%03d.%s", i, sound.midi ? "mid" : "wav");
                entries.push_back({name, sound.offset, sound.length});
                soundName = soundNames.emplace(sound.offset, name).first;
            }
            picture.sound = soundName->second;
        }
        manifest.pictures.push_back(std::move(picture));
    }
    const std::string manifestName = "show.json";
    std::vector<std::string> targets = {manifestName};
    for (const Entry& e : entries)
        targets.push_back(e.name);
    // Entries may overlap (a sound's length is the file's word), so a small file can name far
    // more than it holds: a show's own entries never add up to more than the show, and twice
    // that is refused unless asked for.
    const std::string text = formatManifest(manifest);
    std::uint64_t total = text.size();
    for (const Entry& e : entries)
        total += e.length;
    if (total > 2 * size && !force)
        return Failure{path + ": its entries add up to " + byteText(total) +
                       ", more than twice the file's " + byteText(size) +
                       " (they overlap); --force writes them all"};
    const bool folderWasThere = fs::exists(fs::symlink_status(dir, ec));
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir, ec))
        return Failure{dir.string() + ": cannot create the folder"};
    // What this run wrote, removed again when it fails half way (a full disk, a read error).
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
        if (total > room)
            return undo(Failure{dir.string() + ": extracting needs " + byteText(total) +
                                ", the disk has " + byteText(room) + " free"});
    }
    for (const std::string& target : targets) {
        const fs::path file = dir / target;
        const fs::file_status status = fs::symlink_status(file, ec);
        if (fs::is_symlink(status))
            return undo(Failure{file.string() +
                                ": is a symbolic link; extract never writes through one"});
        if (fs::exists(status) && (!force || !fs::is_regular_file(status)))
            return undo(Failure{file.string() + ": already exists (--force replaces files)"});
    }

    for (const Entry& e : entries) {
        std::string error =
            copyRange(archive.stream(), e.offset, e.length, (dir / e.name).string(), path);
        if (!error.empty())
            return undo(Failure{error});
        written.push_back(dir / e.name);
    }
    if (std::string error = writeAtomically((dir / manifestName).string(),
                                            std::vector<std::uint8_t>(text.begin(), text.end()));
        !error.empty())
        return undo(Failure{error});
    return std::nullopt;
}

} // namespace showsaver::pack

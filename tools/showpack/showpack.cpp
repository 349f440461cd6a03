#include "showpack/showpack.h"

#include "archive/show_archive.h"
#include "archive/show_writer.h"
#include "picture/picture.h"
#include "showpack/show_listing.h"
#include "showsaver_version.h"
#include "toolkit/atomic_file.h"
#include "toolkit/png_write.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <ostream>
#include <system_error>
#include <utility>

namespace showsaver {

namespace {

namespace fs = std::filesystem;

const char* const usage =
    "usage: showpack create -o OUT [--player FILE] [--name TEXT] [--title TEXT]\n"
    "                       [--about1 TEXT] [--about2 TEXT] [--about3 TEXT] [--preset]\n"
    "                       [--no-sound] [--single-sound] [--wait-for-sound] [--no-enlarge]\n"
    "                       [--set FIELD=VALUE]... PICTURE[:SOUND]...\n"
    "       showpack list FILE [--json]\n"
    "       showpack extract FILE DIR\n"
    "       showpack decode FILE INDEX -o OUT.png [--fit WxH]\n";

// A failed command: the one line to print and the exit status.
struct Failure {
    std::string line;
    int status = ShowpackBadInput;
};

FileKind kindOfFile(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot read the file";
        return FileKind::Unknown;
    }
    std::uint8_t head[12] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    const FileKind kind = detectFileKind({head, static_cast<std::size_t>(in.gcount())});
    if (kind == FileKind::Unknown)
        error = path + ": not a PNG, JPEG, WAV or MIDI file";
    return kind;
}

// What a new user would want: ten seconds per picture, transitions full screen and centred,
// in order, on black, with sound, every effect group on, chosen at random.
ShowSettings defaultSettings() {
    ShowSettings s;
    s.delay = 10;
    for (std::size_t i = settingIndex("slide").value(); i <= settingIndex("randomize").value(); ++i)
        s.field(i) = 1;
    return s;
}

std::optional<Failure> setText(TextField& field, const std::string& option,
                               const std::string& utf8) {
    const std::optional<std::string> text = utf8ToLatin1(utf8);
    if (!text)
        return Failure{option +
                       ": text has characters outside the show's single-byte character set"};
    if (text->size() > TextFieldSize - 1)
        return Failure{option + ": text longer than 99 bytes"};
    field.fill('\0');
    std::copy(text->begin(), text->end(), field.begin());
    return std::nullopt;
}

std::optional<std::int32_t> parseInt32(std::string_view text) {
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty())
        return std::nullopt;
    return value;
}

// Where PICTURE:SOUND splits: the last colon that is not a drive letter's (as in C:\x.png).
std::size_t soundSeparator(const std::string& entry) {
    for (std::size_t c = entry.rfind(':'); c != std::string::npos && c > 0;
         c = entry.rfind(':', c - 1)) {
        const bool driveColon = std::isalpha(static_cast<unsigned char>(entry[c - 1])) &&
                                (c == 1 || entry[c - 2] == ':');
        if (!driveColon)
            return c;
    }
    return std::string::npos;
}

// The default player, first found of:
// - a Windows player beside the tool (a folder with everything in it);
// - the release player an installed package ships (PREFIX/bin/showpack and
//   PREFIX/share/showsaver/showsaver.scr);
// - the release player built in the same source tree (build/PRESET/tools/showpack/showpack and
//   build/windows-release/src/showsaver.scr), so that a developer's first show is small too;
// - a Linux player beside the tool: only then, since an installed package puts the Linux player
//   beside showpack and shows are made for Windows first (the Linux player plays them too);
// - none: the show is packed onto an empty program image.
std::string defaultPlayer(const std::string& toolPath) {
    if (toolPath.empty())
        return "";
    std::error_code ec;
    const fs::path dir = fs::path(toolPath).parent_path();
    for (const fs::path& candidate :
         {dir / "showsaver.scr", dir / ".." / "share" / "showsaver" / "showsaver.scr",
          dir / ".." / ".." / ".." / "windows-release" / "src" / "showsaver.scr",
          dir / "showsaver"}) {
        if (fs::is_regular_file(candidate, ec))
            return candidate.lexically_normal().string();
    }
    return "";
}

std::optional<Failure> create(const std::vector<std::string>& args, const std::string& toolPath) {
    ShowContents show;
    show.preset = defaultSettings();
    std::string outPath;
    std::optional<std::string> player;
    std::vector<std::string> entries;

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };
        TextField* text = a == "--name"     ? &show.trailer.showName
                          : a == "--title"  ? &show.trailer.title
                          : a == "--about1" ? &show.trailer.aboutLine1
                          : a == "--about2" ? &show.trailer.aboutLine2
                          : a == "--about3" ? &show.trailer.aboutLine3
                                            : nullptr;
        if (a == "-o" || a == "--player" || a == "--set" || text != nullptr) {
            const std::optional<std::string> v = value();
            if (!v)
                return Failure{a + ": missing value"};
            if (a == "-o") {
                outPath = *v;
            } else if (a == "--player") {
                player = *v;
            } else if (text != nullptr) {
                if (auto failure = setText(*text, a, *v))
                    return failure;
            } else {
                const std::size_t eq = v->find('=');
                const std::string name = v->substr(0, eq);
                const std::optional<std::size_t> index = settingIndex(name);
                if (!index)
                    return Failure{"--set " + *v + ": unknown setting name '" + name + "'"};
                const std::optional<std::int32_t> number =
                    eq == std::string::npos ? std::nullopt : parseInt32(v->substr(eq + 1));
                if (!number)
                    return Failure{"--set " + *v + ": the value is not an integer"};
                show.preset.field(*index) = *number;
            }
        } else if (a == "--preset") {
            show.trailer.presetFlag = 1;
        } else if (a == "--no-sound") {
            show.trailer.noSoundFlag = 1;
        } else if (a == "--single-sound") {
            show.trailer.singleSoundFlag = 1;
        } else if (a == "--wait-for-sound") {
            show.trailer.waitForSoundFlag = 1;
        } else if (a == "--no-enlarge") {
            show.trailer.pictureFlags |= 1;
        } else if (a.size() > 1 && a[0] == '-') {
            return Failure{a + ": unknown option"};
        } else {
            entries.push_back(a);
        }
    }
    if (outPath.empty())
        return Failure{"create: no output file given (-o OUT)"};
    if (entries.size() > std::size_t(MaxPictures))
        return Failure{"create: " + std::to_string(entries.size()) +
                       " pictures given; a show holds at most 1000"};

    show.playerPath = player ? *player : defaultPlayer(toolPath);
    if (!show.playerPath.empty()) {
        std::error_code ec;
        if (!fs::is_regular_file(show.playerPath, ec))
            return Failure{show.playerPath + ": cannot read the player"};
    }

    for (const std::string& entry : entries) {
        // PICTURE or PICTURE:SOUND; a path that exists as a whole is taken as a picture.
        std::string picturePath = entry, soundPath;
        std::error_code ec;
        if (const std::size_t colon = soundSeparator(entry);
            colon != std::string::npos && !fs::exists(entry, ec)) {
            picturePath = entry.substr(0, colon);
            soundPath = entry.substr(colon + 1);
        }
        std::string error;
        ShowPicture picture{picturePath, PictureKind::Png, std::nullopt};
        const FileKind kind = kindOfFile(picturePath, error);
        if (!error.empty())
            return Failure{error};
        if (kind != FileKind::Png && kind != FileKind::Jpeg)
            return Failure{picturePath + ": a " + fileKindName(kind) + " file is not a picture"};
        picture.kind = kind == FileKind::Png ? PictureKind::Png : PictureKind::Jpeg;
        if (!soundPath.empty()) {
            const FileKind soundKind = kindOfFile(soundPath, error);
            if (!error.empty())
                return Failure{error};
            if (soundKind != FileKind::Wav && soundKind != FileKind::Midi)
                return Failure{soundPath + ": a " + std::string(fileKindName(soundKind)) +
                               " file is not a sound"};
            picture.sound = ShowSound{soundPath, soundKind == FileKind::Midi};
        }
        show.pictures.push_back(std::move(picture));
    }

    const std::string error = writeAtomically(outPath, [&](std::FILE* out) -> std::string {
        const std::optional<ShowWriteError> e = writeShow(show, out);
        if (!e)
            return "";
        return (e->file.empty() ? outPath : e->file) + ": " + e->problem;
    });
    if (!error.empty())
        return Failure{error};
    // A show is a program: keep it runnable where the player was.
    std::error_code ec;
    if (!show.playerPath.empty())
        fs::permissions(outPath, fs::status(show.playerPath, ec).permissions(),
                        fs::perm_options::replace, ec);
    return std::nullopt;
}

// Opens FILE as a show for the read-only commands.
std::optional<Failure> openShow(const std::string& path, ShowArchive& archive) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return Failure{path + ": cannot read the file"};
    archive.open(path);
    if (archive.stream() == nullptr)
        return Failure{path + ": cannot read the file"};
    return std::nullopt;
}

std::optional<Failure> list(const std::vector<std::string>& args, std::ostream& out) {
    std::string path;
    ListingFormat format = ListingFormat::Text;
    for (const std::string& a : args) {
        if (a == "--json")
            format = ListingFormat::Json;
        else if (!path.empty() || (a.size() > 1 && a[0] == '-'))
            return Failure{std::string("list: unexpected argument '") + a + "'"};
        else
            path = a;
    }
    if (path.empty())
        return Failure{"list: no show given"};
    ShowArchive archive;
    if (auto failure = openShow(path, archive))
        return failure;
    printListing(archive, out, format);
    return std::nullopt;
}

std::vector<std::uint8_t> readRange(std::FILE* stream, std::uint32_t offset, std::uint32_t length) {
    std::vector<std::uint8_t> bytes(length);
    if (std::fseek(stream, static_cast<long>(offset), SEEK_SET) != 0)
        return {};
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), stream));
    return bytes;
}

// Pictures carry no length. A picture ends where the next thing in the file begins; within that
// stretch, a PNG ends after its IEND chunk and a JPEG after its last end-of-image marker.
std::uint32_t pictureLength(const std::vector<std::uint8_t>& data, PictureKind kind) {
    if (kind == PictureKind::Png) {
        std::size_t at = 8;
        while (at + 12 <= data.size()) {
            const std::uint32_t length = std::uint32_t(data[at]) << 24 |
                                         std::uint32_t(data[at + 1]) << 16 |
                                         std::uint32_t(data[at + 2]) << 8 | data[at + 3];
            const bool end = std::memcmp(data.data() + at + 4, "IEND", 4) == 0;
            if (std::uint64_t(at) + 12 + length > data.size())
                break;
            at += 12 + std::size_t(length);
            if (end)
                return static_cast<std::uint32_t>(at);
        }
    } else {
        for (std::size_t at = data.size(); at >= 2; --at)
            if (data[at - 2] == 0xFF && data[at - 1] == 0xD9)
                return static_cast<std::uint32_t>(at);
    }
    return static_cast<std::uint32_t>(data.size());
}

std::optional<Failure> extract(const std::vector<std::string>& args) {
    if (args.size() != 2)
        return Failure{"extract: expected FILE DIR"};
    ShowArchive archive;
    if (auto failure = openShow(args[0], archive))
        return failure;
    archive.readTables();
    std::error_code ec;
    fs::create_directories(args[1], ec);
    if (!fs::is_directory(args[1], ec))
        return Failure{args[1] + ": cannot create the folder"};

    // Everything the file holds starts at one of these offsets; the tables come last.
    const std::uint32_t tablesStart = archive.fileSize() - TablesEndFromFileEnd -
                                      8u * static_cast<std::uint32_t>(archive.pictureCount());
    std::vector<std::uint32_t> starts = {archive.trailer().settingsOffset, tablesStart};
    for (std::int32_t i = 0; i < archive.pictureCount(); ++i) {
        starts.push_back(archive.pictureEntry(i) & OffsetMask);
        starts.push_back(archive.soundEntry(i) & OffsetMask);
    }
    std::sort(starts.begin(), starts.end());

    char name[64];
    for (std::int32_t i = 0; i < archive.pictureCount(); ++i) {
        const std::uint32_t offset = archive.pictureEntry(i) & OffsetMask;
        const PictureKind kind =
            (archive.pictureEntry(i) & PngEntryBit) ? PictureKind::Png : PictureKind::Jpeg;
        const auto next = std::upper_bound(starts.begin(), starts.end(), offset);
        const std::uint32_t end = next != starts.end() ? *next : tablesStart;
        if (offset < end) {
            std::vector<std::uint8_t> data = readRange(archive.stream(), offset, end - offset);
            data.resize(pictureLength(data, kind));
            std::snprintf(name, sizeof name, "picture-%03d.%s", i,
                          kind == PictureKind::Png ? "png" : "jpg");
            if (std::string e = writeAtomically((fs::path(args[1]) / name).string(), data);
                !e.empty())
                return Failure{e};
        }
        const SoundRef sound = archive.locateSound(i);
        if (sound.present()) {
            std::snprintf(name, sizeof name, "sound-%03d.%s", i, sound.midi ? "mid" : "wav");
            const auto data = readRange(archive.stream(), sound.offset, sound.length);
            if (std::string e = writeAtomically((fs::path(args[1]) / name).string(), data);
                !e.empty())
                return Failure{e};
        }
    }
    return std::nullopt;
}

std::string sizeText(const std::pair<std::int32_t, std::int32_t>& size) {
    return std::to_string(size.first) + "x" + std::to_string(size.second);
}

// WxH as two non-negative integers.
std::optional<std::pair<std::int32_t, std::int32_t>> parseSize(const std::string& text) {
    const std::size_t x = text.find('x');
    if (x == std::string::npos)
        return std::nullopt;
    const std::optional<std::int32_t> w = parseInt32(std::string_view(text).substr(0, x));
    const std::optional<std::int32_t> h = parseInt32(std::string_view(text).substr(x + 1));
    if (!w || !h || *w < 0 || *h < 0)
        return std::nullopt;
    return std::pair{*w, *h};
}

std::optional<Failure> decode(const std::vector<std::string>& args) {
    std::vector<std::string> positional;
    std::string outPath;
    std::optional<std::pair<std::int32_t, std::int32_t>> fit;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o" && i + 1 < args.size()) {
            outPath = args[++i];
        } else if (args[i] == "--fit") {
            if (i + 1 >= args.size() || !(fit = parseSize(args[i + 1])))
                return Failure{"--fit: expected WxH, two non-negative whole numbers"};
            ++i;
        } else if (args[i].size() > 1 && args[i][0] == '-') {
            return Failure{args[i] + ": unknown option"};
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 2 || outPath.empty())
        return Failure{"decode: expected FILE INDEX -o OUT.png [--fit WxH]"};
    ShowArchive archive;
    if (auto failure = openShow(positional[0], archive))
        return failure;
    const std::optional<std::int32_t> index = parseInt32(positional[1]);
    if (!index || *index < 0 || *index >= archive.pictureCount())
        return Failure{positional[0] + ": no picture " + positional[1] + " (the show has " +
                       std::to_string(archive.pictureCount()) + ")"};
    archive.readTables();
    Picture picture;
    // Fitting, the decode may already do Fit's halvings and more; without --fit the picture comes
    // out at its full size.
    std::optional<FitTarget> target;
    if (fit)
        target = FitTarget{fit->first, fit->second};
    const PictureKind kind = archive.seekPicture(*index);
    picture.load(kind, archive.stream(), target);
    const std::string what = positional[0] + ": picture " + positional[1];
    if (picture.failed || !picture.pixels)
        return Failure{what + " does not decode", ShowpackDecodeFailed};
    if (fit) {
        // As the player fits pictures, whatever the picture's size.
        picture.resample(fit->first, fit->second);
        if (picture.failed)
            return Failure{what + " cannot be fitted into " + sizeText(*fit), ShowpackDecodeFailed};
        if (picture.width < 1 || picture.height < 1)
            return Failure{what + " fitted into " + sizeText(*fit) + " is " +
                               sizeText({picture.width, picture.height}) +
                               ", with no pixels to write",
                           ShowpackDecodeFailed};
    }
    const std::vector<std::uint8_t> png = encodePng(pngFromPicture(picture));
    if (png.empty())
        return Failure{outPath + ": cannot encode the picture", ShowpackDecodeFailed};
    if (std::string e = writeAtomically(outPath, png); !e.empty())
        return Failure{e};
    return std::nullopt;
}

} // namespace

int runShowpack(const std::vector<std::string>& args, const std::string& toolPath,
                std::ostream& out, std::ostream& err) {
    if (!args.empty() && args[0] == "--version") {
        out << "showpack " << SHOWSAVER_VERSION << '\n';
        return ShowpackOk;
    }
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        (args.empty() ? err : out) << usage;
        return args.empty() ? ShowpackBadInput : ShowpackOk;
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    std::optional<Failure> failure;
    if (args[0] == "create")
        failure = create(rest, toolPath);
    else if (args[0] == "list")
        failure = list(rest, out);
    else if (args[0] == "extract")
        failure = extract(rest);
    else if (args[0] == "decode")
        failure = decode(rest);
    else
        failure = Failure{"unknown command '" + args[0] + "'\n" + usage};
    if (!failure)
        return ShowpackOk;
    err << "showpack: " << failure->line << '\n';
    return failure->status;
}

} // namespace showsaver

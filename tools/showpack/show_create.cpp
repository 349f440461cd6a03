// showpack create: reads every input first, prepares each picture and sound in a private folder,
// writes the show beside its target and checks each picture there as the player reads it,
// before the show takes its name.
#include "archive/show_writer.h"
#include "picture/picture.h"
#include "showpack/commands.h"
#include "showpack/decoder_notes.h"
#include "showpack/folder_import.h"
#include "showpack/manifest.h"
#include "showpack/picture_import.h"
#include "showpack/setting_words.h"
#include "showpack/show_listing.h"
#include "showpack/sound_import.h"
#include "toolkit/atomic_file.h"
#include "toolkit/option_table.h"
#include "toolkit/signal_cleanup.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <malloc.h>
#include <map>
#include <sstream>
#include <system_error>

namespace showsaver::pack {

namespace {

namespace fs = std::filesystem;

// Puts a UTF-8 command-line text into a fixed-size field. On failure the field keeps what it held,
// since both checks come before the first write.
std::optional<Failure> setText(TextField& field, const std::string& option,
                               const std::string& utf8) {
    const std::optional<std::string> text = utf8ToLatin1(utf8);
    if (!text)
        return Failure{option +
                       ": text has characters outside the show's single-byte character set"};
    // The length is counted after conversion: an "é" takes two bytes in UTF-8 but one here. The
    // byte held back leaves at least one zero after the longest text.
    if (text->size() > TextFieldSize - 1)
        return Failure{option + ": text longer than 99 bytes"};
    // Clears the whole field because it may already hold a longer text from the manifest: "Sea"
    // copied over "Holiday" would otherwise read "Seaiday".
    field.fill('\0');
    std::copy(text->begin(), text->end(), field.begin());
    return std::nullopt;
}

// Where PICTURE:SOUND splits: the last colon that is not a drive letter's (as in C:\x.png).
std::size_t soundSeparator(const std::string& entry) {
    // Walks the colons from right to left. In C:\a.png:D:\b.wav the last one belongs to D, so the
    // one before it, after ".png", is returned; C:\x.png has only a drive colon and gives npos. A
    // colon at position 0 is not returned, so the picture's part is never empty, and c - 1 cannot
    // wrap around.
    for (std::size_t c = entry.rfind(':'); c != std::string::npos && c > 0;
         c = entry.rfind(':', c - 1)) {
        // A drive colon follows a single letter that starts the entry or comes right after another
        // colon. A picture with a one-letter name looks the same, so "a:b.wav" is not split.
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
    // Without the tool's own path there is no folder to search from, so the show gets the empty
    // program image.
    if (toolPath.empty())
        return "";
    std::error_code ec;
    const fs::path dir = fs::path(toolPath).parent_path();
    for (const fs::path& candidate :
         {dir / "showsaver.scr", dir / ".." / "share" / "showsaver" / "showsaver.scr",
          dir / ".." / ".." / ".." / "windows-release" / "src" / "showsaver.scr",
          dir / "showsaver"}) {
        // The error_code form makes a missing candidate a plain "no" instead of an exception. The
        // ".." steps are tidied only in the returned name:
        // /usr/bin/../share/showsaver/showsaver.scr comes back as
        // /usr/share/showsaver/showsaver.scr.
        if (fs::is_regular_file(candidate, ec))
            return candidate.lexically_normal().string();
    }
    return "";
}

// Whether the file is a program a show can be appended to: a Windows program (an MZ header that
// leads to a PE signature) or a Linux one (ELF). A manifest names its player by path, and any
// readable file would otherwise become the first bytes of the show.
bool isPlayerProgram(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::uint8_t head[64] = {};
    if (!in.read(reinterpret_cast<char*>(head), sizeof head))
        return false;
    if (head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F')
        return true;
    if (head[0] != 'M' || head[1] != 'Z')
        return false;
    const std::uint32_t peAt = std::uint32_t(head[0x3C]) | std::uint32_t(head[0x3D]) << 8 |
                               std::uint32_t(head[0x3E]) << 16 | std::uint32_t(head[0x3F]) << 24;
    char signature[4] = {};
    in.seekg(std::streamoff(peAt));
    return in.read(signature, sizeof signature) && std::memcmp(signature, "PE\0\0", 4) == 0;
}

struct Input {
    std::string picture;
    std::optional<std::string> sound;
    // Found in a folder rather than named: a damaged picture is then skipped, not refused.
    bool fromFolder = false;
};

// A private folder for the prepared entries, removed with them when the command ends.
class ScratchFolder {
  public:
    // Makes the folder beside the output file: for out/show.scr it is out/.showpack-XXXXXX, with
    // the X's replaced. The constructor does not throw when this fails; callers must ask ok()
    // before using file().
    explicit ScratchFolder(const std::string& near) {
        std::string pattern = (fs::path(near).parent_path() / ".showpack-XXXXXX").string();
        if (fs::path(near).parent_path().empty())
            pattern = ".showpack-XXXXXX";
        // mkdtemp writes the real name into the pattern itself, so path_ is taken from it only
        // after success and stays empty otherwise.
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
            removeOnSignal(path_);
        }
    }
    ~ScratchFolder() {
        // The files go first because fs::remove deletes a folder only when it is empty. Each path
        // is taken off the signal list only after its removal, so an interruption in between still
        // finds it listed.
        for (const std::string& file : files_) {
            std::error_code ec;
            fs::remove(file, ec);
            forgetOnSignal(file);
        }
        if (!path_.empty()) {
            std::error_code ec;
            fs::remove(path_, ec);
            forgetOnSignal(path_);
        }
    }
    // A copy would delete the folder and its files while the first object still uses them.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }

    // A new file name in the folder, removed with it.
    std::string file(const std::string& name) {
        // The name is listed before anything creates the file, so a half-written one is covered as
        // well. A name that is never used does no harm: removing a missing file is not an error.
        files_.push_back((fs::path(path_) / name).string());
        removeOnSignal(files_.back());
        return files_.back();
    }

  private:
    std::string path_;
    std::vector<std::string> files_;
};

// An empty file gives an empty text with `ok` true, so callers must look at `ok` and not at the
// text.
std::string readText(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ok = ok && !in.bad();
    return text;
}

// Gives 0 when the size cannot be had, an empty path included. create() counts on this when there
// is no player: the first entry then starts at offset 0.
std::uint64_t fileSize(const std::string& path) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    return ec ? 0 : size;
}

std::string whatWasDone(const PictureReport& r, const PictureOptions& options) {
    std::vector<std::string> parts;
    if (r.format != "jpeg" && r.format != "png")
        parts.push_back("converted from " + r.formatName);
    if (r.rotatedLosslessly)
        parts.push_back("rotated losslessly");
    else if (r.rotated)
        parts.push_back("rotated");
    if (r.colourConverted)
        parts.push_back("colours converted to sRGB");
    if (r.flattened) {
        char matte[8];
        std::snprintf(matte, sizeof matte, "#%02x%02x%02x", options.matte[0], options.matte[1],
                      options.matte[2]);
        parts.push_back(std::string("transparency flattened onto ") +
                        (std::string(matte) == "#000000" ? "black" : matte));
    }
    if (r.shrunk)
        parts.push_back("shrunk from " + std::to_string(r.sourceWidth) + "x" +
                        std::to_string(r.sourceHeight));
    if (r.endMarkerAdded)
        parts.push_back("end marker added");
    if (parts.empty())
        return "stored as it is";
    std::string text;
    for (const std::string& p : parts)
        text += (text.empty() ? "" : ", ") + p;
    return text;
}

struct Request {
    ShowContents show;
    std::string outPath;
    std::optional<std::string> player;
    bool playerFromManifest = false;
    std::vector<Input> inputs;
    std::vector<std::string> folders;
    PictureOptions pictureOptions;
    SoundOptions soundOptions;
    FolderOptions folderOptions;
    bool strict = false;
    std::vector<SkippedFile> skipped;
    std::optional<std::string> soundtrack;
};

// #RRGGBB, RRGGBB or one of a few names.
std::optional<std::array<int, 3>> parseColour(std::string text) {
    static const std::pair<const char*, std::array<int, 3>> names[] = {
        {"black", {0, 0, 0}}, {"white", {255, 255, 255}}, {"grey", {128, 128, 128}},
        {"gray", {128, 128, 128}}};
    for (const auto& [name, rgb] : names)
        if (text == name)
            return rgb;
    if (!text.empty() && text[0] == '#')
        text.erase(0, 1);
    if (text.size() != 6 || !std::all_of(text.begin(), text.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) != 0;
        }))
        return std::nullopt;
    std::array<int, 3> rgb{};
    for (int i = 0; i < 3; ++i)
        rgb[std::size_t(i)] = std::stoi(text.substr(std::size_t(2 * i), 2), nullptr, 16);
    return rgb;
}

std::optional<Failure> loadManifest(const std::string& path, Request& request) {
    bool ok = false;
    const std::string text = readText(path, ok);
    if (!ok)
        return Failure{path + ": cannot read the file"};
    Manifest manifest;
    manifest.trailer = request.show.trailer;
    manifest.settings = request.show.preset;
    std::string error;
    if (!parseManifest(text, manifest, error))
        return Failure{path + ": " + error};
    request.show.trailer = manifest.trailer;
    request.show.preset = manifest.settings;
    const fs::path base = fs::path(path).parent_path();
    const auto resolve = [&](const std::string& file) { return (base / file).string(); };
    if (manifest.player) {
        request.player = manifest.player->empty() ? "" : resolve(*manifest.player);
        request.playerFromManifest = true;
    }
    for (const ManifestPicture& p : manifest.pictures)
        request.inputs.push_back(
            {resolve(p.file), p.sound ? std::optional(resolve(*p.sound)) : std::nullopt});
    return std::nullopt;
}

// --set FIELD=VALUE.
toolkit::OptionProblem setSetting(ShowSettings& preset, const std::string& v) {
    const std::size_t eq = v.find('=');
    const std::string name = v.substr(0, eq);
    const std::optional<std::size_t> index = settingIndex(name);
    if (!index)
        return "--set " + v + ": unknown setting name '" + name + "'";
    if (eq == std::string::npos)
        return "--set " + v + ": expected FIELD=VALUE";
    std::string problem;
    const std::optional<std::int32_t> number =
        settingValue(*index, std::string_view(v).substr(eq + 1), problem);
    if (!number)
        return "--set " + v + ": " + problem;
    preset.field(*index) = *number;
    return std::nullopt;
}

// A folder, a PICTURE or a PICTURE:SOUND named on the command line.
void addInput(const std::string& a, Request& request) {
    std::error_code ec;
    if (fs::is_directory(a, ec)) {
        request.folders.push_back(a);
        request.inputs.push_back({a, std::nullopt, true}); // read once every option is known
        return;
    }
    // A path that exists as a whole is taken as a picture.
    Input input{a, std::nullopt};
    if (const std::size_t colon = soundSeparator(a);
        colon != std::string::npos && !fs::exists(a, ec)) {
        input.picture = a.substr(0, colon);
        input.sound = a.substr(colon + 1);
    }
    request.inputs.push_back(std::move(input));
}

// Every option of create and what it sets; each value is checked as it comes.
toolkit::OptionTable optionTable(Request& request, Console& console) {
    using toolkit::OptionProblem;
    ShowContents& show = request.show;
    const auto text = [](TextField& field, const char* option) {
        return [&field, option](const std::string& v) -> OptionProblem {
            if (auto failure = setText(field, option, v))
                return failure->line;
            return std::nullopt;
        };
    };
    const auto flag = [](auto& field, auto value) {
        return [&field, value](const std::string&) -> OptionProblem {
            field = value;
            return std::nullopt;
        };
    };
    toolkit::OptionTable table;
    table.options = {
        {"-o", true,
         [&request](const std::string& v) -> OptionProblem {
             request.outPath = v;
             return std::nullopt;
         }},
        {"--player", true,
         [&request](const std::string& v) -> OptionProblem {
             request.player = v;
             request.playerFromManifest = false;
             return std::nullopt;
         }},
        // Read before every other option.
        {"--manifest", true, [](const std::string&) -> OptionProblem { return std::nullopt; }},
        {"--name", true, text(show.trailer.showName, "--name")},
        {"--title", true, text(show.trailer.title, "--title")},
        {"--about1", true, text(show.trailer.aboutLine1, "--about1")},
        {"--about2", true, text(show.trailer.aboutLine2, "--about2")},
        {"--about3", true, text(show.trailer.aboutLine3, "--about3")},
        {"--set", true, [&show](const std::string& v) { return setSetting(show.preset, v); }},
        {"--max-size", true,
         [&request](const std::string& v) -> OptionProblem {
             const auto size = v == "none" ? std::optional(std::pair{0, 0}) : parseSize(v);
             if (!size || (v != "none" && (size->first < 1 || size->second < 1)))
                 return "--max-size " + v + ": expected WxH, two whole numbers above 0, or none";
             request.pictureOptions.maxWidth = size->first;
             request.pictureOptions.maxHeight = size->second;
             return std::nullopt;
         }},
        {"--quality", true,
         [&request](const std::string& v) -> OptionProblem {
             const auto q = parseInt32(v);
             if (!q || *q < 1 || *q > 100)
                 return "--quality " + v + ": expected a whole number from 1 to 100";
             request.pictureOptions.quality = *q;
             return std::nullopt;
         }},
        {"--sound-rate", true,
         [&request](const std::string& v) -> OptionProblem {
             const auto rate = parseInt32(v);
             if (!rate || *rate < MinSoundRate || *rate > MaxSoundRate)
                 return "--sound-rate " + v + ": expected a rate from " +
                        std::to_string(MinSoundRate) + " to " + std::to_string(MaxSoundRate);
             request.soundOptions.maxRate = *rate;
             return std::nullopt;
         }},
        {"--matte", true,
         [&request](const std::string& v) -> OptionProblem {
             const auto rgb = parseColour(v);
             if (!rgb)
                 return "--matte " + v + ": expected a colour as #RRGGBB or black, white, grey";
             for (int c = 0; c < 3; ++c)
                 request.pictureOptions.matte[c] = (*rgb)[std::size_t(c)];
             return std::nullopt;
         }},
        {"--preset", false, flag(show.trailer.presetFlag, 1u)},
        {"--no-sound", false, flag(show.trailer.noSoundFlag, 1u)},
        {"--single-sound", false, flag(show.trailer.singleSoundFlag, 1u)},
        {"--wait-for-sound", false, flag(show.trailer.waitForSoundFlag, 1u)},
        {"--no-enlarge", false,
         [&show](const std::string&) -> OptionProblem {
             show.trailer.pictureFlags |= 1;
             return std::nullopt;
         }},
        {"--quiet", false,
         [&console](const std::string&) -> OptionProblem {
             console.setQuiet();
             return std::nullopt;
         }},
        {"--verbose", false,
         [&console](const std::string&) -> OptionProblem {
             console.setVerbose();
             return std::nullopt;
         }},
        {"--strict", false, flag(request.strict, true)},
        {"--no-recurse", false, flag(request.folderOptions.recurse, false)},
        {"--keep-damaged", false, flag(request.pictureOptions.keepDamaged, true)},
    };
    table.operand = [&request](const std::string& a) -> OptionProblem {
        addInput(a, request);
        return std::nullopt;
    };
    return table;
}

std::optional<Failure> parseRequest(const std::vector<std::string>& args, Request& request,
                                    Console& console) {
    request.show.preset = newShowSettings();
    // The manifest first, so that options given beside it take precedence.
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--manifest")
            if (auto failure = loadManifest(args[i + 1], request))
                return failure;
    if (auto problem = toolkit::parseOptions(args, optionTable(request, console)))
        return Failure{*problem};
    if (request.outPath.empty())
        return Failure{"create: no output file given (-o OUT)"};
    return std::nullopt;
}

// Reads the folders named, once every option is known (--no-recurse may come after them): their
// pictures stand where the folder was named, their skipped files are said. Then the request
// must name a picture, and no more than a show holds.
std::optional<Failure> readFolders(Request& request, Console& console) {
    std::vector<Input> inputs;
    for (Input& input : request.inputs) {
        if (!input.fromFolder) {
            inputs.push_back(std::move(input));
            continue;
        }
        std::string error;
        const std::optional<FolderContents> folder =
            scanFolder(input.picture, request.folderOptions, error);
        if (!folder)
            return Failure{error};
        for (const FolderPicture& p : folder->pictures)
            inputs.push_back({p.path, p.sound, true});
        request.skipped.insert(request.skipped.end(), folder->skipped.begin(),
                               folder->skipped.end());
        if (folder->soundtrack) {
            if (!request.soundtrack)
                request.soundtrack = folder->soundtrack;
            else
                request.skipped.push_back(
                    {*folder->soundtrack, "a second soundtrack; a show plays one"});
        }
    }
    request.inputs = std::move(inputs);
    if (request.strict && !request.skipped.empty())
        return Failure{request.skipped.front().path + ": " + request.skipped.front().reason +
                       " (--strict makes every skipped file an error)"};
    for (const SkippedFile& skip : request.skipped)
        console.warn(skip.path + ": skipped: " + skip.reason);
    if (request.inputs.empty())
        return Failure{request.folders.empty()
                           ? "create: no picture given"
                           : request.folders.front() + ": no picture found" +
                                 (request.folderOptions.recurse ? "" : " (--no-recurse)")};
    if (request.inputs.size() > std::size_t(MaxPictures))
        return Failure{"create: " + std::to_string(request.inputs.size()) +
                       " pictures given; a show holds at most 1000"};
    return std::nullopt;
}

// Every input is looked at before anything is prepared or written.
std::optional<Failure> checkInputs(const Request& request, Console& console) {
    std::size_t done = 0;
    std::uint64_t bytes = 0;
    const auto check = [&](const std::string& path, bool picture) -> std::optional<Failure> {
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(path, ec)))
            return Failure{path + ": cannot read the file"};
        const MediaClass c = classifyFile(path);
        if (c.kind == MediaKind::Skipped)
            return Failure{path + ": " + c.reason};
        if (picture && c.kind == MediaKind::Sound)
            return Failure{path + ": a sound is not a picture"};
        if (!picture && c.kind == MediaKind::Picture)
            return Failure{path + ": not a sound any decoder reads"};
        bytes += fileSize(path);
        return std::nullopt;
    };
    for (const Input& input : request.inputs) {
        // A folder's files have been looked at already.
        if (!input.fromFolder) {
            if (auto failure = check(input.picture, true))
                return failure;
            if (input.sound)
                if (auto failure = check(*input.sound, false))
                    return failure;
        } else {
            bytes += fileSize(input.picture) + (input.sound ? fileSize(*input.sound) : 0);
        }
        console.progress("reading", ++done, request.inputs.size(), bytes);
    }
    console.endPhase();
    return std::nullopt;
}

// Decodes every picture from its entry in the written file, as the player will.
std::string checkAsThePlayerReads(const std::string& file, const std::vector<Input>& inputs) {
    ShowArchive archive;
    archive.open(file);
    archive.readTables();
    // One picture is stored for each input, so the counts must agree. The cast cannot overflow
    // because parseRequest has limited the number of inputs.
    if (archive.pictureCount() != static_cast<std::int32_t>(inputs.size()))
        return file + ": the written show does not read back";
    for (std::int32_t i = 0; i < archive.pictureCount(); ++i) {
        Picture picture;
        // Seeking comes right before loading: it puts the archive's stream at the entry and tells
        // which decoder load() needs.
        const PictureKind kind = archive.seekPicture(i);
        picture.load(kind, archive.stream());
        if (picture.failed || !picture.pixels)
            return inputs[std::size_t(i)].picture + ": the player cannot decode the stored picture";
    }
    return "";
}

// The show's player: the one asked for, else the default beside the tool; a manifest's must be
// a player program.
std::optional<Failure> choosePlayer(const Request& request, const std::string& toolPath,
                                    ShowContents& show) {
    show.playerPath = request.player ? *request.player : defaultPlayer(toolPath);
    if (show.playerPath.empty())
        return std::nullopt;
    std::error_code ec;
    if (!fs::is_regular_file(show.playerPath, ec))
        return Failure{show.playerPath + ": cannot read the player"};
    if (request.playerFromManifest && !isPlayerProgram(show.playerPath))
        return Failure{show.playerPath +
                       ": the manifest's player is not a player program (neither a Windows "
                       "nor a Linux program)"};
    return std::nullopt;
}

// Where the prepared entries go in the file, in file order, so that a show too large for the
// format's 28-bit offsets is refused before it is written.
class Offsets {
  public:
    explicit Offsets(std::uint64_t playerSize) : next_(playerSize) {}

    std::optional<Failure> place(const std::string& source, std::uint64_t size) {
        if (next_ > OffsetMask)
            return Failure{source + ": the show passes " + byteText(OffsetMask + 1ull) +
                           ", the most its offsets reach (try --max-size or --sound-rate)"};
        next_ += size;
        return std::nullopt;
    }

  private:
    std::uint64_t next_;
};

// What was done to the inputs, for the closing summary.
struct Tally {
    std::size_t rotated = 0, converted = 0, shrunk = 0, flattened = 0;
    std::size_t sounds = 0, soundsConverted = 0, skipped = 0;
    std::uint64_t sourceBytes = 0, storedBytes = 0;
    bool soundtrack = false; // the folder's soundtrack plays through the whole show
};

void sayDecoderWarnings(const std::string& file, Console& console) {
    for (const std::string& w : takeDecoderWarnings())
        console.warn(file + ": " + w);
}

// Prepares every picture in the show's order into `show`; the inputs whose pictures are in it
// come back in `used` (a damaged picture found in a folder is skipped).
std::optional<Failure> preparePictures(const Request& request, ScratchFolder& scratch,
                                       Offsets& offsets, Console& console, ShowContents& show,
                                       std::vector<Input>& used, Tally& tally) {
    std::size_t done = 0;
    for (std::size_t i = 0; i < request.inputs.size(); ++i) {
        const Input& input = request.inputs[i];
        std::string error;
        bool damaged = false;
        std::optional<PreparedPicture> prepared =
            preparePicture(input.picture, request.pictureOptions, error, damaged);
        sayDecoderWarnings(input.picture, console);
        if (!prepared && damaged && input.fromFolder) {
            console.warn(input.picture + ": skipped: " + error);
            ++tally.skipped;
            if (request.strict)
                return Failure{input.picture + ": " + error};
            continue;
        }
        if (!prepared)
            return Failure{input.picture + ": " + error};
        const PictureReport& r = prepared->report;
        if (!r.damage.empty())
            console.warn(input.picture + ": damaged, kept as far as it decodes: " + r.damage);
        ShowPicture picture{input.picture, prepared->kind, std::nullopt};
        const bool asItIs = !r.encoded && !r.rotatedLosslessly && !r.endMarkerAdded;
        if (!asItIs) {
            picture.path = scratch.file("picture-" + std::to_string(i));
            if (std::string e = writeAtomically(picture.path, prepared->bytes); !e.empty())
                return Failure{e};
        }
        if (auto failure = offsets.place(input.picture, prepared->bytes.size()))
            return failure;
        tally.rotated += r.rotated;
        tally.converted += r.encoded;
        tally.shrunk += r.shrunk;
        tally.flattened += r.flattened;
        tally.sourceBytes += r.sourceBytes;
        tally.storedBytes += prepared->bytes.size();
        console.detail(input.picture + ": " + std::to_string(r.width) + "x" +
                       std::to_string(r.height) + " " +
                       (prepared->kind == PictureKind::Png ? "png" : "jpeg") + ", " +
                       whatWasDone(r, request.pictureOptions));
        show.pictures.push_back(std::move(picture));
        used.push_back(input);
        // What libvips' worker threads freed stays with their malloc arenas; give it back, so that
        // memory stays near one picture's however many there are.
        malloc_trim(0);
        console.progress("converting", ++done, request.inputs.size(), tally.storedBytes);
    }
    if (used.empty())
        return Failure{request.inputs.front().picture +
                       ": no picture left to show (every one was damaged)"};
    return std::nullopt;
}

// A folder's lone soundtrack plays through the whole show, as its one sound, when no picture has
// a sound of its own.
void placeSoundtrack(const Request& request, Console& console, ShowContents& show,
                     std::vector<Input>& used, Tally& tally) {
    if (!request.soundtrack)
        return;
    tally.soundtrack = std::none_of(used.begin(), used.end(),
                                    [](const Input& in) { return in.sound.has_value(); });
    if (tally.soundtrack) {
        used.front().sound = request.soundtrack;
        show.trailer.singleSoundFlag = 1;
    } else {
        console.warn(*request.soundtrack + ": skipped: a sound that matches no picture's name");
        ++tally.skipped;
    }
}

// Prepares the pictures' sounds, which follow the pictures in the file; a sound used by several
// pictures is prepared and stored once.
std::optional<Failure> prepareSounds(const Request& request, const std::vector<Input>& used,
                                     ScratchFolder& scratch, Offsets& offsets, Console& console,
                                     ShowContents& show, Tally& tally) {
    std::map<std::string, ShowSound> preparedSounds;
    for (std::size_t i = 0; i < used.size(); ++i) {
        const std::optional<std::string>& source = used[i].sound;
        if (!source)
            continue;
        if (auto found = preparedSounds.find(*source); found != preparedSounds.end()) {
            show.pictures[i].sound = found->second;
            continue;
        }
        std::string error;
        const std::optional<PreparedSound> prepared =
            prepareSound(*source, scratch.file("sound-" + std::to_string(i) + ".wav"),
                         request.soundOptions, error);
        sayDecoderWarnings(*source, console);
        if (!prepared)
            return Failure{*source + ": " + error};
        const SoundReport& r = prepared->report;
        if (auto failure = offsets.place(*source, 4 + fileSize(prepared->path)))
            return failure;
        ++tally.sounds;
        tally.soundsConverted += r.converted;
        console.detail(*source + ": " +
                       (r.converted
                            ? "converted from " + r.format + " (" + std::to_string(r.sourceRate) +
                                  " Hz, " + std::to_string(r.sourceChannels) +
                                  (r.sourceChannels == 1 ? " channel) to " : " channels) to ") +
                                  std::to_string(r.rate) + " Hz " + std::to_string(r.channels) +
                                  "-channel 16-bit WAV"
                            : "stored as it is"));
        show.pictures[i].sound = ShowSound{prepared->path, prepared->midi};
        preparedSounds.emplace(*source, *show.pictures[i].sound);
    }
    return std::nullopt;
}

// Writes the show beside its target and checks it as the player reads it before it takes the
// name; a show is a program, kept runnable where the player was.
std::optional<Failure> writeShowFile(const Request& request, const ShowContents& show,
                                     const std::vector<Input>& used, Console& console) {
    const std::string error = writeAtomically(
        request.outPath,
        [&](std::FILE* out) -> std::string {
            console.progress("writing", 0, 1, 0);
            const std::optional<ShowWriteError> e = writeShow(show, out);
            if (!e)
                return "";
            return (e->file.empty() ? request.outPath : e->file) + ": " + e->problem;
        },
        [&](const std::string& written) {
            console.progress("writing", 1, 1, fileSize(written));
            return checkAsThePlayerReads(written, used);
        });
    console.endPhase();
    if (!error.empty())
        return Failure{error};
    std::error_code ec;
    if (!show.playerPath.empty())
        fs::permissions(request.outPath, fs::status(show.playerPath, ec).permissions(),
                        fs::perm_options::replace, ec);
    return std::nullopt;
}

std::string summaryLine(const Request& request, const ShowContents& show, const Tally& tally) {
    std::ostringstream summary;
    const auto count = [](std::size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    summary << request.outPath << ": " << count(show.pictures.size(), "picture", "pictures");
    if (tally.converted || tally.rotated || tally.shrunk)
        summary << " (" << tally.converted << " converted, " << tally.rotated << " rotated, "
                << tally.shrunk << " shrunk"
                << (tally.flattened
                        ? ", " + std::to_string(tally.flattened) + " transparency flattened"
                        : "")
                << ")";
    summary << ", " << count(tally.sounds, "sound", "sounds");
    if (tally.soundsConverted)
        summary << " (" << tally.soundsConverted << " converted)";
    if (tally.soundtrack)
        summary << ", " << *request.soundtrack << " as the soundtrack of the whole show";
    if (tally.skipped)
        summary << ", " << tally.skipped << " skipped";
    summary << ", " << byteText(fileSize(request.outPath));
    if (tally.sourceBytes > tally.storedBytes)
        summary << "; pictures " << byteText(tally.sourceBytes) << " -> "
                << byteText(tally.storedBytes) << ", "
                << byteText(tally.sourceBytes - tally.storedBytes) << " saved";
    return summary.str();
}

} // namespace

std::optional<Failure> create(const std::vector<std::string>& args, const std::string& toolPath,
                              Console& console) {
    startImaging("showpack");
    Request request;
    if (auto failure = parseRequest(args, request, console))
        return failure;
    if (auto failure = readFolders(request, console))
        return failure;
    ShowContents& show = request.show;
    if (auto failure = choosePlayer(request, toolPath, show))
        return failure;
    if (auto failure = checkInputs(request, console))
        return failure;

    ScratchFolder scratch(request.outPath);
    if (!scratch.ok())
        return Failure{request.outPath + ": cannot make a working folder beside it"};
    Offsets offsets(fileSize(show.playerPath));
    Tally tally;
    tally.skipped = request.skipped.size();
    std::vector<Input> used; // the inputs whose pictures are in the show, in its order
    if (auto failure = preparePictures(request, scratch, offsets, console, show, used, tally))
        return failure;
    placeSoundtrack(request, console, show, used, tally);
    if (auto failure = prepareSounds(request, used, scratch, offsets, console, show, tally))
        return failure;
    if (auto failure = offsets.place(request.outPath, 0))
        return failure;
    console.endPhase();

    if (auto failure = writeShowFile(request, show, used, console))
        return failure;
    console.summary(summaryLine(request, show, tally));
    return std::nullopt;
}

} // namespace showsaver::pack

/*
 * Turns one command line into one showpack command and its outcome into an exit status.
 * runShowpack picks the command by its first argument; list and decode are carried out here,
 * create and extract are handed to the pack namespace. A command returns an empty optional when it
 * succeeds or a Failure with a line and a status, and runShowpack alone prints that line, after
 * ending the progress line that Console may have left open. The parsing helpers and openShow come
 * first because the commands build on them: a show is opened and checked by openShow before its
 * pictures or tables are asked for.
 */
#include "showpack/showpack.h"

#include "archive/show_archive.h"
#include "picture/picture.h"
#include "showpack/commands.h"
#include "showpack/setting_words.h"
#include "showpack/show_listing.h"
#include "showsaver_version.h"
#include "toolkit/atomic_file.h"
#include "toolkit/jpeg_write.h"
#include "toolkit/option_table.h"
#include "toolkit/png_write.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <ostream>
#include <system_error>

namespace showsaver {

namespace pack {

// Redraws one line in place: the carriage return goes back to its start and the escape sequence
// erases what a longer earlier text left behind. Without a terminal nothing is drawn, so a log or
// pipe never receives these control characters.
void Console::progress(const char* phase, std::size_t done, std::size_t total,
                       std::uint64_t bytes) {
    if (!terminal_ || quiet_)
        return;
    err_ << '\r' << phase << ": " << done << " of " << total << ", " << byteText(bytes) << "\x1b[K"
         << std::flush;
    // Set only once a line has really been drawn, so endPhase adds no stray newline after a quiet
    // or redirected run.
    inPhase_ = true;
}

// Moves off the progress line, which has no newline of its own. Calling it again, or with no phase
// begun, does nothing, so runShowpack can call it after any command.
void Console::endPhase() {
    if (inPhase_)
        err_ << '\n' << std::flush;
    inPhase_ = false;
}

void Console::detail(const std::string& line) {
    if (!verbose_ || quiet_)
        return;
    // The unfinished progress line is wiped so that this text doesn't run into it. inPhase_ stays
    // true, since the phase goes on and the next progress call draws the line afresh below.
    if (inPhase_)
        err_ << "\r\x1b[K";
    err_ << line << '\n';
}

// Unlike detail, a warning needs no verbose setting; only quiet silences it.
void Console::warn(const std::string& line) {
    if (quiet_)
        return;
    if (inPhase_)
        err_ << "\r\x1b[K";
    err_ << line << '\n';
}

// Goes to the output stream, not the error stream that carries progress. A run that is neither
// verbose nor on a terminal stays silent, as a script would want.
void Console::summary(const std::string& line) {
    if ((terminal_ || verbose_) && !quiet_)
        out_ << line << '\n';
}

// Units change at 1024 and 1024 * 1024, with one decimal above plain bytes: 1023 gives "1023
// bytes" and 1536 gives "1.5 KiB". MiB is the largest unit, so 2 GiB reads "2048.0 MiB".
std::string byteText(std::uint64_t bytes) {
    char text[32];
    if (bytes < 1024)
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    else if (bytes < 1024 * 1024)
        std::snprintf(text, sizeof text, "%.1f KiB", double(bytes) / 1024);
    else
        std::snprintf(text, sizeof text, "%.1f MiB", double(bytes) / (1024 * 1024));
    return text;
}

// Accepts a decimal number only when it takes up the whole text. from_chars skips no spaces and
// takes no plus sign, and a value beyond 32 bits comes back as an error, so "12x", " 12", "+12"
// and "3000000000" all give nullopt, while "-5" is accepted and left to the caller to judge.
std::optional<std::int32_t> parseInt32(std::string_view text) {
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty())
        return std::nullopt;
    return value;
}

// Splits at the first 'x': "640x480" gives 640 and 480. In "640x480x2" the second part is "480x2",
// which parseInt32 refuses, and "x480" fails on its empty first part. Zero is allowed on either
// side.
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

// On success the caller's archive is left open on a file that holds a show, but its tables are not
// read yet; decode calls readTables itself. The checks run from cheapest to dearest, and the size
// is tested before open because the reader could not tell afterwards.
std::optional<Failure> openShow(const std::string& path, ShowArchive& archive) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return Failure{path + ": cannot read the file"};
    // The reader's sizes are 32-bit, as the format's are: a larger file would be read as if it
    // were its size modulo 4 GiB.
    if (const std::uintmax_t size = std::filesystem::file_size(path, ec);
        !ec && size > 0xFFFFFFFFull)
        return Failure{path + ": " + std::to_string(size) +
                       " bytes, more than a show can be (at most 4 GiB)"};
    archive.open(path);
    if (archive.stream() == nullptr)
        return Failure{path + ": cannot read the file"};
    if (!archive.holdsShow())
        return Failure{path + ": holds no show"};
    return std::nullopt;
}

} // namespace pack

namespace {

namespace fs = std::filesystem;
using pack::Failure;
using pack::openShow;
using pack::parseInt32;
using pack::parseSize;

const char* const usage =
    "usage: showpack create -o OUT [--player FILE] [--manifest FILE.json] [--name TEXT]\n"
    "                       [--title TEXT] [--about1 TEXT] [--about2 TEXT] [--about3 TEXT]\n"
    "                       [--preset] [--no-sound] [--single-sound] [--wait-for-sound]\n"
    "                       [--no-enlarge] [--set FIELD=VALUE]... [--max-size WxH|none]\n"
    "                       [--quality N] [--sound-rate HZ] [--matte COLOUR]\n"
    "                       [--no-recurse] [--strict] [--keep-damaged] [--quiet] [--verbose]\n"
    "                       [PICTURE[:SOUND] | FOLDER]...\n"
    "       showpack list FILE [--json]\n"
    "       showpack extract FILE DIR [--force]\n"
    "       showpack decode FILE INDEX -o OUT.png [--fit WxH]\n"
    "       showpack --version\n";

// Takes exactly one show. An empty path stands for none given yet, which is how a second operand
// is noticed and refused.
std::optional<Failure> list(const std::vector<std::string>& args, std::ostream& out) {
    std::string path;
    ListingFormat format = ListingFormat::Text;
    const auto unexpected = [](const std::string& a) {
        return std::string("list: unexpected argument '") + a + "'";
    };
    toolkit::OptionTable table;
    table.options = {{"--json", false, [&format](const std::string&) -> toolkit::OptionProblem {
                          format = ListingFormat::Json;
                          return std::nullopt;
                      }}};
    table.operand = [&](const std::string& a) -> toolkit::OptionProblem {
        if (!path.empty())
            return unexpected(a);
        path = a;
        return std::nullopt;
    };
    // Unknown options get the same words as a surplus operand, so both kinds of stray argument
    // read alike.
    table.unknown = unexpected;
    if (auto problem = toolkit::parseOptions(args, table))
        return Failure{*problem};
    if (path.empty())
        return Failure{"list: no show given"};
    ShowArchive archive;
    if (auto failure = openShow(path, archive))
        return failure;
    printListing(archive, out, format);
    return std::nullopt;
}

std::string sizeText(const std::pair<std::int32_t, std::int32_t>& size) {
    return std::to_string(size.first) + "x" + std::to_string(size.second);
}

struct DecodeRequest {
    std::string show;
    std::string index; // as given, for the lines that name it
    std::string outPath;
    // Empty means full size; a pair of zeros is a request to fit, not the absence of one.
    std::optional<std::pair<std::int32_t, std::int32_t>> fit;
};

std::optional<Failure> parseDecodeRequest(const std::vector<std::string>& args, DecodeRequest& r) {
    std::vector<std::string> positional;
    // Shared by two places, so that --fit without a value and --fit with a bad one are answered in
    // the same words.
    const std::string badFit = "--fit: expected WxH, two non-negative whole numbers";
    toolkit::OptionTable table;
    table.options = {
        {"-o", true,
         [&r](const std::string& v) -> toolkit::OptionProblem {
             r.outPath = v;
             return std::nullopt;
         },
         // -o is only known with its value.
         "-o: unknown option"},
        {"--fit", true,
         [&](const std::string& v) -> toolkit::OptionProblem {
             // The assignment inside the test stores the parsed size and checks it at once; a bad
             // value leaves fit empty.
             if (!(r.fit = parseSize(v)))
                 return badFit;
             return std::nullopt;
         },
         badFit},
    };
    table.operand = [&positional](const std::string& a) -> toolkit::OptionProblem {
        positional.push_back(a);
        return std::nullopt;
    };
    if (auto problem = toolkit::parseOptions(args, table))
        return Failure{*problem};
    if (positional.size() != 2 || r.outPath.empty())
        return Failure{"decode: expected FILE INDEX -o OUT.png [--fit WxH]"};
    r.show = positional[0];
    r.index = positional[1];
    return std::nullopt;
}

// Decodes picture `index` as the player does, fitted as it fits pictures when asked.
std::optional<Failure> decodePicture(ShowArchive& archive, std::int32_t index,
                                     const DecodeRequest& r, Picture& picture) {
    // The index is quoted as it was typed, so the message matches what the user sees on the
    // command line.
    const std::string what = r.show + ": picture " + r.index;
    // Fitting, the decode may already do Fit's halvings and more; without --fit the picture
    // comes out at its full size.
    std::optional<FitTarget> target;
    if (r.fit)
        target = FitTarget{r.fit->first, r.fit->second};
    // The seek comes first because load reads from wherever the archive's stream stands, and the
    // kind it returns tells load which decoder to use.
    const PictureKind kind = archive.seekPicture(index);
    picture.load(kind, archive.stream(), target);
    if (picture.failed || !picture.pixels)
        return Failure{what + " does not decode", ShowpackDecodeFailed};
    if (!r.fit)
        return std::nullopt;
    // As the player fits pictures, whatever the picture's size.
    picture.resample(r.fit->first, r.fit->second);
    if (picture.failed)
        return Failure{what + " cannot be fitted into " + sizeText(*r.fit), ShowpackDecodeFailed};
    // parseSize lets zero sides through and a fit can leave nothing of a picture, so an empty
    // result is caught here, before an encoder is given it.
    if (picture.width < 1 || picture.height < 1)
        return Failure{what + " fitted into " + sizeText(*r.fit) + " is " +
                           sizeText({picture.width, picture.height}) + ", with no pixels to write",
                       ShowpackDecodeFailed};
    return std::nullopt;
}

std::optional<Failure> writePicture(const Picture& picture, bool asJpeg,
                                    const std::string& outPath) {
    // Both formats start from the same PNG rows, so a JPEG and a PNG of one picture are encoded
    // from the same samples.
    const PngImage rows = pngFromPicture(picture);
    std::vector<std::uint8_t> encoded;
    if (asJpeg) {
        JpegImage jpeg;
        jpeg.width = rows.width;
        jpeg.height = rows.height;
        // Colour type 0 is greyscale in PNG; the other rows are handed over as YCbCr.
        jpeg.layout = rows.colorType == 0 ? JpegImage::Layout::Grey : JpegImage::Layout::YCbCr;
        jpeg.data = rows.data;
        encoded = encodeJpeg(jpeg);
    } else {
        encoded = encodePng(rows);
    }
    // An encoder reports failure by returning no bytes. That counts as a decoding failure, while a
    // failed write keeps Failure's default status.
    if (encoded.empty())
        return Failure{outPath + ": cannot encode the picture", ShowpackDecodeFailed};
    if (std::string e = writeAtomically(outPath, encoded); !e.empty())
        return Failure{e};
    return std::nullopt;
}

// Everything that can be refused cheaply, the arguments, the show, the output name and the index,
// is refused before a picture is decoded or a file written.
std::optional<Failure> decode(const std::vector<std::string>& args) {
    DecodeRequest request;
    if (auto failure = parseDecodeRequest(args, request))
        return failure;
    ShowArchive archive;
    if (auto failure = openShow(request.show, archive))
        return failure;
    // The name says the format, as every program that opens the file will take it.
    std::string extension = fs::path(request.outPath).extension().string();
    // Lower-cased so that ".JPG" counts as ".jpg". The cast to unsigned char is needed because
    // tolower is undefined for negative values, which a plain char may hold.
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const bool asJpeg = extension == ".jpg" || extension == ".jpeg";
    if (!asJpeg && extension != ".png")
        return Failure{request.outPath + ": expected a name ending in .png, .jpg or .jpeg"};
    const std::optional<std::int32_t> index = parseInt32(request.index);
    // Indexes start at 0: a show of 10 pictures accepts 0 to 9. A text that is no number gets the
    // same message.
    if (!index || *index < 0 || *index >= archive.pictureCount())
        return Failure{request.show + ": no picture " + request.index + " (the show has " +
                       std::to_string(archive.pictureCount()) + ")"};
    archive.readTables();
    try {
        Picture picture;
        if (auto failure = decodePicture(archive, *index, request, picture))
            return failure;
        return writePicture(picture, asJpeg, request.outPath);
    } catch (const std::bad_alloc&) {
        // Caught here rather than left to runShowpack, whose handler could name only the command;
        // this one names the picture and gives the decoding status.
        return Failure{request.show + ": picture " + request.index +
                           ": not enough memory for the decoded picture",
                       ShowpackDecodeFailed};
    }
}

} // namespace

// No arguments is an error, with the usage on the error stream; asking for help is not, and its
// text goes to the output stream.
int runShowpack(const std::vector<std::string>& args, const std::string& toolPath,
                std::ostream& out, std::ostream& err, bool terminal) {
    if (args.empty()) {
        err << usage;
        return ShowpackBadInput;
    }
    if (args[0] == "--help" || args[0] == "-h") {
        out << usage << "\nSettings (--set FIELD=VALUE, or \"settings\" in a manifest): a word or "
                        "its number\n"
            << pack::settingsTable();
        return ShowpackOk;
    }
    if (args[0] == "--version") {
        out << "showpack " << SHOWSAVER_VERSION << '\n';
        return ShowpackOk;
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    pack::Console console(out, err, terminal);
    std::optional<Failure> failure;
    // Commands report what they expect to go wrong as a Failure; the handlers turn what is thrown
    // past them into one too, so both kinds end in the same line and status. bad_alloc has to be
    // caught before std::exception, its base class.
    try {
        if (args[0] == "create")
            failure = pack::create(rest, toolPath, console);
        else if (args[0] == "list")
            failure = list(rest, out);
        else if (args[0] == "extract")
            failure = pack::extract(rest);
        else if (args[0] == "decode")
            failure = decode(rest);
        else
            failure = Failure{"unknown command '" + args[0] + "'\n" + usage};
    } catch (const std::bad_alloc&) {
        failure = Failure{args[0] + ": not enough memory"};
    } catch (const std::exception& e) {
        failure = Failure{args[0] + ": " + e.what()};
    }
    // Comes before the error line, which would otherwise be appended to an unfinished progress
    // line.
    console.endPhase();
    if (!failure)
        return ShowpackOk;
    err << "showpack: " << failure->line << '\n';
    return failure->status;
}

} // namespace showsaver

#include "showpack/picture_import.h"

#include "showpack/decoder_notes.h"
#include "showpack/folder_import.h"
#include "toolkit/jpeg_turn.h"

#include <vips/vips8>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace showsaver::pack {

using vips::VError;
using vips::VImage;
using vips::VOption;

namespace {

constexpr const char* IccField = "icc-profile-data";
constexpr const char* OrientationField = "orientation";
constexpr const char* CaptureTimeField = "exif-ifd2-DateTimeOriginal";

// The whole file in one read of its size; "" or the problem.
std::string readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr)
        return "cannot read the file";
    const std::unique_ptr<std::FILE, decltype(&std::fclose)> owned(in, std::fclose);
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec)
        return "cannot read the file";
    if (size > MaxInputBytes)
        return "larger than a show holds (256 MiB)";
    bytes.resize(std::size_t(size));
    if (std::fread(bytes.data(), 1, bytes.size(), in) != bytes.size() || std::ferror(in))
        return "cannot read the file";
    return "";
}

// Readers of other things than pictures (documents, tables of numbers, raw data): a file only
// they take is not a picture for a show.
bool pictureLoader(const char* loader) {
    if (loader == nullptr)
        return false;
    // Class names: "VipsForeignLoadJpegFile", "VipsForeignLoadPdfBuffer", ...
    std::string name = loader;
    for (char& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const std::string prefix = "vipsforeignload";
    if (name.rfind(prefix, 0) == 0)
        name.erase(0, prefix.size());
    for (const char* other : {"pdf", "matrix", "csv", "mat", "fits", "analyze", "openslide", "raw",
                              "vips"})
        if (name.rfind(other, 0) == 0)
            return false;
    return true;
}

std::string firstLine(std::string message) {
    if (const std::size_t nl = message.find('\n'); nl != std::string::npos)
        message.resize(nl);
    while (!message.empty() && (message.back() == ' ' || message.back() == '\n'))
        message.pop_back();
    return message;
}

// The name people know a picture's format by, from its reader and its first bytes.
std::string formatNameOf(const std::string& loader, const std::vector<std::uint8_t>& bytes) {
    if (loader == "magick") {
        if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M')
            return "BMP";
        return "a format ImageMagick reads";
    }
    std::string name = loader == "jp2k" ? "JPEG 2000" : loader == "jxl" ? "JPEG XL" : loader;
    for (char& c : name)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// Whether any pixel is less than opaque.
bool hasTransparentPixels(const VImage& image) {
    if (!image.has_alpha())
        return false;
    const double opaque = image.format() == VIPS_FORMAT_USHORT ? 65535
                          : image.format() == VIPS_FORMAT_FLOAT ||
                                  image.format() == VIPS_FORMAT_DOUBLE
                              ? 1.0
                              : 255;
    return image.extract_band(image.bands() - 1).min() < opaque;
}

std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Whether an embedded ICC profile describes sRGB: its description names it, as the profiles
// cameras, phones and editors embed for sRGB all do (IEC 61966-2.1, "sRGB built-in", ...). The
// description is ASCII in version 2 profiles and UTF-16 in version 4 ones.
bool isSrgbProfile(const std::uint8_t* icc, std::size_t size) {
    if (size < 132)
        return false;
    const std::uint32_t tags = be32(icc + 128);
    for (std::uint32_t i = 0; i < tags && 132 + 12 * std::size_t(i) + 12 <= size; ++i) {
        const std::uint8_t* tag = icc + 132 + 12 * std::size_t(i);
        if (std::memcmp(tag, "desc", 4) != 0)
            continue;
        const std::size_t at = be32(tag + 4), length = be32(tag + 8);
        if (at > size || length > size - at)
            return false;
        std::string text;
        for (std::size_t b = at; b < at + length; ++b)
            if (icc[b] != 0)
                text += static_cast<char>(icc[b]);
        return text.find("sRGB") != std::string::npos;
    }
    return false;
}

bool hasField(const VImage& image, const char* name) {
    return image.get_typeof(name) != 0;
}

int orientationOf(const VImage& image) {
    if (!hasField(image, OrientationField))
        return 1;
    const int o = image.get_int(OrientationField);
    return o >= 1 && o <= 8 ? o : 1;
}

// Whether the colours must be converted for a player that draws every sample as sRGB.
bool needsColourConversion(const VImage& image) {
    switch (image.interpretation()) {
    case VIPS_INTERPRETATION_sRGB:
    case VIPS_INTERPRETATION_RGB16:
    case VIPS_INTERPRETATION_B_W:
    case VIPS_INTERPRETATION_GREY16:
        break;
    default:
        return true;
    }
    if (!hasField(image, IccField))
        return false;
    const void* data = nullptr;
    std::size_t size = 0;
    data = image.get_blob(IccField, &size);
    return !isSrgbProfile(static_cast<const std::uint8_t*>(data), size);
}

// Colours to sRGB through the embedded profile (or the standard CMYK one), 8 bits a sample,
// transparency flattened onto black: the player ignores alpha and would show whatever colour
// the transparent pixels happen to hold.
VImage toPlayerPixels(VImage image, bool convertColour, const PictureOptions& options,
                      PictureReport& report) {
    if (convertColour) {
        if (hasField(image, IccField) || image.interpretation() == VIPS_INTERPRETATION_CMYK) {
            auto* options = VImage::option()
                                ->set("intent", VIPS_INTENT_RELATIVE)
                                ->set("embedded", hasField(image, IccField));
            if (!hasField(image, IccField))
                options->set("input_profile", "cmyk");
            image = image.icc_transform("srgb", options);
        } else {
            image = image.colourspace(VIPS_INTERPRETATION_sRGB);
        }
        report.colourConverted = true;
    }
    if (image.interpretation() == VIPS_INTERPRETATION_RGB16)
        image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    else if (image.interpretation() == VIPS_INTERPRETATION_GREY16)
        image = image.colourspace(VIPS_INTERPRETATION_B_W);
    if (image.has_alpha()) {
        report.flattened = hasTransparentPixels(image);
        const std::vector<double> matte = {double(options.matte[0]), double(options.matte[1]),
                                           double(options.matte[2])};
        const bool greyMatte = matte[0] == matte[1] && matte[1] == matte[2];
        if (image.bands() <= 2 && !greyMatte)
            image = image.colourspace(VIPS_INTERPRETATION_sRGB);
        image = image.flatten(VImage::option()->set(
            "background", image.bands() <= 2 ? std::vector<double>{matte[0]} : matte));
    }
    if (image.format() != VIPS_FORMAT_UCHAR)
        image = image.cast(VIPS_FORMAT_UCHAR);
    if (image.bands() == 2)
        image = image.extract_band(0);
    else if (image.bands() > 3)
        image = image.extract_band(0, VImage::option()->set("n", 3));
    return image;
}

std::vector<std::uint8_t> encode(const VImage& image, PictureKind kind, int quality) {
    void* buffer = nullptr;
    std::size_t size = 0;
    if (kind == PictureKind::Png)
        // Every row filter tried: a smooth picture (a gradient, a sky) is often ten times
        // smaller than without filters, and packing is done once.
        image.write_to_buffer(".png", &buffer, &size,
                              VImage::option()
                                  ->set("strip", true)
                                  ->set("compression", 9)
                                  ->set("filter", VIPS_FOREIGN_PNG_FILTER_ALL));
    else
        image.write_to_buffer(".jpg", &buffer, &size,
                              VImage::option()->set("Q", quality)->set("strip", true));
    const std::unique_ptr<void, decltype(&g_free)> owned(buffer, g_free);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    return {bytes, bytes + size};
}

} // namespace

void startImaging(const char* programName) {
    static const bool started = [&] {
        if (VIPS_INIT(programName) != 0)
            return false;
        // Each picture is read once; a cache would only hold memory.
        vips_cache_set_max(0);
        // The library's warnings (a damaged file it reads all the same, say) become showpack's
        // own lines, naming the file.
        captureDecoderWarnings();
        return true;
    }();
    (void)started;
}

bool closeJpeg(std::vector<std::uint8_t>& bytes) {
    const std::size_t n = bytes.size();
    if (n >= 2 && bytes[n - 2] == 0xFF && bytes[n - 1] == 0xD9)
        return false;
    bytes.push_back(0xFF);
    bytes.push_back(0xD9);
    return true;
}

namespace {

// When a TIFF was taken, from its own tags: the EXIF block's DateTimeOriginal (36867) where it has
// one, else the file's DateTime (306). libvips reads neither from a TIFF. "" when there is none.
std::string tiffCaptureTime(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::uint8_t header[8];
    if (!in.read(reinterpret_cast<char*>(header), sizeof header))
        return "";
    const bool little = header[0] == 'I' && header[1] == 'I';
    if (!little && !(header[0] == 'M' && header[1] == 'M'))
        return "";
    const auto u16 = [&](const std::uint8_t* p) {
        return little ? std::uint32_t(p[0] | p[1] << 8) : std::uint32_t(p[0] << 8 | p[1]);
    };
    const auto u32 = [&](const std::uint8_t* p) {
        return little ? std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                            std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24
                      : std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 |
                            std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
    };
    // The ASCII value of `tag` in the directory at `at`, or its offset for a directory tag.
    const auto find = [&](std::uint32_t at, std::uint32_t tag, bool directory) -> std::string {
        std::uint8_t count[2];
        in.clear();
        if (!in.seekg(at) || !in.read(reinterpret_cast<char*>(count), 2))
            return "";
        const std::uint32_t entries = std::min<std::uint32_t>(u16(count), 1000);
        for (std::uint32_t i = 0; i < entries; ++i) {
            std::uint8_t e[12];
            if (!in.read(reinterpret_cast<char*>(e), sizeof e))
                return "";
            if (u16(e) != tag)
                continue;
            if (directory)
                return std::to_string(u32(e + 8));
            // ASCII, "YYYY:MM:DD HH:MM:SS" and its NUL: 20 bytes, always at an offset.
            if (u16(e + 2) != 2 || u32(e + 4) < 19)
                return "";
            char text[19];
            if (!in.seekg(u32(e + 8)) || !in.read(text, sizeof text))
                return "";
            const std::string value(text, sizeof text);
            return value[4] == ':' && value[13] == ':' ? value : "";
        }
        return "";
    };
    const std::uint32_t first = u32(header + 4);
    if (const std::string exif = find(first, 34665, true); !exif.empty())
        if (std::string taken = find(std::uint32_t(std::stoul(exif)), 36867, false); !taken.empty())
            return taken;
    return find(first, 306, false);
}

// When a GIF was taken. GIF itself has no date; the one place one is kept is an XMP packet in an
// application extension ("XMP DataXMP", written raw and closed by a run of bytes that lets a
// reader skip it as sub-blocks). Its EXIF DateTimeOriginal, Photoshop DateCreated or XMP
// CreateDate, as an attribute or an element: "YYYY-MM-DDThh:mm[:ss]..." becomes
// "YYYY:MM:DD hh:mm:ss"; "" when there is none.
std::string xmpCaptureTime(const std::string& packet) {
    for (const char* key : {"exif:DateTimeOriginal", "photoshop:DateCreated", "xmp:CreateDate"}) {
        for (std::size_t at = packet.find(key); at != std::string::npos;
             at = packet.find(key, at + 1)) {
            std::size_t v = at + std::strlen(key);
            while (v < packet.size() && (packet[v] == ' ' || packet[v] == '\t'))
                ++v;
            if (v + 1 < packet.size() && packet[v] == '=' &&
                (packet[v + 1] == '"' || packet[v + 1] == '\''))
                v += 2;
            else if (v < packet.size() && packet[v] == '>')
                v += 1;
            else
                continue;
            const std::string t = packet.substr(v, 19);
            const auto digits = [&](std::size_t from, std::size_t n) {
                for (std::size_t i = from; i < from + n; ++i)
                    if (i >= t.size() || t[i] < '0' || t[i] > '9')
                        return false;
                return true;
            };
            if (!digits(0, 4) || t[4] != '-' || !digits(5, 2) || t[7] != '-' || !digits(8, 2) ||
                t.size() < 16 || t[10] != 'T' || !digits(11, 2) || t[13] != ':' || !digits(14, 2))
                continue;
            const std::string seconds = t.size() >= 19 && t[16] == ':' && digits(17, 2)
                                            ? t.substr(17, 2)
                                            : std::string("00");
            return t.substr(0, 4) + ":" + t.substr(5, 2) + ":" + t.substr(8, 2) + " " +
                   t.substr(11, 2) + ":" + t.substr(14, 2) + ":" + seconds;
        }
    }
    return "";
}

std::string gifCaptureTime(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::uint8_t screen[13];
    if (!in.read(reinterpret_cast<char*>(screen), sizeof screen) ||
        std::memcmp(screen, "GIF8", 4) != 0)
        return "";
    const auto skip = [&](std::streamoff n) { return bool(in.seekg(n, std::ios::cur)); };
    // Sub-blocks up to and with their terminator.
    const auto skipSubBlocks = [&] {
        for (int size; (size = in.get()) > 0;)
            if (!skip(size))
                return false;
        return bool(in);
    };
    if ((screen[10] & 0x80) != 0 && !skip(3 << ((screen[10] & 7) + 1)))
        return "";
    // Photo editors put the packet before the frames; an animation's every frame is not read.
    for (int blocks = 0; blocks < 64; ++blocks) {
        const int introducer = in.get();
        if (introducer == 0x2C) {
            std::uint8_t image[9];
            if (!in.read(reinterpret_cast<char*>(image), sizeof image))
                return "";
            if ((image[8] & 0x80) != 0 && !skip(3 << ((image[8] & 7) + 1)))
                return "";
            if (in.get() < 0 || !skipSubBlocks())
                return "";
            continue;
        }
        if (introducer != 0x21)
            return "";
        const int label = in.get();
        if (label == 0xFF) {
            char id[12] = {};
            const std::streampos start = in.tellg();
            if (in.read(id, sizeof id) && std::memcmp(id, "\x0BXMP DataXMP", 12) == 0) {
                std::string packet(64 * 1024, '\0');
                in.read(packet.data(), std::streamsize(packet.size()));
                packet.resize(std::size_t(in.gcount()));
                if (std::string taken =
                        xmpCaptureTime(packet.substr(0, packet.find("<?xpacket end")));
                    !taken.empty())
                    return taken;
            }
            in.clear();
            if (!in.seekg(start))
                return "";
        }
        if (label < 0 || !skipSubBlocks())
            return "";
    }
    return "";
}

} // namespace

PictureProbe probePicture(const std::string& path) {
    PictureProbe probe;
    if (!pictureLoader(vips_foreign_find_load(path.c_str()))) {
        vips_error_clear();
        return probe;
    }
    try {
        const VImage image = VImage::new_from_file(path.c_str());
        probe.readable = true;
        if (hasField(image, CaptureTimeField)) {
            // "2021:07:04 18:30:00 (2021:07:04 18:30:00, ASCII, 20 components, 20 bytes)"
            const std::string text = image.get_string(CaptureTimeField);
            if (text.size() >= 19 && text[4] == ':' && text[13] == ':')
                probe.captureTime = text.substr(0, 19);
        }
        if (probe.captureTime.empty() && image.get_string("vips-loader") == std::string("tiffload"))
            probe.captureTime = tiffCaptureTime(path);
        if (probe.captureTime.empty() && image.get_string("vips-loader") == std::string("gifload"))
            probe.captureTime = gifCaptureTime(path);
    } catch (const VError&) {
        vips_error_clear();
        probe.readable = false;
    }
    return probe;
}

namespace {

// Decodes the file whole once with every warning an error: a stream cut short, corrupt data or a
// bad checksum, which a reader would otherwise pass over with a warning of its own. The damage
// goes into the report; false, with `error` set, for a damaged picture that is not to be kept.
bool checkDamage(const std::vector<std::uint8_t>& bytes, const char* loader,
                 const PictureOptions& options, PictureReport& report, std::string& error) {
    // One worker: a failure met by one of several may be lost when the others finish.
    const int workers = vips_concurrency_get();
    vips_concurrency_set(1);
    try {
        // A JPEG is read at an eighth of its size: every coefficient is still decoded, where
        // damage shows, at a fraction of the work.
        VOption* check = VImage::option()
                             ->set("fail_on", VIPS_FAIL_ON_WARNING)
                             ->set("access", VIPS_ACCESS_SEQUENTIAL);
        if (std::string(loader).find("Jpeg") != std::string::npos) {
            const VImage header = VImage::new_from_buffer(bytes.data(), bytes.size(), "");
            if (header.width() >= 64 && header.height() >= 64)
                check->set("shrink", 8);
        }
        VImage::new_from_buffer(bytes.data(), bytes.size(), "", check).avg();
        vips_concurrency_set(workers);
    } catch (const VError& e) {
        vips_concurrency_set(workers);
        report.damage = firstLine(e.what());
        vips_error_clear();
        takeDecoderWarnings(); // the damage itself, said once by the caller
        if (report.damage.empty())
            report.damage = "damaged data";
        if (!options.keepDamaged) {
            error = "damaged picture (" + report.damage + "; --keep-damaged stores it)";
            return false;
        }
    }
    takeDecoderWarnings(); // said above as the damage, if it mattered
    return true;
}

// The reader's name for the file's format, and the picture's kind and size as stored.
void describeSource(const VImage& image, const std::vector<std::uint8_t>& bytes,
                    PreparedPicture& prepared) {
    PictureReport& report = prepared.report;
    report.format = image.get_string("vips-loader");
    if (report.format.size() > 4 && report.format.ends_with("load"))
        report.format.resize(report.format.size() - 4);
    if (report.format.ends_with("load_buffer"))
        report.format.resize(report.format.size() - 11);
    report.formatName = formatNameOf(report.format, bytes);
    prepared.kind = report.format == "png" ? PictureKind::Png : PictureKind::Jpeg;
    report.sourceWidth = image.width();
    report.sourceHeight = image.height();
}

// What is to be done to the picture, upright.
struct Work {
    int orientation = 1;
    int uprightWidth = 0, uprightHeight = 0;
    bool shrink = false;
    bool convertColour = false;
};

Work workFor(const VImage& image, const PictureOptions& options) {
    Work w;
    w.orientation = orientationOf(image);
    const bool sideways = w.orientation >= 5;
    w.uprightWidth = sideways ? image.height() : image.width();
    w.uprightHeight = sideways ? image.width() : image.height();
    w.shrink = (options.maxWidth > 0 && w.uprightWidth > options.maxWidth) ||
               (options.maxHeight > 0 && w.uprightHeight > options.maxHeight);
    w.convertColour = needsColourConversion(image);
    return w;
}

// A JPEG or PNG that the player reads as it is, upright or turned losslessly, keeps its bytes
// (a JPEG gets the end marker it lacks); true when it did.
bool keepBytes(std::vector<std::uint8_t>& bytes, const VImage& image, const Work& w,
               PreparedPicture& prepared) {
    PictureReport& report = prepared.report;
    const bool jpeg = report.format == "jpeg", png = report.format == "png";
    // A damaged PNG kept is written anew from what decodes of it: as it is, the player's
    // reader would refuse its checksum.
    const bool damagedPng = png && !report.damage.empty();
    if (!(jpeg || png) || w.shrink || w.convertColour || (png && image.has_alpha()) || damagedPng)
        return false;
    if (w.orientation == 1) {
        if (jpeg)
            report.endMarkerAdded = closeJpeg(bytes);
        prepared.bytes = std::move(bytes);
    } else {
        std::vector<std::uint8_t> turned =
            jpeg ? turnJpegLosslessly(bytes, w.orientation) : std::vector<std::uint8_t>();
        if (turned.empty())
            return false;
        closeJpeg(turned);
        prepared.bytes = std::move(turned);
        report.rotatedLosslessly = true;
    }
    report.width = w.uprightWidth;
    report.height = w.uprightHeight;
    return true;
}

// Everything else goes through the pixels, and is encoded again.
void convertPixels(VImage image, VipsBlob* blob, const Work& w, const PictureOptions& options,
                   PreparedPicture& prepared) {
    PictureReport& report = prepared.report;
    if (w.shrink) {
        // Shrinking while reading where the format allows it (JPEG's scaled decoding), then
        // a Lanczos filter for the rest; the picture is turned upright on the way.
        auto* thumbnailOptions =
            VImage::option()
                ->set("height", options.maxHeight > 0 ? options.maxHeight : w.uprightHeight)
                ->set("size", VIPS_SIZE_DOWN);
        if (w.convertColour && image.interpretation() != VIPS_INTERPRETATION_CMYK &&
            hasField(image, IccField))
            thumbnailOptions->set("export_profile", "srgb")->set("intent", VIPS_INTENT_RELATIVE);
        image = VImage::thumbnail_buffer(
            blob, options.maxWidth > 0 ? options.maxWidth : w.uprightWidth, thumbnailOptions);
        report.shrunk = true;
        // The thumbnail streams its source once, and a transparent one is read twice (to find
        // whether anything is transparent, then to flatten it): it is held in memory, where it
        // is no larger than the limit asks.
        if (image.has_alpha())
            image = image.copy_memory();
        // The thumbnail has already been converted when a profile was there.
        const bool stillToConvert = needsColourConversion(image);
        report.colourConverted = w.convertColour && !stillToConvert;
        image = toPlayerPixels(image, stillToConvert, options, report);
    } else {
        image = image.autorot();
        image = toPlayerPixels(image, w.convertColour, options, report);
    }
    report.width = image.width();
    report.height = image.height();
    prepared.bytes = encode(image, prepared.kind, options.quality);
    report.encoded = true;
}

} // namespace

std::optional<PreparedPicture> preparePicture(const std::string& path,
                                              const PictureOptions& options, std::string& error,
                                              bool& damaged) {
    damaged = false;
    std::vector<std::uint8_t> bytes;
    if (std::string problem = readWholeFile(path, bytes); !problem.empty()) {
        error = problem;
        return std::nullopt;
    }
    const char* loader = vips_foreign_find_load_buffer(bytes.data(), bytes.size());
    if (!pictureLoader(loader)) {
        vips_error_clear();
        error = "not a picture any reader takes";
        return std::nullopt;
    }
    // Readers of memory are known to libvips' operation cache by the memory's address, which a
    // later file's bytes may reuse: what the cache holds of the files before must never answer
    // for this one, so it is emptied first (setting the limit trims the cache to it).
    vips_cache_set_max(0);
    // The file's bytes stay where they are for every reading below: the file is read once.
    VipsBlob* blob = vips_blob_new(nullptr, bytes.data(), bytes.size());
    const std::unique_ptr<VipsBlob, void (*)(VipsBlob*)> ownedBlob(
        blob, [](VipsBlob* b) { vips_area_unref(VIPS_AREA(b)); });
    try {
        PreparedPicture prepared;
        PictureReport& report = prepared.report;
        report.sourceBytes = bytes.size();
        if (!checkDamage(bytes, loader, options, report, error)) {
            damaged = true;
            return std::nullopt;
        }
        const VImage image = VImage::new_from_buffer(bytes.data(), bytes.size(), "");
        describeSource(image, bytes, prepared);
        const Work work = workFor(image, options);
        report.rotated = work.orientation != 1;
        if (!keepBytes(bytes, image, work, prepared))
            convertPixels(image, blob, work, options, prepared);
        return prepared;
    } catch (const VError& e) {
        const std::string message = firstLine(e.what());
        vips_error_clear();
        error = "cannot read the picture (" + message + ")";
        return std::nullopt;
    }
}

} // namespace showsaver::pack

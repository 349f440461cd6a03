// Turning any picture a photo collection holds into what the player draws well: upright, sRGB,
// opaque, no larger than asked, stored as a JPEG or a PNG. A JPEG or PNG that needs none of that
// is stored byte for byte; a JPEG that only needs turning is turned losslessly where its size
// allows.
#pragma once

#include "archive/show_archive.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace showsaver::pack {

// Must be called once before anything else here; safe to call again.
void startImaging(const char* programName);

struct PictureOptions {
    // A picture larger than this is shrunk to fit; 0: no limit (--max-size none).
    int maxWidth = 3840;
    int maxHeight = 2160;
    int quality = 90; // for pictures that are (re-)encoded as JPEG
    // A damaged picture (cut short, corrupt data, a bad checksum) is stored as far as it
    // decodes instead of refused.
    bool keepDamaged = false;
    // The colour transparent parts are flattened onto, 0 to 255 each.
    int matte[3] = {0, 0, 0};
};

// What preparing a picture did, for the author's summary.
struct PictureReport {
    std::string format; // the reader that took the file: "jpeg", "png", "heif", "webp", ...
    std::string formatName; // for people: "JPEG", "PNG", "HEIF", "BMP", ...
    std::string damage;     // what is wrong with a damaged picture kept with --keep-damaged
    int sourceWidth = 0, sourceHeight = 0; // as the file stores it
    int width = 0, height = 0;             // as the show stores it
    std::uint64_t sourceBytes = 0;
    bool endMarkerAdded = false;
    bool rotated = false;
    bool rotatedLosslessly = false;
    bool colourConverted = false;
    bool flattened = false;
    bool shrunk = false;
    bool encoded = false; // the pixels were encoded again (not stored as they came)
};

struct PreparedPicture {
    PictureKind kind = PictureKind::Jpeg;
    std::vector<std::uint8_t> bytes;
    PictureReport report;
};

// What can be learnt from the header alone: whether some reader takes the file, and when the
// picture was taken ("YYYY:MM:DD HH:MM:SS", empty when unknown).
struct PictureProbe {
    bool readable = false;
    std::string captureTime;
};
PictureProbe probePicture(const std::string& path);

// Reads `path` (once, after its size is checked) and makes the bytes the show stores. On failure
// returns nullopt and sets `error` to the problem (without the file name); `damaged` tells a
// damaged picture from one no reader takes.
std::optional<PreparedPicture> preparePicture(const std::string& path,
                                              const PictureOptions& options, std::string& error,
                                              bool& damaged);

// A JPEG's bytes with an end-of-image marker at the end: a stream cut short would otherwise run
// on into the next entry of the show. True when the marker had to be added.
bool closeJpeg(std::vector<std::uint8_t>& bytes);

} // namespace showsaver::pack

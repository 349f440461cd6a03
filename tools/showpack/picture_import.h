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
    int maxWidth = 0; // 0: no limit
    int maxHeight = 0;
    int quality = 90; // for pictures that are (re-)encoded as JPEG
};

// What preparing a picture did, for the author's summary.
struct PictureReport {
    std::string format; // the reader that took the file: "jpeg", "png", "heif", "webp", ...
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

// Reads `path` and makes the bytes the show stores. On failure returns nullopt and sets `error`
// to the problem (without the file name).
std::optional<PreparedPicture> preparePicture(const std::string& path,
                                              const PictureOptions& options, std::string& error);

// A JPEG's bytes with an end-of-image marker at the end: a stream cut short would otherwise run
// on into the next entry of the show. True when the marker had to be added.
bool closeJpeg(std::vector<std::uint8_t>& bytes);

} // namespace showsaver::pack

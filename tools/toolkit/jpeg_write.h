// Writing JPEG files in any of the layouts the player meets, for the tests' fixtures, the
// benchmarks and the demo show.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace showsaver {

struct JpegImage {
    // What the rows hold, and how the file stores it.
    enum class Layout {
        Grey,        // 1 sample a pixel, stored as grey
        YCbCr,       // R, G, B samples, stored as YCbCr (what cameras write)
        Rgb,         // R, G, B samples, stored as RGB without a colour transform
        Cmyk,        // C, M, Y, K samples, stored as CMYK
        Ycck,        // C, M, Y, K samples, stored as YCCK
        TwoChannels, // 2 samples of unknown meaning a pixel
    };

    int width = 0;
    int height = 0;
    Layout layout = Layout::YCbCr;
    int quality = 95;
    bool progressive = false;
    // Four-component files only: write the Adobe marker that print software writes with its
    // (inverted) samples. Without it a reader takes the samples as plain ink amounts.
    bool adobeMarker = true;
    // Rows packed, samplesPerPixel() bytes a pixel; or, when `rows` is set, rows made on demand
    // (for images too large to hold twice).
    std::vector<std::uint8_t> data;
    std::function<void(int y, std::uint8_t* row)> rows;

    int samplesPerPixel() const;
};

// The JPEG file's bytes, or an empty vector if the library refused the image.
std::vector<std::uint8_t> encodeJpeg(const JpegImage& image);

} // namespace showsaver

/*
 * Encodes a PngImage into PNG bytes in memory through libpng, and builds such images from a
 * Picture or a single colour. encodePng checks the sizes, makes the row pointers and owns the
 * libpng structures, while encodeInto makes the calls that may jump out on an error. The bytes
 * gather in a vector that is handed back only when the whole file was written.
 */
#include "toolkit/png_write.h"

#include "picture/picture.h"

#include <png.h>

#include <cstdio>

namespace showsaver {

std::size_t PngImage::rowBytes() const {
    int samples = 1;
    switch (colorType) {
    case PNG_COLOR_TYPE_RGB:
        samples = 3;
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        samples = 2;
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        samples = 4;
        break;
    default:
        break;
    }
    // Grey and palette images keep one sample a pixel. Adding 7 rounds up to whole bytes, since a
    // PNG row starts on a byte boundary: 10 pixels of 1 bit make 17 / 8 = 2 bytes.
    return (std::size_t(width) * samples * bitDepth + 7) / 8;
}

namespace {

void appendBytes(png_structp png, png_bytep data, png_size_t size) {
    // The pointer is the one png_set_write_fn was given in encodeInto, the address of the output
    // vector. libpng calls this many times, so the bytes are added at the end.
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

void flushNothing(png_structp) {}

// libpng jumps back here on error; the caller keeps all state, so nothing is skipped.
bool encodeInto(png_structp png, png_infop info, const PngImage& image,
                std::vector<png_bytep>& rows, std::vector<std::uint8_t>& out) {
    // setjmp answers 0 on the first pass. When libpng meets an error in a later call, control
    // comes back here with another value and the function answers false.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, &out, appendBytes, flushNothing);
    if (image.effort == PngImage::Effort::Fast) {
        // On screens of pictures and flat fills, the one filter that predicts from the left
        // neighbour and a low level take about half the time of the defaults (libpng tries every
        // filter on every row) for files 1.3 to 1.8 times the size.
        png_set_compression_level(png, 3);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    }
    png_set_IHDR(png, info, image.width, image.height, image.bitDepth, image.colorType,
                 image.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    for (const auto& entry : image.palette)
        palette.push_back({entry[0], entry[1], entry[2]});
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!image.paletteAlpha.empty())
        png_set_tRNS(png, info, image.paletteAlpha.data(),
                     static_cast<int>(image.paletteAlpha.size()), nullptr);
    if (image.transparentColour) {
        png_color_16 colour{};
        const auto& c = *image.transparentColour;
        // The first entry goes to both gray and red, because libpng reads the field that fits the
        // colour type: gray for a grey image, the three colours for RGB.
        colour.gray = c[0];
        colour.red = c[0];
        colour.green = c[1];
        colour.blue = c[2];
        png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    // Writes the chunks that come before the pixels, so the palette and transparency have to be
    // set by now.
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    return true;
}

} // namespace

std::vector<std::uint8_t> encodePng(const PngImage& image) {
    const std::size_t rowBytes = image.rowBytes();
    // The row pointers below are worked out from rowBytes and height alone, so data of any other
    // size is refused here, before libpng could read past its end.
    if (image.width <= 0 || image.height <= 0 || image.data.size() != rowBytes * image.height)
        return {};
    std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
    // libpng's row type is not const, though writing only reads through these pointers.
    for (std::size_t y = 0; y < rows.size(); ++y)
        rows[y] = const_cast<png_bytep>(image.data.data() + y * rowBytes);

    std::vector<std::uint8_t> out;
    // With no error handlers given, libpng uses its own, which jump to the point that encodeInto
    // sets.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return {};
    png_infop info = png_create_info_struct(png);
    const bool ok = info != nullptr && encodeInto(png, info, image, rows, out);
    // Runs on success and on failure alike, and takes a null info when that structure could not be
    // made.
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    // An error midway leaves the start of a file in `out`. Clearing it makes an empty result mean
    // failure.
    if (!ok)
        out.clear();
    return out;
}

PngImage pngFromPicture(const Picture& picture) {
    PngImage image;
    image.width = picture.width;
    image.height = picture.height;
    image.colorType = PNG_COLOR_TYPE_RGB;
    image.data.resize(std::size_t(picture.width) * 3 * std::size_t(picture.height));
    for (std::int32_t y = 0; y < picture.height; ++y) {
        // Source rows are asked for one at a time, while the rows written are packed with no gap
        // between them, as encodePng expects.
        const std::uint8_t* from = picture.row(y);
        std::uint8_t* to = image.data.data() + std::size_t(y) * picture.width * 3;
        for (std::int32_t x = 0; x < picture.width; ++x, from += 3, to += 3) {
            // Swaps the first and third bytes: a pixel stored as 10, 20, 30 is written as 30, 20,
            // 10.
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
    }
    return image;
}

// Colour type and bit depth stay at the PngImage defaults, RGB with 8 bits. Until the caller has
// added width * height * 3 bytes, encodePng answers an empty vector.
PngImage rgbPng(int width, int height) {
    PngImage image;
    image.width = width;
    image.height = height;
    return image;
}

PngImage solidPng(int width, int height, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    PngImage image = rgbPng(width, height);
    // Three bytes go in for each pixel, so a 2 x 2 image ends with the 12 bytes that encodePng
    // checks for.
    for (int i = 0; i < width * height; ++i)
        image.data.insert(image.data.end(), {red, green, blue});
    return image;
}

} // namespace showsaver

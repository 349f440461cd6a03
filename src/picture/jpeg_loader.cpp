// JPEG decoding into the picture through libjpeg's standard decompression calls.
//
// libjpeg reports errors through the error exit, which jumps back to the recovery point set in
// decode(). Everything that must survive the jump lives in JpegLoad, owned by the caller, and
// decode() keeps no local objects with destructors, so the jump skips nothing.
#include "picture/jpeg_error.h"
#include "picture/picture.h"
#include "picture/row_kernels.h"

#include <cstring>
#include <new>

namespace showsaver {

namespace {

struct JpegLoad {
    Picture& picture;
    std::FILE* stream;
    std::optional<FitTarget> fit;
    JpegErrorManager errors{};
    jpeg_decompress_struct cinfo{}; // zeroed, so destroying it is safe even before creation
    JSAMPROW* rowPointer = nullptr; // one entry: rowBlock, or the pixel row for direct rows
    JSAMPLE* rowBlock = nullptr;    // one scanline as the library delivers it
    RowHalver rows{};               // takes the finished B, G, R rows into the pixel block

    void releaseRow() {
        delete[] rowBlock;
        rowBlock = nullptr;
        delete[] rowPointer;
        rowPointer = nullptr;
    }
};

// a × b / 255, rounded, for a and b in 0..255, without a division.
inline std::uint8_t scaledProduct(unsigned a, unsigned b) {
    const unsigned t = a * b + 128;
    return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
}

void convertGrey(const JSAMPLE* from, std::uint8_t* to, std::size_t width) {
    for (std::size_t x = 0; x < width; ++x, to += 3)
        to[0] = to[1] = to[2] = from[x];
}

void convertRgb(const JSAMPLE* from, std::uint8_t* to, std::size_t width) {
    for (std::size_t x = 0; x < width; ++x, from += 3, to += 3) {
        to[0] = from[2];
        to[1] = from[1];
        to[2] = from[0];
    }
}

// Four-component files hold ink amounts: cyan, magenta, yellow and black. Red is what cyan and
// black leave of full red, and so on. Print software that writes an Adobe marker (most of it)
// stores every sample inverted, 255 for no ink; files without the marker store ink directly.
enum class InkStorage { Direct, Inverted };

void convertCmyk(const JSAMPLE* from, std::uint8_t* to, std::size_t width, InkStorage storage) {
    const unsigned flip = storage == InkStorage::Inverted ? 0 : 255;
    for (std::size_t x = 0; x < width; ++x, from += 4, to += 3) {
        const unsigned c = from[0] ^ flip, m = from[1] ^ flip, y = from[2] ^ flip,
                       k = from[3] ^ flip; // now 255 means no ink
        to[0] = scaledProduct(y, k);
        to[1] = scaledProduct(m, k);
        to[2] = scaledProduct(c, k);
    }
}

// Runs the library from the header to the end of the image. Returns false when the library
// reported an error, the picture would be too large, a buffer cannot be had, or the output has
// a component count the picture cannot take.
bool decode(JpegLoad& load) {
    Picture& pic = load.picture;
    jpeg_decompress_struct& cinfo = load.cinfo;
    cinfo.err = attachJpegErrorManager(load.errors);
    if (setjmp(load.errors.recovery))
        return false;

    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, load.stream);
    jpeg_read_header(&cinfo, TRUE);
    pic.sourceHeight = static_cast<std::int32_t>(cinfo.image_height);
    pic.sourceWidth = static_cast<std::int32_t>(cinfo.image_width);
    if (!pictureSizeDecodable(cinfo.image_width, cinfo.image_height))
        return false;
    cinfo.scale_num = 1;
    cinfo.scale_denom = 1;
#ifdef JCS_EXTENSIONS
    // Where the library can deliver colour rows in B, G, R order itself, it writes them straight
    // into the pixel block: the same pixels as its R, G, B rows reordered, without a second pass
    // over every row.
    const bool direct = cinfo.out_color_space == JCS_RGB;
    if (direct)
        cinfo.out_color_space = JCS_EXT_BGR;
#else
    const bool direct = false;
#endif

    jpeg_start_decompress(&cinfo);
    pic.height = static_cast<std::int32_t>(cinfo.output_height);
    pic.width = static_cast<std::int32_t>(cinfo.output_width);
    pic.channels = cinfo.output_components;
    pic.stride = Picture::strideFor(pic.width);
    // Only grey, colour and four-component output can become B, G, R pixels; reading any other
    // layout as three bytes a pixel would run past the end of the row.
    if (pic.channels != 1 && pic.channels != 3 && pic.channels != 4)
        return false;
    const InkStorage inks = cinfo.saw_Adobe_marker ? InkStorage::Inverted : InkStorage::Direct;

    const std::size_t width = cinfo.output_width;
    const int halvings =
        load.fit ? fitHalvings(pic.width, pic.height, load.fit->width, load.fit->height) : 0;
    load.rowPointer = new (std::nothrow) JSAMPROW[1];
    if (!direct)
        load.rowBlock = new (std::nothrow) JSAMPLE[width * std::size_t(pic.channels)];
    if (load.rowPointer == nullptr || (!direct && load.rowBlock == nullptr) ||
        !load.rows.start(pic, pic.width, pic.height, halvings, load.fit))
        return false;
    load.rowPointer[0] = load.rowBlock;

    while (cinfo.output_scanline < cinfo.output_height) {
        std::uint8_t* to = load.rows.nextRow();
        if (direct) {
            load.rowPointer[0] = to;
            jpeg_read_scanlines(&cinfo, load.rowPointer, 1);
        } else {
            jpeg_read_scanlines(&cinfo, load.rowPointer, 1);
            if (pic.channels == 1)
                convertGrey(load.rowBlock, to, width);
            else if (pic.channels == 3)
                convertRgb(load.rowBlock, to, width);
            else
                convertCmyk(load.rowBlock, to, width, inks);
        }
        load.rows.rowDone();
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

} // namespace

void Picture::loadJpeg(std::FILE* stream, std::optional<FitTarget> fit) {
    clear();
    loaded = 1;
    failed = 0;
    if (stream == nullptr) {
        failed = 1;
        return;
    }
    // A pixel block obtained before a failure stays with the picture until the next clear.
    JpegLoad load{*this, stream, fit};
    if (!decode(load))
        failed = 1;
    jpeg_destroy_decompress(&load.cinfo);
    load.releaseRow();
}

} // namespace showsaver

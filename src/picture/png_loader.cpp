// PNG decoding into the picture through libpng.
//
// libpng reports errors by longjmp to the recovery point set in decode(). Everything that must
// survive that jump lives in PngLoad (owned by the caller), and decode() keeps no local objects
// with destructors, so the jump skips nothing.
#include "picture/picture.h"
#include "picture/row_kernels.h"

#include <png.h>

#include <cstring>
#include <limits>

namespace showsaver {

namespace {

constexpr png_alloc_size_t PngChunkLimit = 16u << 20;
constexpr png_uint_32 PngChunkCacheLimit = 256;
// Every ancillary chunk the library knows except transparency, five bytes each.
constexpr png_byte SkippedChunks[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0"
                                     "pHYs\0sBIT\0sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt";

struct PngLoad {
    Picture& picture;
    std::FILE* stream;
    std::optional<FitTarget> fit;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_bytep* rowPointers = nullptr;
    std::uint8_t* temporary = nullptr; // grey and alpha layouts: one row, or the whole image
    int bytesPerPixel = 0;             // of the rows the library delivers
    RowHalver rows{};                  // takes the finished B, G, R rows into the pixel block

    void releaseRows() {
        delete[] rowPointers;
        rowPointers = nullptr;
        delete[] temporary;
        temporary = nullptr;
    }
};

// Copies one row as the library delivers it into B, G, R pixels.
void convertRow(const std::uint8_t* from, std::uint8_t* to, std::size_t width, int k) {
    for (std::size_t x = 0; x < width; ++x, from += k, to += 3) {
        if (k == 4) {
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
        } else { // grey, or grey followed by alpha
            to[0] = to[1] = to[2] = from[0];
        }
    }
}

// Copies the library's rows from the temporary block into the B, G, R pixel block.
void convertRows(PngLoad& load) {
    Picture& pic = load.picture;
    const std::size_t width = static_cast<std::size_t>(pic.width);
    const int k = load.bytesPerPixel;
    for (std::int32_t y = 0; y < pic.height; ++y)
        convertRow(load.temporary + std::size_t(y) * width * k, pic.row(y), width, k);
}

// Runs the library from the header to the end chunk. Returns false when the library reported
// an error or the rows have a layout the picture cannot take.
bool decode(PngLoad& load) {
    Picture& pic = load.picture;
    if (setjmp(png_jmpbuf(load.png)))
        return false;

    png_init_io(load.png, load.stream);
    // The library's own safety limits, set here rather than left to how it was built: no real
    // picture has a side past MaxPictureSide, an ancillary chunk past 16 MB even after
    // decompression, or more than a few hundred such chunks.
    png_set_user_limits(load.png, MaxPictureSide, MaxPictureSide);
    png_set_chunk_malloc_max(load.png, PngChunkLimit);
    png_set_chunk_cache_max(load.png, PngChunkCacheLimit);
    // The library takes a chunk past the size limit for a benign fault and reads text chunks
    // into a buffer of the length they claim, so a text chunk that claims 2 GB is obtained
    // whole. The pixels depend only on the header, palette, transparency and image data: every
    // other chunk is skipped unread, in small pieces, whatever it claims.
    png_set_keep_unknown_chunks(load.png, PNG_HANDLE_CHUNK_NEVER, SkippedChunks,
                                static_cast<int>(sizeof SkippedChunks / 5));
    png_read_info(load.png, load.info);

    const png_uint_32 imageWidth = png_get_image_width(load.png, load.info);
    const png_uint_32 imageHeight = png_get_image_height(load.png, load.info);
    pic.sourceWidth = static_cast<std::int32_t>(imageWidth);
    pic.sourceHeight = static_cast<std::int32_t>(imageHeight);
    if (!pictureSizeDecodable(imageWidth, imageHeight))
        return false;
    pic.width = pic.sourceWidth;
    pic.height = pic.sourceHeight;
    pic.channels = 3;
    pic.stride = Picture::strideFor(pic.width);

    const int colorType = png_get_color_type(load.png, load.info);
    const int bitDepth = png_get_bit_depth(load.png, load.info);
    if (colorType == PNG_COLOR_TYPE_PALETTE && bitDepth <= 8)
        png_set_expand(load.png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth <= 8)
        png_set_expand(load.png);
    if (png_get_valid(load.png, load.info, PNG_INFO_tRNS))
        png_set_expand(load.png);
    if (bitDepth == 16)
        png_set_strip_16(load.png);
    // libpng 1.6 refuses a second refresh of the info structure, so the B, G, R order is
    // requested from the header's colour type before the one refresh: palette, RGB and RGBA
    // become colour rows, grey and grey with alpha stay grey.
    if (colorType == PNG_COLOR_TYPE_PALETTE || colorType == PNG_COLOR_TYPE_RGB ||
        colorType == PNG_COLOR_TYPE_RGB_ALPHA)
        png_set_bgr(load.png);
    // An interlaced image arrives in passes that each touch the whole image, so it is read whole,
    // at its full size; any other arrives row by row, top first.
    const bool interlaced = png_set_interlace_handling(load.png) > 1;
    png_read_update_info(load.png, load.info);

    const std::uint64_t rowBytes = png_get_rowbytes(load.png, load.info);
    const std::uint64_t width = static_cast<std::uint64_t>(pic.width);
    static constexpr int layouts[] = {3, 1, 2, 4}; // tested in this order
    load.bytesPerPixel = 0;
    for (int k : layouts)
        if (rowBytes == width * k) {
            load.bytesPerPixel = k;
            break;
        }
    if (load.bytesPerPixel == 0)
        return false;

    const std::size_t height = static_cast<std::size_t>(pic.height);
    const bool direct = load.bytesPerPixel == 3;
    // The full-size block must be one the picture can describe, whether or not it is made.
    if (std::uint64_t(pic.stride) * height >
        std::uint64_t(std::numeric_limits<std::int32_t>::max()))
        return false;
    if (!interlaced) {
        const int halvings =
            load.fit ? fitHalvings(pic.width, pic.height, load.fit->width, load.fit->height) : 0;
        if (!load.rows.start(pic, pic.width, pic.height, halvings, load.fit))
            return false;
        if (!direct) {
            load.temporary = allocatePixelBlock(width * load.bytesPerPixel).release();
            if (load.temporary == nullptr)
                return false;
        }
        for (std::size_t y = 0; y < height; ++y) {
            std::uint8_t* to = load.rows.nextRow();
            png_read_row(load.png, direct ? to : load.temporary, nullptr);
            if (!direct)
                convertRow(load.temporary, to, static_cast<std::size_t>(width), load.bytesPerPixel);
            load.rows.rowDone();
        }
        png_read_end(load.png, nullptr);
        return true;
    }

    pic.pixels = takePixelBlock(std::uint64_t(pic.stride) * height);
    load.rowPointers = new (std::nothrow) png_bytep[height];
    if (!pic.pixels || load.rowPointers == nullptr)
        return false;
    if (!direct) {
        const std::uint64_t tempSize = width * load.bytesPerPixel * height;
        load.temporary = allocatePixelBlock(tempSize).release();
        if (load.temporary == nullptr)
            return false;
    }
    for (std::size_t y = 0; y < height; ++y)
        load.rowPointers[y] = direct ? pic.row(static_cast<std::int32_t>(y))
                                     : load.temporary + y * width * load.bytesPerPixel;

    png_read_image(load.png, load.rowPointers);
    png_read_end(load.png, nullptr);
    if (!direct)
        convertRows(load);
    return true;
}

} // namespace

void Picture::loadPng(std::FILE* stream, std::optional<FitTarget> fit) {
    clear();
    loaded = 1;
    failed = 0;

    // Check the signature ourselves first, so that no library structure is made for data that
    // is not a PNG; then step back so that the library reads and checks it too.
    const long start = stream != nullptr ? std::ftell(stream) : -1;
    png_byte signature[8];
    if (start < 0 || std::fread(signature, 1, sizeof signature, stream) != sizeof signature ||
        png_sig_cmp(signature, 0, sizeof signature) != 0 ||
        std::fseek(stream, start, SEEK_SET) != 0) {
        failed = 1;
        return;
    }

    PngLoad load{*this, stream, fit};
    // The library's default handlers print to the standard error stream; nothing is shown to the
    // user, and a failure ends at the recovery point as before.
    load.png = png_create_read_struct(
        PNG_LIBPNG_VER_STRING, nullptr, [](png_structp png, png_const_charp) { png_longjmp(png, 1); },
        [](png_structp, png_const_charp) {});
    if (load.png == nullptr) {
        failed = 1;
        return;
    }
    load.info = png_create_info_struct(load.png);
    if (load.info == nullptr) {
        png_destroy_read_struct(&load.png, nullptr, nullptr);
        failed = 1;
        return;
    }

    if (!decode(load)) {
        pixels.reset();
        failed = 1;
    }
    load.releaseRows();
    png_destroy_read_struct(&load.png, &load.info, nullptr);
}

} // namespace showsaver

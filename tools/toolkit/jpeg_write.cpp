/*
 * Compresses an image to JPEG in memory through libjpeg. encodeJpeg checks the dimensions and, for
 * packed rows, the amount of data; encodeInto then sets the parameters and feeds one row at a
 * time. A library error jumps back into encodeInto, which reports false, and the caller gets an
 * empty vector.
 */
#include "toolkit/jpeg_write.h"

#include "picture/jpeg_error.h"

#include <cstdlib>

namespace showsaver {

int JpegImage::samplesPerPixel() const {
    switch (layout) {
    case Layout::Grey:
        return 1;
    case Layout::TwoChannels:
        return 2;
    case Layout::Cmyk:
    case Layout::Ycck:
        return 4;
    default:
        return 3;
    }
}

namespace {

struct JpegWrite {
    const JpegImage& image;
    JpegErrorManager errors{};
    jpeg_compress_struct cinfo{};
    unsigned char* output = nullptr; // obtained by the library's memory destination
    unsigned long outputSize = 0;
    std::vector<std::uint8_t> row{};
};

// libjpeg jumps back here on error; all state is the caller's, so nothing is skipped.
bool encodeInto(JpegWrite& w) {
    const JpegImage& image = w.image;
    jpeg_compress_struct& cinfo = w.cinfo;
    cinfo.err = attachJpegErrorManager(w.errors);
    if (setjmp(w.errors.recovery))
        return false;
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &w.output, &w.outputSize);
    cinfo.image_width = static_cast<JDIMENSION>(image.width);
    cinfo.image_height = static_cast<JDIMENSION>(image.height);
    cinfo.input_components = image.samplesPerPixel();
    using L = JpegImage::Layout;
    cinfo.in_color_space = image.layout == L::Grey                              ? JCS_GRAYSCALE
                           : image.layout == L::Cmyk || image.layout == L::Ycck ? JCS_CMYK
                           : image.layout == L::TwoChannels                     ? JCS_UNKNOWN
                                                                                : JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; for RGB input they choose YCbCr
    // storage. They also reset quality and colour settings, so the overrides must follow.
    // jpeg_set_colorspace turns the Adobe marker on for YCCK, so the marker choice comes after it.
    jpeg_set_defaults(&cinfo);
    if (image.layout == L::Rgb)
        jpeg_set_colorspace(&cinfo, JCS_RGB);
    if (image.layout == L::Ycck)
        jpeg_set_colorspace(&cinfo, JCS_YCCK);
    if (image.layout == L::Cmyk || image.layout == L::Ycck)
        cinfo.write_Adobe_marker = image.adobeMarker ? TRUE : FALSE;
    jpeg_set_quality(&cinfo, image.quality, TRUE);
    // The progressive scan script is built from the component count and the stored colour space,
    // so both must be final by now.
    if (image.progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    const std::size_t rowBytes = std::size_t(image.width) * image.samplesPerPixel();
    w.row.resize(rowBytes);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        JSAMPROW pointer = w.row.data();
        if (image.rows)
            image.rows(y, w.row.data());
        else
            pointer = const_cast<JSAMPLE*>(image.data.data() + std::size_t(y) * rowBytes);
        jpeg_write_scanlines(&cinfo, &pointer, 1);
    }
    jpeg_finish_compress(&cinfo);
    return true;
}

} // namespace

std::vector<std::uint8_t> encodeJpeg(const JpegImage& image) {
    if (image.width <= 0 || image.height <= 0 ||
        (!image.rows && image.data.size() != std::size_t(image.width) * image.height *
                                                 std::size_t(image.samplesPerPixel())))
        return {};
    JpegWrite w{image};
    std::vector<std::uint8_t> bytes;
    // The library settles the output size when compression finishes, so the bytes are copied only
    // on success.
    if (encodeInto(w))
        bytes.assign(w.output, w.output + w.outputSize);
    jpeg_destroy_compress(&w.cinfo);
    // The memory destination allocated this buffer with malloc and leaves it to the caller;
    // jpeg_destroy_compress does not release it.
    std::free(w.output);
    return bytes;
}

} // namespace showsaver

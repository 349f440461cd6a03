#include "picture/picture.h"

#include <limits>
#include <new>

namespace showsaver {

std::unique_ptr<std::uint8_t[]> allocatePixelBlock(std::uint64_t size) {
    if (size > std::uint64_t(std::numeric_limits<std::int32_t>::max()))
        return nullptr;
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow)
                                               std::uint8_t[static_cast<std::size_t>(size)]);
}

void Picture::load(PictureKind kind, std::FILE* stream) {
    switch (kind) {
    case PictureKind::Png:
        loadPng(stream);
        return;
    case PictureKind::Jpeg:
        loadJpeg(stream);
        return;
    }
}

void Picture::clear() {
    pixels.reset();
    indexedPixels.reset();
    dibHeader.reset();
    loaded = 0;
    failed = 0;
    dithered = 0;
}

void Picture::buildHeader() {
    if (!dibHeader) {
        dibHeader.reset(new (std::nothrow) BitmapInfo{});
        if (!dibHeader)
            return;
    }
    BitmapInfoHeader& h = dibHeader->bmiHeader;
    h.biSize = sizeof(BitmapInfoHeader);
    h.biWidth = width;
    h.biHeight = -height;
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biCompression = 0;
    h.biSizeImage = 0;
    h.biXPelsPerMeter = 1000;
    h.biYPelsPerMeter = 1000;
    h.biClrUsed = 0;
    h.biClrImportant = 0;
}

} // namespace showsaver

// A photo-like 6000 x 4000 JPEG shared by the picture benchmarks: smooth gradients with a little
// noise, so that the coded data and the decoder's work are those of a real photograph.
#pragma once

#include "toolkit/jpeg_write.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace bench {

inline constexpr int PhotoWidth = 6000, PhotoHeight = 4000;

// A temporary file holding `bytes`, removed when the program ends.
inline std::FILE* temporaryFileOf(const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    return f;
}

// The file, rewound, for every call; made once per run.
inline std::FILE* photoJpeg() {
    static std::FILE* file = [] {
        showsaver::JpegImage image;
        image.width = PhotoWidth;
        image.height = PhotoHeight;
        image.quality = 90;
        image.rows = [](int y, std::uint8_t* p) {
            std::uint32_t noise = 12345u + std::uint32_t(y) * 2654435761u;
            for (int x = 0; x < PhotoWidth; ++x) {
                noise = noise * 1103515245u + 12345u;
                const int n = (noise >> 16) & 7;
                *p++ = static_cast<std::uint8_t>(x * 255 / PhotoWidth + n);
                *p++ = static_cast<std::uint8_t>(y * 255 / PhotoHeight + n);
                *p++ = static_cast<std::uint8_t>((x + y) * 127 / (PhotoWidth + PhotoHeight) + n);
            }
        };
        return temporaryFileOf(showsaver::encodeJpeg(image));
    }();
    std::rewind(file);
    return file;
}

} // namespace bench

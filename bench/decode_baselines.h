// The libraries' own plain decodes, the baselines of the picture benchmarks: the whole image into
// one R, G, B buffer through row pointers, buffer and rows obtained per decode as any whole-image
// decode must. `file` gives the file rewound on every call.
#pragma once

#include "picture/jpeg_error.h"
#include "picture/picture.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <memory>

namespace bench {

using RewoundFile = std::FILE* (*)();

// The player's own decode of the file into a picture, `load` a call on it (loadJpeg or loadPng);
// the case fails with `failure` if a decode fails.
template <typename Load>
void pictureLoads(benchmark::State& state, RewoundFile file, Load load, const char* failure) {
    showsaver::Picture picture;
    file();
    for (auto _ : state) {
        load(picture, file());
        if (picture.failed) {
            state.SkipWithError(failure);
            break;
        }
        benchmark::DoNotOptimize(picture.pixels.get());
    }
}

// libjpeg, as many rows a call as the library will give.
inline void libjpegReadScanlines(benchmark::State& state, RewoundFile file, int width, int height) {
    file();
    for (auto _ : state) {
        std::unique_ptr<JSAMPLE[]> buffer(new JSAMPLE[std::size_t(width) * height * 3]);
        std::unique_ptr<JSAMPROW[]> rows(new JSAMPROW[height]);
        for (int y = 0; y < height; ++y)
            rows[y] = buffer.get() + std::size_t(y) * width * 3;
        showsaver::JpegErrorManager errors;
        jpeg_decompress_struct cinfo{};
        cinfo.err = showsaver::attachJpegErrorManager(errors);
        if (setjmp(errors.recovery)) {
            jpeg_destroy_decompress(&cinfo);
            state.SkipWithError("libjpeg failed");
            break;
        }
        jpeg_create_decompress(&cinfo);
        jpeg_stdio_src(&cinfo, file());
        jpeg_read_header(&cinfo, TRUE);
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height)
            jpeg_read_scanlines(&cinfo, rows.get() + cinfo.output_scanline,
                                cinfo.output_height - cinfo.output_scanline);
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(buffer.get());
    }
}

// libpng's whole-image read.
inline void libpngWholeImageRead(benchmark::State& state, RewoundFile file, int width, int height) {
    file();
    for (auto _ : state) {
        std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[std::size_t(width) * height * 3]);
        std::unique_ptr<png_bytep[]> rows(new png_bytep[height]);
        for (int y = 0; y < height; ++y)
            rows[y] = buffer.get() + std::size_t(y) * width * 3;
        std::FILE* f = file();
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_read_struct(&png, &info, nullptr);
            state.SkipWithError("libpng failed");
            break;
        }
        png_init_io(png, f);
        png_read_info(png, info);
        png_read_update_info(png, info);
        png_read_image(png, rows.get());
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(buffer.get());
    }
}

} // namespace bench

// loadPng against libpng's own whole-image read of the same file into one buffer. The loader
// reads colour images straight into the padded pixel block, so the two should run alike; the
// ratio is printed at the end of the run.
#include "ratio_main.h"

#include "toolkit/png_write.h"
#include "picture/picture.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int Width = 4000, Height = 3000;

// A photo-like picture: smooth gradients with a little noise, so compression is realistic.
std::FILE* photoFile() {
    static std::FILE* file = [] {
        showsaver::PngImage image;
        image.width = Width;
        image.height = Height;
        image.colorType = 2;
        image.data.resize(std::size_t(Width) * Height * 3);
        std::uint32_t noise = 12345;
        std::uint8_t* p = image.data.data();
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                noise = noise * 1103515245 + 12345;
                const int n = (noise >> 16) & 7;
                *p++ = static_cast<std::uint8_t>(x * 255 / Width + n);
                *p++ = static_cast<std::uint8_t>(y * 255 / Height + n);
                *p++ = static_cast<std::uint8_t>((x + y) * 127 / (Width + Height) + n);
            }
        const std::vector<std::uint8_t> bytes = showsaver::encodePng(image);
        std::FILE* f = std::tmpfile();
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        return f;
    }();
    std::rewind(file);
    return file;
}

// The baseline obtains its buffer and row pointers per read, as any whole-image read must.
void LibpngWholeImageRead(benchmark::State& state) {
    photoFile();
    for (auto _ : state) {
        std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[std::size_t(Width) * Height * 3]);
        std::unique_ptr<png_bytep[]> rows(new png_bytep[Height]);
        for (int y = 0; y < Height; ++y)
            rows[y] = buffer.get() + std::size_t(y) * Width * 3;
        std::FILE* f = photoFile();
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png))) {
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

void PictureLoadPng(benchmark::State& state) {
    showsaver::Picture picture;
    photoFile();
    for (auto _ : state) {
        picture.loadPng(photoFile());
        if (picture.failed) {
            state.SkipWithError("loadPng failed");
            break;
        }
        benchmark::DoNotOptimize(picture.pixels.get());
    }
}

} // namespace

BENCHMARK(LibpngWholeImageRead)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(PictureLoadPng)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
static const bool paired = bench::ratioAgainst("PictureLoadPng", "LibpngWholeImageRead");
RATIO_BENCHMARK_MAIN()

// loadPng against libpng's own whole-image read of the same file into one buffer. The loader
// reads colour images straight into the padded pixel block, so the two should run alike; the
// ratio is printed at the end of the run.
#include "decode_baselines.h"
#include "photo.h"
#include "ratio_main.h"

#include "picture/picture.h"
#include "toolkit/png_write.h"

#include <benchmark/benchmark.h>

#include <cstdio>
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
        return bench::temporaryFileOf(showsaver::encodePng(image));
    }();
    std::rewind(file);
    return file;
}

void LibpngWholeImageRead(benchmark::State& state) {
    bench::libpngWholeImageRead(state, photoFile, Width, Height);
}

void PictureLoadPng(benchmark::State& state) {
    bench::pictureLoads(
        state, photoFile,
        [](showsaver::Picture& picture, std::FILE* file) { picture.loadPng(file); },
        "loadPng failed");
}

} // namespace

BENCHMARK(LibpngWholeImageRead)->Apply(bench::fiveRuns);
BENCHMARK(PictureLoadPng)->Apply(bench::fiveRuns);
static const bool paired = bench::ratioAgainst("PictureLoadPng", "LibpngWholeImageRead");
RATIO_BENCHMARK_MAIN()

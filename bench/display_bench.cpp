// The per-picture conversions for shallow displays and the dominant colour, each against one
// plain pass over the same bytes (a byte sum), at 1920 x 1080.
#include "ratio_main.h"

#include "display/display.h"
#include "picture/picture.h"
#include "slideshow/background.h"

#include <numeric>

namespace {

constexpr int Width = 1920, Height = 1080;

void fillPhoto(showsaver::Picture& picture) {
    picture.clear();
    picture.loaded = 1;
    picture.width = Width;
    picture.height = Height;
    picture.stride = showsaver::Picture::strideFor(Width);
    picture.pixels = showsaver::allocatePixelBlock(std::uint64_t(picture.stride) * Height);
    std::uint32_t noise = 99;
    for (int y = 0; y < Height; ++y) {
        std::uint8_t* p = picture.row(y);
        for (int x = 0; x < Width; ++x) {
            noise = noise * 1103515245 + 12345;
            const int n = (noise >> 16) & 15;
            *p++ = static_cast<std::uint8_t>(x * 255 / Width + n);
            *p++ = static_cast<std::uint8_t>(y * 255 / Height + n);
            *p++ = static_cast<std::uint8_t>((x ^ y) + n);
        }
    }
}

void setMpixels(benchmark::State& state) {
    state.counters["Mpixel/s"] = benchmark::Counter(
        double(Width) * Height * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void PlainPass(benchmark::State& state) {
    showsaver::Picture picture;
    fillPhoto(picture);
    const std::size_t bytes = std::size_t(picture.stride) * Height;
    for (auto _ : state) {
        const std::uint8_t* p = picture.pixels.get();
        benchmark::DoNotOptimize(std::accumulate(p, p + bytes, std::uint64_t(0)));
    }
    setMpixels(state);
}

void BuildIndexedCopy(benchmark::State& state) {
    showsaver::Picture picture;
    fillPhoto(picture);
    for (auto _ : state) {
        showsaver::buildIndexedCopy(picture);
        benchmark::DoNotOptimize(picture.indexedPixels.get());
    }
    setMpixels(state);
}

void ApplyOrderedDither(benchmark::State& state) {
    showsaver::buildDitherTables();
    showsaver::Picture picture;
    fillPhoto(picture);
    for (auto _ : state) {
        picture.dithered = 0;
        showsaver::applyOrderedDither(picture);
        benchmark::DoNotOptimize(picture.pixels.get());
    }
    setMpixels(state);
}

void ComputeDominantColour(benchmark::State& state) {
    showsaver::Picture picture;
    fillPhoto(picture);
    for (auto _ : state) {
        showsaver::computeDominantColour(picture);
        benchmark::DoNotOptimize(picture.dominantRed);
    }
    setMpixels(state);
}

} // namespace

BENCHMARK(PlainPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BuildIndexedCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(ApplyOrderedDither)->Unit(benchmark::kMillisecond);
BENCHMARK(ComputeDominantColour)->Unit(benchmark::kMillisecond);
static const bool paired = bench::ratioAgainst("BuildIndexedCopy", "PlainPass") &&
                           bench::ratioAgainst("ApplyOrderedDither", "PlainPass") &&
                           bench::ratioAgainst("ComputeDominantColour", "PlainPass");
RATIO_BENCHMARK_MAIN()

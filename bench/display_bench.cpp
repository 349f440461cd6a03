// The per-picture conversions for shallow displays and the dominant colour, each against one
// plain pass over the same bytes (a byte sum), at 1920 x 1080.
#include "photo_picture.h"
#include "ratio_main.h"

#include "display/display.h"
#include "picture/picture.h"
#include "slideshow/background.h"

#include <numeric>

namespace {

constexpr int Width = 1920, Height = 1080;

void fillPhoto(showsaver::Picture& picture) {
    bench::makePhotoPicture(picture, Width, Height);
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
    showsaver::DisplayState displayState;
    showsaver::buildDitherTables(displayState);
    showsaver::Picture picture;
    fillPhoto(picture);
    for (auto _ : state) {
        picture.dithered = 0;
        showsaver::applyOrderedDither(displayState, picture);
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

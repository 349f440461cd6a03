// The per-picture conversions for shallow displays and the dominant colour, each against one
// plain pass over the same bytes (a byte sum), at 1920 x 1080.
#include "photo_picture.h"
#include "ratio_main.h"

#include "display/display.h"
#include "picture/picture.h"
#include "slideshow/background.h"

#include <numeric>

namespace {

// PlainPass also takes its row count from Height, so the photo must be made at exactly this size.
constexpr int Width = 1920, Height = 1080;

// Times `pass` over a photo of the screen's size, in megapixels a second.
template <typename Pass> void overPhoto(benchmark::State& state, Pass pass) {
    // One picture, made before the timed loop, serves every iteration, so a pass that writes to it
    // hands its changes to the next.
    showsaver::Picture picture;
    bench::makePhotoPicture(picture, Width, Height);
    for (auto _ : state)
        pass(picture);
    // One iteration counts as 1920 x 1080 / 1e6 = 2.0736 megapixels.
    bench::setRate(state, "Mpixel/s", double(Width) * Height / 1e6);
}

void PlainPass(benchmark::State& state) {
    overPhoto(state, [](const showsaver::Picture& picture) {
        const std::uint8_t* p = picture.pixels.get();
        const std::size_t bytes = std::size_t(picture.stride) * Height;
        // The 64-bit start value sets the type std::accumulate adds in; handing over the sum keeps
        // the compiler from dropping the loop.
        benchmark::DoNotOptimize(std::accumulate(p, p + bytes, std::uint64_t(0)));
    });
}

void BuildIndexedCopy(benchmark::State& state) {
    overPhoto(state, [](showsaver::Picture& picture) {
        showsaver::buildIndexedCopy(picture);
        benchmark::DoNotOptimize(picture.indexedPixels.get());
    });
}

void ApplyOrderedDither(benchmark::State& state) {
    showsaver::DisplayState displayState;
    // The tables are built once, outside the timing, and shared by all the passes.
    showsaver::buildDitherTables(displayState);
    overPhoto(state, [&](showsaver::Picture& picture) {
        // The picture is reused, so its mark is cleared before each call; the pixels themselves
        // are not reloaded.
        picture.dithered = 0;
        showsaver::applyOrderedDither(displayState, picture);
        benchmark::DoNotOptimize(picture.pixels.get());
    });
}

void ComputeDominantColour(benchmark::State& state) {
    overPhoto(state, [](showsaver::Picture& picture) {
        showsaver::computeDominantColour(picture);
        benchmark::DoNotOptimize(picture.dominantRed);
    });
}

} // namespace

BENCHMARK(PlainPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BuildIndexedCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(ApplyOrderedDither)->Unit(benchmark::kMillisecond);
BENCHMARK(ComputeDominantColour)->Unit(benchmark::kMillisecond);
// The names must match the registered cases, and && stops at the first pairing that returns false.
static const bool paired = bench::ratioAgainst("BuildIndexedCopy", "PlainPass") &&
                           bench::ratioAgainst("ApplyOrderedDither", "PlainPass") &&
                           bench::ratioAgainst("ComputeDominantColour", "PlainPass");
RATIO_BENCHMARK_MAIN()

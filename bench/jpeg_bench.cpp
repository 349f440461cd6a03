// loadJpeg against libjpeg's own decode of the same file into one buffer. The loader reads one
// scanline at a time into a small row block and reorders it into the padded pixel block while
// the row is still in cache, so the two should run alike; the ratio is printed at the end.
#include "decode_baselines.h"
#include "photo.h"
#include "ratio_main.h"

#include "picture/picture.h"

#include <benchmark/benchmark.h>

namespace {

using bench::PhotoHeight;
using bench::PhotoWidth;

void LibjpegReadScanlines(benchmark::State& state) {
    bench::libjpegReadScanlines(state, bench::photoJpeg, PhotoWidth, PhotoHeight);
}

void PictureLoadJpeg(benchmark::State& state) {
    bench::pictureLoads(
        state, bench::photoJpeg,
        [](showsaver::Picture& picture, std::FILE* file) { picture.loadJpeg(file); },
        "loadJpeg failed");
}

} // namespace

BENCHMARK(LibjpegReadScanlines)->Apply(bench::fiveRuns);
BENCHMARK(PictureLoadJpeg)->Apply(bench::fiveRuns);
static const bool paired = bench::ratioAgainst("PictureLoadJpeg", "LibjpegReadScanlines");
RATIO_BENCHMARK_MAIN()

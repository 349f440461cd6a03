// Fit of a 6000 x 4000 photo into 1920 x 1080 (one halving to 3000 x 2000, then interpolation
// to 1620 x 1080) against one plain copy of the source bytes, with the source rate in Mpixel/s.
// A third case measures the peak heap use of a full-size load plus Fit and sets it beside what
// the steps must hold at once: the picture's block and the fitted block (the halvings and the
// interpolation go row by row, with no block between them).
#include "heap_peak.h"
#include "photo.h"
#include "ratio_main.h"

#include "picture/picture.h"
#include "picture/row_kernels.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

using bench::heapInUse;
using bench::peakInUse;
using bench::PhotoHeight;
using bench::PhotoWidth;
using bench::sampling;

constexpr int TargetWidth = 1920, TargetHeight = 1080;

const std::vector<std::uint8_t>& sourcePixels() {
    static const std::vector<std::uint8_t> pixels = [] {
        showsaver::Picture picture;
        picture.loadJpeg(bench::photoJpeg());
        const std::size_t size = std::size_t(picture.stride) * picture.height;
        return std::vector<std::uint8_t>(picture.pixels.get(), picture.pixels.get() + size);
    }();
    return pixels;
}

void setSource(showsaver::Picture& picture) {
    const std::vector<std::uint8_t>& source = sourcePixels();
    picture.clear();
    picture.loaded = 1;
    picture.width = PhotoWidth;
    picture.height = PhotoHeight;
    picture.stride = showsaver::Picture::strideFor(PhotoWidth);
    picture.channels = 3;
    picture.pixels = showsaver::takePixelBlock(source.size());
    std::memcpy(picture.pixels.get(), source.data(), source.size());
}

void sourceRate(benchmark::State& state) {
    state.counters["Mpixel/s"] = benchmark::Counter(double(PhotoWidth) * PhotoHeight / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

void CopySourceBytes(benchmark::State& state) {
    const std::vector<std::uint8_t>& source = sourcePixels();
    std::vector<std::uint8_t> target(source.size(), 1);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    sourceRate(state);
}

void PictureFit(benchmark::State& state) {
    showsaver::Picture picture;
    for (auto _ : state) {
        state.PauseTiming();
        setSource(picture);
        state.ResumeTiming();
        picture.Fit(TargetWidth, TargetHeight);
        benchmark::DoNotOptimize(picture.pixels.get());
    }
    if (picture.width != 1620 || picture.height != 1080)
        state.SkipWithError("unexpected fitted size");
    sourceRate(state);
}

void LoadAndFitPeakHeap(benchmark::State& state) {
    for (auto _ : state) {
        showsaver::Picture picture;
        showsaver::releaseSparePixelBlocks(); // as at a show's start: nothing to reuse
        const std::size_t before = heapInUse();
        peakInUse = before;
        sampling = true;
        picture.loadJpeg(bench::photoJpeg());
        picture.Fit(TargetWidth, TargetHeight);
        sampling = false;
        const double mb = 1e6;
        const double pictureBlock = double(showsaver::Picture::strideFor(PhotoWidth)) * PhotoHeight;
        const double fittedBlock = double(showsaver::Picture::strideFor(1620)) * 1080;
        state.counters["peakMB"] = double(peakInUse - before) / mb;
        state.counters["boundMB"] = (pictureBlock + fittedBlock) / mb;
    }
}

} // namespace

BENCHMARK(CopySourceBytes)->Apply(bench::fiveRuns);
BENCHMARK(PictureFit)->Apply(bench::fiveRuns);
BENCHMARK(LoadAndFitPeakHeap)->Unit(benchmark::kMillisecond)->Iterations(1);
static const bool paired = bench::ratioAgainst("PictureFit", "CopySourceBytes");
// Which form of the row kernels the processor running the program got, in the table's heading.
static const bool form =
    (benchmark::AddCustomContext("row_kernels",
                                 showsaver::rowKernelFormName(showsaver::rowKernelForm())),
     true);
RATIO_BENCHMARK_MAIN()

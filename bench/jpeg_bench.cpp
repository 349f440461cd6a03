// loadJpeg against libjpeg's own decode of the same file into one buffer. The loader reads one
// scanline at a time into a small row block and reorders it into the padded pixel block while
// the row is still in cache, so the two should run alike; the ratio is printed at the end.
#include "photo.h"
#include "ratio_main.h"

#include "picture/jpeg_error.h"
#include "picture/picture.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using bench::PhotoHeight;
using bench::PhotoWidth;

// The library's plain decode: the whole image into one R, G, B buffer through row pointers, as
// many rows a call as the library will give. The buffer is obtained per decode, as any decode
// must.
void LibjpegReadScanlines(benchmark::State& state) {
    bench::photoJpeg();
    for (auto _ : state) {
        std::unique_ptr<JSAMPLE[]> buffer(new JSAMPLE[std::size_t(PhotoWidth) * PhotoHeight * 3]);
        std::unique_ptr<JSAMPROW[]> rows(new JSAMPROW[PhotoHeight]);
        for (int y = 0; y < PhotoHeight; ++y)
            rows[y] = buffer.get() + std::size_t(y) * PhotoWidth * 3;
        showsaver::JpegErrorManager errors;
        jpeg_decompress_struct cinfo{};
        cinfo.err = showsaver::attachJpegErrorManager(errors);
        if (setjmp(errors.recovery)) {
            jpeg_destroy_decompress(&cinfo);
            state.SkipWithError("libjpeg failed");
            break;
        }
        jpeg_create_decompress(&cinfo);
        jpeg_stdio_src(&cinfo, bench::photoJpeg());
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

void PictureLoadJpeg(benchmark::State& state) {
    showsaver::Picture picture;
    bench::photoJpeg();
    for (auto _ : state) {
        picture.loadJpeg(bench::photoJpeg());
        if (picture.failed) {
            state.SkipWithError("loadJpeg failed");
            break;
        }
        benchmark::DoNotOptimize(picture.pixels.get());
    }
}

} // namespace

BENCHMARK(LibjpegReadScanlines)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(PictureLoadJpeg)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
static const bool paired = bench::ratioAgainst("PictureLoadJpeg", "LibjpegReadScanlines");
RATIO_BENCHMARK_MAIN()

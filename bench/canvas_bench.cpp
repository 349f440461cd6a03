// The software canvas's bulk drawing at 1920 x 1080: a background fill and 24-bit picture rows,
// in the depth classes a screen has, each against a plain pass over the same bytes (32-bit stores
// for fills, one memcpy of the canvas's bytes for rows).
#include "photo_picture.h"
#include "ratio_main.h"

#include "picture/picture.h"
#include "platform/canvas.h"
#include "platform/software/software_canvas.h"

#include <cstring>
#include <vector>

namespace {

using showsaver::software::PixelFormat;
namespace software = showsaver::software;
namespace platform = showsaver::platform;

constexpr int Width = 1920, Height = 1080;

void setMpixels(benchmark::State& state) {
    state.counters["Mpixel/s"] = benchmark::Counter(
        double(Width) * Height * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// The canvas alone, with no observer to tell.
void quiet() {
    software::setCanvasObserver(nullptr);
    software::resetCanvases();
}

// 32-bit stores over as many bytes as a 32-bit canvas of the benchmark's size holds.
void PlainStores(benchmark::State& state) {
    std::vector<std::uint32_t> words(std::size_t(Width) * Height);
    std::uint32_t value = 0x123456;
    for (auto _ : state) {
        std::fill(words.begin(), words.end(), value++);
        benchmark::DoNotOptimize(words.data());
        benchmark::ClobberMemory();
    }
    setMpixels(state);
}

// One copy of as many bytes as a 32-bit canvas of the benchmark's size holds.
void PlainCopy(benchmark::State& state) {
    std::vector<std::uint8_t> from(std::size_t(Width) * Height * 4, 7), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    setMpixels(state);
}

void Fill(benchmark::State& state, PixelFormat format) {
    quiet();
    software::ScopedCanvas canvas({Width, Height}, format);
    platform::SolidBrush brush(platform::colourRef(0x40, 0x80, 0xC0));
    for (auto _ : state) {
        platform::fillRect(canvas, {0, 0, Width, Height}, brush.get());
        benchmark::ClobberMemory();
    }
    setMpixels(state);
}

void Rows(benchmark::State& state, PixelFormat format) {
    quiet();
    showsaver::Picture picture;
    bench::makePhotoPicture(picture, Width, Height);
    software::ScopedCanvas canvas({Width, Height}, format);
    const platform::PixelRows rows{picture.pixels.get(),
                                   std::size_t(picture.stride),
                                   Width,
                                   Height,
                                   platform::PixelRowFormat::Bgr24,
                                   {}};
    for (auto _ : state) {
        platform::drawPixelRows(canvas, {0, 0}, {Width, Height}, rows);
        benchmark::ClobberMemory();
    }
    setMpixels(state);
}

} // namespace

BENCHMARK(PlainStores)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainCopy)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Fill, Bgrx32, PixelFormat::Bgrx32)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Fill, Bgr24, PixelFormat::Bgr24)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Fill, Rgb565, PixelFormat::Rgb565)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Fill, Indexed8, PixelFormat::Indexed8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Rows, Bgrx32, PixelFormat::Bgrx32)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Rows, Bgr24, PixelFormat::Bgr24)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Rows, Rgb565, PixelFormat::Rgb565)->Unit(benchmark::kMillisecond);
static const bool paired = bench::ratioAgainst("Fill/Bgrx32", "PlainStores") &&
                           bench::ratioAgainst("Fill/Bgr24", "PlainStores") &&
                           bench::ratioAgainst("Fill/Rgb565", "PlainStores") &&
                           bench::ratioAgainst("Fill/Indexed8", "PlainStores") &&
                           bench::ratioAgainst("Rows/Bgrx32", "PlainCopy") &&
                           bench::ratioAgainst("Rows/Bgr24", "PlainCopy") &&
                           bench::ratioAgainst("Rows/Rgb565", "PlainCopy");
RATIO_BENCHMARK_MAIN()

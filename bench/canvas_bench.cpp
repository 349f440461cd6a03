// The software canvas's bulk drawing at 1920 x 1080: a background fill and 24-bit picture rows,
// in the depth classes a screen has, each against a plain pass over the same bytes: 32-bit stores
// over as many bytes as the canvas holds for a fill, one memcpy of that many bytes for rows.
//
// The row conversions alone, in each form the processor runs, over a 3840 x 2160 frame of 24-bit
// rows into 16-bit and 32-bit pixels, against one memcpy of the bytes they write.
#include "photo_picture.h"
#include "ratio_main.h"

#include "picture/picture.h"
#include "platform/canvas.h"
#include "platform/software/pixel_kernels.h"
#include "platform/software/software_canvas.h"

#include <cstring>
#include <string>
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

constexpr std::size_t Pixels = std::size_t(Width) * Height;

// 32-bit stores over `Bytes` bytes; the count is a constant, so the compiler may widen them.
template <std::size_t Bytes> void PlainStores(benchmark::State& state) {
    std::vector<std::uint32_t> words(Bytes / 4);
    std::uint32_t value = 0x123456;
    for (auto _ : state) {
        std::fill_n(words.data(), Bytes / 4, value++);
        benchmark::DoNotOptimize(words.data());
        benchmark::ClobberMemory();
    }
    setMpixels(state);
}

// One copy of `Bytes` bytes.
template <std::size_t Bytes> void PlainCopy(benchmark::State& state) {
    std::vector<std::uint8_t> from(Bytes, 7), to(Bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), Bytes);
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

constexpr int Width4k = 3840, Height4k = 2160;
constexpr std::size_t Pixels4k = std::size_t(Width4k) * Height4k;

void Convert4k(benchmark::State& state, software::RowConversion convert, std::size_t bytesOut) {
    showsaver::Picture picture;
    bench::makePhotoPicture(picture, Width4k, Height4k);
    std::vector<std::uint8_t> to(Pixels4k * bytesOut);
    for (auto _ : state) {
        for (int y = 0; y < Height4k; ++y)
            convert(to.data() + std::size_t(y) * Width4k * bytesOut, picture.row(y), Width4k);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

const char* formName(software::PixelKernelForm form) {
    switch (form) {
    case software::PixelKernelForm::Plain:
        return "Plain";
    case software::PixelKernelForm::Sse2:
        return "Sse2";
    case software::PixelKernelForm::Ssse3:
        return "Ssse3";
    case software::PixelKernelForm::Avx2:
        return "Avx2";
    }
    return "?";
}

const bool conversionsRegistered = [] {
    for (const software::PixelKernelForm form : software::pixelKernelForms()) {
        const software::PixelKernels& k = software::pixelKernelsOf(form);
        const std::string to565 = std::string("Convert4k_565/") + formName(form);
        const std::string toX32 = std::string("Convert4k_x32/") + formName(form);
        benchmark::RegisterBenchmark(to565.c_str(), Convert4k, k.bgr24To565, std::size_t(2))
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(toX32.c_str(), Convert4k, k.bgr24ToBgrx32, std::size_t(4))
            ->Unit(benchmark::kMillisecond);
        bench::ratioAgainst(to565, "PlainCopy<2 * Pixels4k>");
        bench::ratioAgainst(toX32, "PlainCopy<4 * Pixels4k>");
    }
    return true;
}();

} // namespace

BENCHMARK_TEMPLATE(PlainCopy, 2 * Pixels4k)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(PlainCopy, 4 * Pixels4k)->Unit(benchmark::kMillisecond);
// The baselines for 4, 3, 2 and 1 bytes a pixel.
BENCHMARK_TEMPLATE(PlainStores, 4 * Pixels)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(PlainStores, 3 * Pixels)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(PlainStores, 2 * Pixels)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(PlainStores, Pixels)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(PlainCopy, 4 * Pixels)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(PlainCopy, 3 * Pixels)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(PlainCopy, 2 * Pixels)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Fill, Bgrx32, PixelFormat::Bgrx32)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Fill, Bgr24, PixelFormat::Bgr24)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Fill, Rgb565, PixelFormat::Rgb565)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Fill, Indexed8, PixelFormat::Indexed8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Rows, Bgrx32, PixelFormat::Bgrx32)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Rows, Bgr24, PixelFormat::Bgr24)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Rows, Rgb565, PixelFormat::Rgb565)->Unit(benchmark::kMillisecond);
static const bool paired = bench::ratioAgainst("Fill/Bgrx32", "PlainStores<4 * Pixels>") &&
                           bench::ratioAgainst("Fill/Bgr24", "PlainStores<3 * Pixels>") &&
                           bench::ratioAgainst("Fill/Rgb565", "PlainStores<2 * Pixels>") &&
                           bench::ratioAgainst("Fill/Indexed8", "PlainStores<Pixels>") &&
                           bench::ratioAgainst("Rows/Bgrx32", "PlainCopy<4 * Pixels>") &&
                           bench::ratioAgainst("Rows/Bgr24", "PlainCopy<3 * Pixels>") &&
                           bench::ratioAgainst("Rows/Rgb565", "PlainCopy<2 * Pixels>");
RATIO_BENCHMARK_MAIN()

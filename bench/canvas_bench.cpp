// The software canvas's bulk drawing at 1920 x 1080: a background fill and 24-bit picture rows,
// in the depth classes a screen has, each against a plain pass over the same bytes: 32-bit stores
// over as many bytes as the canvas holds for a fill, one memcpy of that many bytes for rows.
// Whole reads of the canvas as shown, and a whole canvas of 8-bit rows whose colours repeat its
// palette, against one memcpy of as many bytes as they write. Then a small picture's 8-bit rows
// on an 8-bit screen, as the floating mode draws them a thousand times a second, with the
// palette's earlier matches kept, against the first draw with a palette, which matches each of
// the rows' 256 colours to it.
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

// The whole canvas read as the display shows it (what the page's preview takes for every frame).
void Shown(benchmark::State& state, PixelFormat format) {
    quiet();
    software::ScopedCanvas canvas({Width, Height}, format);
    std::vector<std::uint32_t> to(Pixels);
    for (auto _ : state) {
        software::readShown(canvas, to.data(), Width);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    setMpixels(state);
}

// 8-bit rows of the whole canvas whose colours repeat the 8-bit canvas's palette, as the floating
// picture is drawn in palette mode, so that every index is kept.
void KeptIndexedRows(benchmark::State& state) {
    quiet();
    std::vector<platform::PaletteEntry> colours(236);
    for (std::size_t i = 0; i < colours.size(); ++i)
        colours[i] = {std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i * 7), 0};
    std::vector<std::uint8_t> bits(Pixels);
    for (std::size_t i = 0; i < bits.size(); ++i)
        bits[i] = std::uint8_t(i * 13 % colours.size());
    software::ScopedCanvas canvas({Width, Height}, PixelFormat::Indexed8);
    const platform::PaletteHandle palette = platform::createPalette(colours);
    (void)platform::selectBackgroundPalette(canvas, palette);
    const platform::PixelRows rows{bits.data(), std::size_t(Width), Width, Height,
                                   platform::PixelRowFormat::Indexed8, colours};
    for (auto _ : state) {
        platform::drawPixelRows(canvas, {0, 0}, {Width, Height}, rows);
        benchmark::ClobberMemory();
    }
    platform::deletePalette(palette);
    setMpixels(state);
}

// 8-bit rows of SmallWidth x SmallHeight with a table of 256 colours, on an 8-bit canvas whose
// palette holds the same colours: a new palette for every draw (`fresh`), or one for all.
constexpr int SmallWidth = 64, SmallHeight = 48;
void IndexedRows(benchmark::State& state, bool fresh) {
    quiet();
    std::vector<platform::PaletteEntry> colours(256);
    for (std::size_t i = 0; i < colours.size(); ++i)
        colours[i] = {std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i * 7), 0};
    std::vector<std::uint8_t> bits(std::size_t(SmallWidth) * SmallHeight);
    for (std::size_t i = 0; i < bits.size(); ++i)
        bits[i] = std::uint8_t(i * 13);
    software::ScopedCanvas canvas({SmallWidth, SmallHeight}, PixelFormat::Indexed8);
    const platform::PixelRows rows{bits.data(), std::size_t(SmallWidth), SmallWidth,
                                   SmallHeight, platform::PixelRowFormat::Indexed8, colours};
    platform::PaletteHandle kept = platform::createPalette(colours);
    (void)platform::selectBackgroundPalette(canvas, kept);
    for (auto _ : state) {
        platform::PaletteHandle palette = kept;
        if (fresh) {
            palette = platform::createPalette(colours);
            (void)platform::selectBackgroundPalette(canvas, palette);
        }
        platform::drawPixelRows(canvas, {0, 0}, {SmallWidth, SmallHeight}, rows);
        benchmark::ClobberMemory();
        if (fresh) {
            (void)platform::selectBackgroundPalette(canvas, kept);
            platform::deletePalette(palette);
        }
    }
    platform::deletePalette(kept);
    state.counters["draws/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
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
    case software::PixelKernelForm::Simd128:
        return "Simd128";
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
BENCHMARK_TEMPLATE(PlainCopy, Pixels)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Fill, Bgrx32, PixelFormat::Bgrx32)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Fill, Bgr24, PixelFormat::Bgr24)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Fill, Rgb565, PixelFormat::Rgb565)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Fill, Indexed8, PixelFormat::Indexed8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Rows, Bgrx32, PixelFormat::Bgrx32)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Rows, Bgr24, PixelFormat::Bgr24)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Rows, Rgb565, PixelFormat::Rgb565)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Shown, Bgrx32, PixelFormat::Bgrx32)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Shown, Rgb565, PixelFormat::Rgb565)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Shown, Indexed8, PixelFormat::Indexed8)->Unit(benchmark::kMillisecond);
BENCHMARK(KeptIndexedRows)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(IndexedRows, FirstDraw, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(IndexedRows, KeptMatches, false)->Unit(benchmark::kMicrosecond);
static const bool paired = bench::ratioAgainst("Fill/Bgrx32", "PlainStores<4 * Pixels>") &&
                           bench::ratioAgainst("Fill/Bgr24", "PlainStores<3 * Pixels>") &&
                           bench::ratioAgainst("Fill/Rgb565", "PlainStores<2 * Pixels>") &&
                           bench::ratioAgainst("Fill/Indexed8", "PlainStores<Pixels>") &&
                           bench::ratioAgainst("Rows/Bgrx32", "PlainCopy<4 * Pixels>") &&
                           bench::ratioAgainst("Rows/Bgr24", "PlainCopy<3 * Pixels>") &&
                           bench::ratioAgainst("Rows/Rgb565", "PlainCopy<2 * Pixels>") &&
                           bench::ratioAgainst("Shown/Bgrx32", "PlainCopy<4 * Pixels>") &&
                           bench::ratioAgainst("Shown/Rgb565", "PlainCopy<4 * Pixels>") &&
                           bench::ratioAgainst("Shown/Indexed8", "PlainCopy<4 * Pixels>") &&
                           bench::ratioAgainst("KeptIndexedRows", "PlainCopy<Pixels>") &&
                           bench::ratioAgainst("IndexedRows/KeptMatches", "IndexedRows/FirstDraw");
RATIO_BENCHMARK_MAIN()

// The first picture of a show on screen, from start to finish: the player starts on the headless
// backend at 1920 x 1080, decodes the show's one 6000 x 4000 picture, fits it (to 1620 x 1080),
// composes the frame and copies it to the screen. Measured against the library's own decode of the
// same file into one buffer, for a JPEG show and a PNG show. A third pair of cases takes the peak
// heap in use during such a run, against the decoded full-size picture's block.
#include "photo.h"
#include "ratio_main.h"

#include "archive/show_writer.h"
#include "common/show_events.h"
#include "picture/jpeg_error.h"
#include "picture/picture.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_canvas.h"
#include "platform/headless/headless_window.h"
#include "settings/show_settings.h"
#include "shell/entry.h"
#include "toolkit/headless_run.h"
#include "toolkit/png_write.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#define HEAP_IN_USE_KNOWN 1
#endif

namespace {

using bench::PhotoHeight;
using bench::PhotoWidth;
namespace fs = std::filesystem;

constexpr int ScreenWidth = 1920, ScreenHeight = 1080;
constexpr double FullSizeBlock = double(showsaver::Picture::strideFor(PhotoWidth)) * PhotoHeight;

// Heap in use, sampled after every allocation through operator new while `sampling` is set.
bool sampling = false;
std::size_t peakInUse = 0;

std::size_t heapInUse() {
#ifdef HEAP_IN_USE_KNOWN
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#else
    return 0;
#endif
}

void* allocate(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p != nullptr && sampling)
        peakInUse = std::max(peakInUse, heapInUse());
    return p;
}

std::vector<std::uint8_t> fileBytes(std::FILE* f) {
    std::vector<std::uint8_t> bytes;
    std::fseek(f, 0, SEEK_END);
    bytes.resize(static_cast<std::size_t>(std::ftell(f)));
    std::rewind(f);
    if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
        bytes.clear();
    return bytes;
}

// The same photo as a PNG file (made once: a 24-MP PNG takes a while to compress).
std::FILE* photoPng() {
    static std::FILE* file = [] {
        showsaver::Picture picture;
        picture.loadJpeg(bench::photoJpeg());
        showsaver::PngImage image = showsaver::pngFromPicture(picture);
        const std::vector<std::uint8_t> bytes = showsaver::encodePng(image);
        std::FILE* f = std::tmpfile();
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        return f;
    }();
    std::rewind(file);
    return file;
}

// A show holding the one picture, in slide show mode so the first frame is copied whole, with no
// sound; written once per kind into a folder of its own.
// The run's folder, removed with its files when the program ends.
struct RunFolder {
    fs::path path = fs::temp_directory_path() / ("first_frame_bench_" + std::to_string(getpid()));
    RunFolder() { fs::create_directories(path); }
    ~RunFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

std::string showFile(showsaver::PictureKind kind) {
    static const RunFolder folder;
    const fs::path& dir = folder.path;
    const bool png = kind == showsaver::PictureKind::Png;
    const fs::path picture = dir / (png ? "photo.png" : "photo.jpg");
    const fs::path show = dir / (png ? "png.scr" : "jpeg.scr");
    if (fs::exists(show))
        return show.string();
    const std::vector<std::uint8_t> bytes = fileBytes(png ? photoPng() : bench::photoJpeg());
    std::FILE* out = std::fopen(picture.string().c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    showsaver::ShowContents contents;
    contents.preset.mode = 2;
    contents.preset.delay = 60;
    contents.preset.mute = 1;
    contents.trailer.presetFlag = 1;
    contents.pictures.push_back({picture.string(), kind, std::nullopt});
    out = std::fopen(show.string().c_str(), "wb");
    const bool written = !showsaver::writeShow(contents, out);
    std::fclose(out);
    return written ? show.string() : std::string();
}

int framesShown = 0, fittedWidth = 0, fittedHeight = 0;

void countFrames(const showsaver::ShowEvent& e) {
    if (e.kind == showsaver::ShowEventKind::Frame && !e.failed) {
        ++framesShown;
        fittedWidth = e.width;
        fittedHeight = e.height;
    }
}

// One run of the player that ends right after the first frame.
bool firstFrame(const std::string& show) {
    showsaver::resetRunningShow();
    showsaver::headless::setModulePath(show);
    showsaver::headless::setScreen({ScreenWidth, ScreenHeight}, 32);
    showsaver::headless::setCursorPosition({ScreenWidth / 2, ScreenHeight / 2});
    showsaver::headless::setCommandLine("\"" + show + "\" /s");
    showsaver::headless::setRunEnd(100); // the frame comes at 2 ms of virtual time
    framesShown = 0;
    showsaver::setShowEventSink(countFrames);
    showsaver::runShowsaver();
    showsaver::setShowEventSink(nullptr);
    return framesShown == 1 && fittedWidth == 1620 && fittedHeight == 1080;
}

void runFirstFrames(benchmark::State& state, showsaver::PictureKind kind) {
    const std::string show = showFile(kind);
    if (show.empty()) {
        state.SkipWithError("cannot write the show");
        return;
    }
    for (auto _ : state)
        if (!firstFrame(show)) {
            state.SkipWithError("the first frame did not show the fitted picture");
            break;
        }
}

void FirstFrameJpegShow(benchmark::State& state) {
    runFirstFrames(state, showsaver::PictureKind::Jpeg);
}

void FirstFramePngShow(benchmark::State& state) {
    runFirstFrames(state, showsaver::PictureKind::Png);
}

// The library's plain decode: the whole image into one R, G, B buffer obtained per decode.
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

// libpng's whole-image read into one buffer obtained per read.
void LibpngWholeImageRead(benchmark::State& state) {
    photoPng();
    for (auto _ : state) {
        std::unique_ptr<std::uint8_t[]> buffer(
            new std::uint8_t[std::size_t(PhotoWidth) * PhotoHeight * 3]);
        std::unique_ptr<png_bytep[]> rows(new png_bytep[PhotoHeight]);
        for (int y = 0; y < PhotoHeight; ++y)
            rows[y] = buffer.get() + std::size_t(y) * PhotoWidth * 3;
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_read_struct(&png, &info, nullptr);
            state.SkipWithError("libpng failed");
            break;
        }
        png_init_io(png, photoPng());
        png_read_info(png, info);
        png_read_update_info(png, info);
        png_read_image(png, rows.get());
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(buffer.get());
    }
}

// Peak heap of one first-frame run (spare blocks freed first, as at the show's start), and of the
// picture cycle alone: a decode told the target, then Fit.
void peakOfRun(benchmark::State& state, showsaver::PictureKind kind) {
    const std::string show = showFile(kind);
    for (auto _ : state) {
        showsaver::releaseSparePixelBlocks();
        std::size_t before = heapInUse();
        peakInUse = before;
        sampling = true;
        const bool shown = firstFrame(show);
        sampling = false;
        state.counters["runPeakMB"] = double(peakInUse - before) / 1e6;
        if (!shown)
            state.SkipWithError("the first frame did not show the fitted picture");

        showsaver::releaseSparePixelBlocks();
        showsaver::Picture picture;
        before = heapInUse();
        peakInUse = before;
        sampling = true;
        const showsaver::FitTarget target{ScreenWidth, ScreenHeight};
        if (kind == showsaver::PictureKind::Png)
            picture.loadPng(photoPng(), target);
        else
            picture.loadJpeg(bench::photoJpeg(), target);
        picture.resample(ScreenWidth, ScreenHeight);
        sampling = false;
        state.counters["cyclePeakMB"] = double(peakInUse - before) / 1e6;
        state.counters["fullSizeMB"] = FullSizeBlock / 1e6;
        const std::string name = kind == showsaver::PictureKind::Png ? "PNG" : "JPEG";
        bench::ratioValue("peak heap of the " + name + " first-frame run / full-size picture",
                          state.counters["runPeakMB"] * 1e6 / FullSizeBlock);
        bench::ratioValue("peak heap of the " + name + " decode and fit / full-size picture",
                          state.counters["cyclePeakMB"] * 1e6 / FullSizeBlock);
    }
}

void PeakHeapJpegShow(benchmark::State& state) {
    peakOfRun(state, showsaver::PictureKind::Jpeg);
}

void PeakHeapPngShow(benchmark::State& state) {
    peakOfRun(state, showsaver::PictureKind::Png);
}

} // namespace

void* operator new(std::size_t size) {
    if (void* p = allocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = allocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

BENCHMARK(LibjpegReadScanlines)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(FirstFrameJpegShow)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(LibpngWholeImageRead)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(FirstFramePngShow)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(PeakHeapJpegShow)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(PeakHeapPngShow)->Unit(benchmark::kMillisecond)->Iterations(1);
static const bool pairedJpeg = bench::ratioAgainst("FirstFrameJpegShow", "LibjpegReadScanlines");
static const bool pairedPng = bench::ratioAgainst("FirstFramePngShow", "LibpngWholeImageRead");
RATIO_BENCHMARK_MAIN()

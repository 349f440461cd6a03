// The first picture of a show on screen, from start to finish: the player starts on the headless
// backend at 1920 x 1080, decodes the show's one 6000 x 4000 picture, fits it (to 1620 x 1080),
// composes the frame and copies it to the screen. Measured against the library's own decode of the
// same file into one buffer, for a JPEG show and a PNG show. A third pair of cases takes the peak
// heap in use during such a run, against the decoded full-size picture's block.
#include "decode_baselines.h"
#include "heap_peak.h"
#include "photo.h"
#include "ratio_main.h"

#include "archive/show_writer.h"
#include "common/show_events.h"
#include "picture/picture.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_canvas.h"
#include "platform/headless/headless_window.h"
#include "settings/show_settings.h"
#include "shell/entry.h"
#include "slideshow/run_context.h"
#include "toolkit/headless_run.h"
#include "toolkit/png_write.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

using bench::heapInUse;
using bench::peakInUse;
using bench::PhotoHeight;
using bench::PhotoWidth;
using bench::sampling;
namespace fs = std::filesystem;

constexpr int ScreenWidth = 1920, ScreenHeight = 1080;
constexpr double FullSizeBlock = double(showsaver::Picture::strideFor(PhotoWidth)) * PhotoHeight;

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
        return bench::temporaryFileOf(showsaver::encodePng(image));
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
    showsaver::headless::reset();
    showsaver::headless::setModulePath(show);
    showsaver::headless::setScreen({ScreenWidth, ScreenHeight}, 32);
    showsaver::headless::setCursorPosition({ScreenWidth / 2, ScreenHeight / 2});
    showsaver::headless::setCommandLine("\"" + show + "\" /s");
    showsaver::headless::setRunEnd(100); // the frame comes at 2 ms of virtual time
    framesShown = 0;
    showsaver::RunContext run;
    run.events = countFrames;
    showsaver::runShowsaver(run);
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

void LibjpegReadScanlines(benchmark::State& state) {
    bench::libjpegReadScanlines(state, bench::photoJpeg, PhotoWidth, PhotoHeight);
}

void LibpngWholeImageRead(benchmark::State& state) {
    bench::libpngWholeImageRead(state, photoPng, PhotoWidth, PhotoHeight);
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

BENCHMARK(LibjpegReadScanlines)->Apply(bench::fiveRuns);
BENCHMARK(FirstFrameJpegShow)->Apply(bench::fiveRuns);
BENCHMARK(LibpngWholeImageRead)->Apply(bench::fiveRuns);
BENCHMARK(FirstFramePngShow)->Apply(bench::fiveRuns);
BENCHMARK(PeakHeapJpegShow)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(PeakHeapPngShow)->Unit(benchmark::kMillisecond)->Iterations(1);
static const bool pairedJpeg = bench::ratioAgainst("FirstFrameJpegShow", "LibjpegReadScanlines");
static const bool pairedPng = bench::ratioAgainst("FirstFramePngShow", "LibpngWholeImageRead");
RATIO_BENCHMARK_MAIN()

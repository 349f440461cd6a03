// Packing a photo collection: 20 photos of 12 megapixels shrunk to 1920 x 1080, against libvips'
// own thumbnail of the same files (shrink-on-load, Lanczos, JPEG at the same quality) in the same
// run. showpack does the thumbnail's work and, besides, writes the show and decodes every stored
// picture once more as the player will. After the ratios, the peak memory of a showpack process
// packing the same files is printed against one decoded photo and against the whole show's.
#include "ratio_main.h"

#include "showpack/picture_import.h"
#include "showpack/showpack.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vips/vips8>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vips::VImage;

constexpr int Photos = 20, Width = 4000, Height = 3000;

const fs::path& folder() {
    static const fs::path dir = [] {
        showsaver::pack::startImaging("showpack_bench");
        const fs::path d =
            fs::temp_directory_path() / ("showpack-bench-" + std::to_string(getpid()));
        fs::create_directories(d);
        for (int i = 0; i < Photos; ++i) {
            // Photo-like: smooth light with fine grain, different for every photo.
            VImage grain = VImage::gaussnoise(Width, Height, VImage::option()->set("sigma", 12));
            VImage light = VImage::xyz(Width, Height);
            VImage x = light.extract_band(0), y = light.extract_band(1);
            VImage photo =
                VImage::bandjoin({x * (255.0 / Width) + grain, y * (255.0 / Height) + grain * 0.5,
                                  (x + y) * (127.0 / (Width + Height)) + 40 * i % 90 + grain})
                    .cast(VIPS_FORMAT_UCHAR);
            char name[32];
            std::snprintf(name, sizeof name, "photo-%02d.jpg", i);
            photo.jpegsave((d / name).c_str(), VImage::option()->set("Q", 90));
        }
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(folder(), ec);
        });
        return d;
    }();
    return dir;
}

std::vector<std::string> photos() {
    std::vector<std::string> files;
    for (int i = 0; i < Photos; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "photo-%02d.jpg", i);
        files.push_back((folder() / name).string());
    }
    return files;
}

void VipsThumbnail(benchmark::State& state) {
    const std::vector<std::string> files = photos();
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (const std::string& file : files) {
            VImage thumb = VImage::thumbnail(
                file.c_str(), 1920,
                VImage::option()->set("height", 1080)->set("size", VIPS_SIZE_DOWN));
            void* buffer = nullptr;
            std::size_t size = 0;
            thumb.write_to_buffer(".jpg", &buffer, &size,
                                  VImage::option()->set("Q", 90)->set("strip", true));
            bytes += size;
            g_free(buffer);
        }
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(VipsThumbnail)->Unit(benchmark::kMillisecond)->Iterations(3);

void ShowpackCreate(benchmark::State& state) {
    std::vector<std::string> args = {"create", "-o", (folder() / "show.scr").string(), "--max-size",
                                     "1920x1080"};
    for (const std::string& file : photos())
        args.push_back(file);
    for (auto _ : state) {
        std::ostringstream out, err;
        if (showsaver::runShowpack(args, "", out, err) != 0)
            state.SkipWithError(err.str().c_str());
    }
}
BENCHMARK(ShowpackCreate)->Unit(benchmark::kMillisecond)->Iterations(3);

const bool ratio = bench::ratioAgainst("ShowpackCreate", "VipsThumbnail");

// The peak resident memory of a showpack process doing the same, in KiB.
long showpackPeak() {
    std::vector<std::string> args = {
        SHOWPACK_PATH, "create", "-o", (folder() / "peak.scr").string(), "--max-size", "1920x1080"};
    for (const std::string& file : photos())
        args.push_back(file);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    const int status = bench::ratioMain(argc, argv);
    const long peak = showpackPeak();
    const double photo = double(Width) * Height * 3 / 1024;
    if (peak > 0) {
        std::printf("showpack peak resident memory: %ld KiB\n", peak);
        std::printf("ratio showpack-peak / one-decoded-photo = %.3f\n", double(peak) / photo);
        std::printf("ratio showpack-peak / all-decoded-photos = %.3f\n",
                    double(peak) / (photo * Photos));
    } else {
        std::printf("showpack peak resident memory: could not run %s\n", SHOWPACK_PATH);
    }
    return status;
}

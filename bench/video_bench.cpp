// showrender's video: one virtual second of a show at 1920 x 1080 and 30 frames a second,
// rendered and encoded (H.264 with AAC, and lossless FFV1 with PCM), against the same second
// rendered without a video.
#include "archive/show_writer.h"
#include "ratio_main.h"
#include "showrender/showrender.h"
#include "toolkit/jpeg_write.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A show of two photo-like pictures changing through effects, the first with a sound, in a
// folder of its own; made once per run.
const fs::path& benchFolder() {
    // The lambda runs on the first call only, and runSecond makes that call before its timed loop,
    // so building the show is in no measured time. The folder name is fixed, so a later run writes
    // its inputs over the earlier ones.
    static const fs::path folder = [] {
        const fs::path dir = fs::temp_directory_path() / "showsaver-video-bench";
        fs::create_directories(dir);
        showsaver::ShowContents show;
        show.preset.delay = 1;
        show.preset.slide = show.preset.wiper = show.preset.zoom = 1;
        for (int i = 0; i < 2; ++i) {
            showsaver::JpegImage image;
            image.width = 1920;
            image.height = 1080;
            image.quality = 90;
            image.rows = [i](int y, std::uint8_t* p) {
                // The seed depends on the row number alone, so a row has the same grain whenever
                // it is asked for and in every run. Both pictures share this grain; only their
                // first gradient is mirrored.
                std::uint32_t noise = 777u + std::uint32_t(y) * 2654435761u;
                for (int x = 0; x < 1920; ++x) {
                    noise = noise * 1103515245u + 12345u;
                    // Bits 16 to 18 give a grain of 0 to 7. The lowest bits of such a generator
                    // repeat after very few steps and would show as a pattern.
                    const int n = (noise >> 16) & 7;
                    *p++ = std::uint8_t((i == 0 ? x : 1919 - x) * 255 / 1920 + n);
                    *p++ = std::uint8_t(y * 255 / 1080 + n);
                    *p++ = std::uint8_t((x + y) * 127 / 3000 + n);
                }
            };
            const std::vector<std::uint8_t> bytes = showsaver::encodeJpeg(image);
            const fs::path path = dir / ("p" + std::to_string(i) + ".jpg");
            std::FILE* f = std::fopen(path.c_str(), "wb");
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
            show.pictures.push_back({path.string(), showsaver::PictureKind::Jpeg, std::nullopt});
        }
        // Two seconds of a 440 Hz tone, 44.1 kHz 16-bit mono.
        std::vector<std::uint8_t> wav;
        // Writes the low bytes of v, lowest first, as WAV needs on any host: put(88200, 4) appends
        // 88 58 01 00 in hex.
        const auto put = [&](std::uint32_t v, int bytes) {
            for (int b = 0; b < bytes; ++b)
                wav.push_back(std::uint8_t(v >> (8 * b)));
        };
        const std::uint32_t samples = 2 * 44100;
        wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
        // The size leaves out the 8 bytes up to and including itself: 36 for the rest of the
        // 44-byte header plus 176400 of samples gives 176436.
        put(36 + samples * 2, 4);
        wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
        put(16, 4), put(1, 2), put(1, 2), put(44100, 4), put(88200, 4), put(2, 2), put(16, 2);
        wav.insert(wav.end(), {'d', 'a', 't', 'a'});
        put(samples * 2, 4);
        for (std::uint32_t i = 0; i < samples; ++i)
            put(std::uint16_t(std::int16_t(8000 * std::sin(i * 2 * M_PI * 440 / 44100))), 2);
        const fs::path tone = dir / "tone.wav";
        std::FILE* f = std::fopen(tone.c_str(), "wb");
        std::fwrite(wav.data(), 1, wav.size(), f);
        std::fclose(f);
        // Has to come before writeShow, which takes the show as it stands at that moment.
        show.pictures[0].sound = showsaver::ShowSound{tone.string(), false};
        f = std::fopen((dir / "show.scr").c_str(), "wb");
        showsaver::writeShow(show, f);
        std::fclose(f);
        return dir;
    }();
    return folder;
}

// A null video gives the baseline. The two video cases differ only in the file name, so its
// extension is what selects the encoding.
void runSecond(benchmark::State& state, const char* video) {
    const fs::path& dir = benchFolder();
    std::vector<std::string> args = {(dir / "show.scr").string(),
                                     "-o",
                                     (dir / "out").string(),
                                     "--size",
                                     "1920x1080",
                                     "--seconds",
                                     "1"};
    if (video != nullptr)
        args.insert(args.end(), {"--video", (dir / video).string(), "--fps", "30"});
    for (auto _ : state) {
        // Fresh streams keep the renderer's output out of the results table and leave only this
        // iteration's messages in the error text.
        std::ostringstream out, err;
        if (showsaver::runShowrender(args, out, err) != showsaver::ShowrenderOk)
            state.SkipWithError(err.str().c_str());
    }
}

void BM_SecondWithoutVideo(benchmark::State& state) {
    runSecond(state, nullptr);
}
void BM_SecondWithMp4(benchmark::State& state) {
    runSecond(state, "second.mp4");
}
void BM_SecondWithLosslessMkv(benchmark::State& state) {
    runSecond(state, "second.mkv");
}

} // namespace

// The library reports the three runs before their aggregates, so the median is the last time
// RatioReporter stores under the name.
BENCHMARK(BM_SecondWithoutVideo)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_SecondWithMp4)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_SecondWithLosslessMkv)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

// Both names must match the registered functions exactly, as a pair with an unknown name is
// silently left out. A ratio of 2.000 would mean the video adds as much time as the rendering
// itself takes.
static const bool mp4Ratio = bench::ratioAgainst("BM_SecondWithMp4", "BM_SecondWithoutVideo");
static const bool mkvRatio =
    bench::ratioAgainst("BM_SecondWithLosslessMkv", "BM_SecondWithoutVideo");

RATIO_BENCHMARK_MAIN();

// The refill of one two-second buffer, from the moment the device hands it back to the moment it
// is queued again (the device's completion, the hand-over to the refill thread, the read from the
// program file and the write). It must be done within the two seconds that the other buffer
// plays, or the output runs dry: the counter share_of_2s is its time as a part of those two
// seconds. The ratio against a plain read of the same bytes shows what the hand-over costs.
#include "ratio_main.h"

#include "platform/headless/headless.h"
#include "platform/headless/headless_sound.h"
#include "sound/sound_player.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// CD quality: 44100 samples a second, two channels of 16 bits.
constexpr std::uint32_t BytesPerSecond = 44100 * 4;
constexpr std::uint32_t Buffer = 2 * BytesPerSecond;
constexpr std::uint32_t Seconds = 60;

void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}

const std::string& wavPath() {
    static const std::string path = [] {
        const std::string p =
            (std::filesystem::temp_directory_path() / "showsaver-sound-bench.wav").string();
        const std::uint32_t data = Seconds * BytesPerSecond;
        std::vector<std::uint8_t> v = {'R', 'I', 'F', 'F'};
        put32(v, 36 + data);
        v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0});
        put32(v, 44100);
        put32(v, BytesPerSecond);
        v.insert(v.end(), {4, 0, 16, 0, 'd', 'a', 't', 'a'});
        put32(v, data);
        std::uint32_t noise = 1;
        for (std::uint32_t i = 0; i < data; ++i) {
            noise = noise * 1103515245 + 12345;
            v.push_back(static_cast<std::uint8_t>(noise >> 16));
        }
        std::FILE* f = std::fopen(p.c_str(), "wb");
        std::fwrite(v.data(), 1, v.size(), f);
        std::fclose(f);
        return p;
    }();
    return path;
}

void settle(showsaver::SoundPlayer& player) {
    do {
        showsaver::headless::waitWaveIdle();
        player.waitUntilRefilled();
    } while (!showsaver::headless::waveIdle());
}

void WaveRefillOfTwoSeconds(benchmark::State& state) {
    using namespace showsaver;
    headless::reset();
    headless::keepPlayedWaveBytes(false);
    SoundPlayer player;
    const auto start = [&] {
        headless::clearSoundLog();
        player.play(0, wavPath(), 0, 0, SoundKind::Wave);
    };
    start();
    for (auto _ : state) {
        std::optional<std::uint32_t> next = headless::msUntilWaveReturn();
        if (!next || !player.isPlaying()) {
            state.PauseTiming();
            start();
            next = headless::msUntilWaveReturn();
            state.ResumeTiming();
        }
        headless::playWave(*next);
        settle(player);
    }
    player.stop();
    state.SetBytesProcessed(std::int64_t(state.iterations()) * Buffer);
    // Time per refill as a share of the two seconds it has: elapsed / (iterations x 2 s).
    state.counters["share_of_2s"] =
        benchmark::Counter(2.0 * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void PlainReadOfTwoSeconds(benchmark::State& state) {
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[Buffer]);
    std::FILE* f = std::fopen(wavPath().c_str(), "rb");
    for (auto _ : state) {
        if (std::fread(buffer.get(), 1, Buffer, f) != Buffer) {
            state.PauseTiming();
            std::fseek(f, 44, SEEK_SET);
            state.ResumeTiming();
            (void)std::fread(buffer.get(), 1, Buffer, f);
        }
        benchmark::DoNotOptimize(buffer.get());
    }
    std::fclose(f);
}

} // namespace

BENCHMARK(WaveRefillOfTwoSeconds)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(PlainReadOfTwoSeconds)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
static const bool paired = bench::ratioAgainst("WaveRefillOfTwoSeconds", "PlainReadOfTwoSeconds");
RATIO_BENCHMARK_MAIN()

// The Linux player's start-up reads of a show's settings: the eighteen values of the settings
// store from a settings file of 65,000 lines (under the 1 MiB a settings file may hold), against
// the same reads from a file of its eighteen values alone, and against one plain read of the big
// file's bytes.
#include "platform/registry.h"
#include "platform/sdl/settings_files.h"
#include "ratio_main.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace showsaver;

constexpr std::array<const char*, 18> Names = {
    "delay", "position", "mode",    "size",     "order",   "background",
    "mute",  "slide",    "fingers", "tfingers", "weave",   "zoom",
    "wiper", "speckle",  "blocks",  "grid",     "shutter", "randomize"};

struct Files {
    fs::path folder;
    Files() {
        char pattern[] = "/tmp/settings-bench-XXXXXX";
        folder = ::mkdtemp(pattern);
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        fs::create_directories(folder / "showsaver");
        std::string big, small;
        // Fifteen bytes a line, each of another name (four base-36 digits): every name is new
        // to the reader. The show's values come at the end.
        for (std::size_t i = 0; i + Names.size() < 65000; ++i) {
            std::string name = "0000";
            for (std::size_t n = i, at = 4; at-- > 0; n /= 36)
                name[at] = "0123456789abcdefghijklmnopqrstuvwxyz"[n % 36];
            big += name + " = dword:5\n";
        }
        for (const char* name : Names)
            big += std::string(name) + " = dword:1\n";
        for (const char* name : Names)
            small += std::string(name) + " = dword:1\n";
        std::ofstream(folder / "showsaver" / "big.conf") << big;
        std::ofstream(folder / "showsaver" / "small.conf") << small;
        if (big.size() > (1u << 20))
            std::abort(); // a settings file is never read beyond 1 MiB
    }
    ~Files() { fs::remove_all(folder); }
};

Files& files() {
    static Files instance;
    return instance;
}

// As the settings store reads at a show's start: the key opened anew for each value.
void readEighteen(benchmark::State& state, const char* show) {
    files();
    const std::string key = std::string("Software\\Screen Savers\\") + show;
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (const char* name : Names) {
            platform::RegistryKey opened;
            if (platform::createUserKey(key, opened) != platform::RegistryStatus::Success)
                state.SkipWithError("no key");
            std::array<std::uint8_t, 4> data{};
            std::uint32_t size = data.size();
            platform::RegistryType type{};
            (void)platform::queryValue(opened, name, type, data, size);
            sum += data[0];
        }
        benchmark::DoNotOptimize(sum);
        // Each start is a new program: nothing it read before is known to it.
        state.PauseTiming();
        sdl::forgetReadSettingsFiles();
        state.ResumeTiming();
    }
}

void SettingsOf65000Lines(benchmark::State& state) {
    readEighteen(state, "big");
}
BENCHMARK(SettingsOf65000Lines)->Unit(benchmark::kMillisecond);

void SettingsOf18Lines(benchmark::State& state) {
    readEighteen(state, "small");
}
BENCHMARK(SettingsOf18Lines)->Unit(benchmark::kMillisecond);

void PlainReadOf65000Lines(benchmark::State& state) {
    const fs::path file = files().folder / "showsaver" / "big.conf";
    std::string text(fs::file_size(file), '\0');
    for (auto _ : state) {
        std::FILE* in = std::fopen(file.c_str(), "rb");
        benchmark::DoNotOptimize(std::fread(text.data(), 1, text.size(), in));
        std::fclose(in);
    }
}
BENCHMARK(PlainReadOf65000Lines)->Unit(benchmark::kMillisecond);

const bool ratios = bench::ratioAgainst("SettingsOf65000Lines", "SettingsOf18Lines") &&
                    bench::ratioAgainst("SettingsOf65000Lines", "PlainReadOf65000Lines");

} // namespace

RATIO_BENCHMARK_MAIN()

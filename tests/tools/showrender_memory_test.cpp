// How much memory a showrender run holds at its peak, counted by replacing the global allocation
// functions of this test program: a long run must not keep what it has already written out.
#include "showrender/showrender.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <sstream>

namespace {

std::atomic<std::int64_t> liveBytes{0};
std::atomic<std::int64_t> peakBytes{0};

} // namespace

void* replacedAllocate(std::size_t size) noexcept {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        return nullptr;
    const std::int64_t live = liveBytes += std::int64_t(malloc_usable_size(p));
    for (std::int64_t peak = peakBytes;
         live > peak && !peakBytes.compare_exchange_weak(peak, live);)
        ;
    return p;
}

void replacedRelease(void* p) noexcept {
    if (p == nullptr)
        return;
    liveBytes -= std::int64_t(malloc_usable_size(p));
    std::free(p);
}

#include "support/replaced_new.h"

namespace showsaver {
namespace {

// The most memory held at once during the run, above what was held before it.
std::int64_t peakDuring(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const std::int64_t before = liveBytes;
    peakBytes = before;
    const int status = runShowrender(args, out, err);
    EXPECT_EQ(status, ShowrenderOk) << err.str();
    return peakBytes - before;
}

TEST(ShowrenderMemory, ALongRunHoldsAboutOneScreenAtATime) {
    test::TempDir dir;
    ShowContents contents;
    contents.preset.delay = 1;
    contents.preset.mode = 0; // transitions: every effect step is drawn and was once logged
    contents.preset.slide = contents.preset.speckle = contents.preset.blocks =
        contents.preset.grid = 1;
    for (int i = 0; i < 2; ++i) {
        const std::string path = dir.file("p" + std::to_string(i) + ".png");
        test::writeFile(path, encodePng(test::rgbGradient(200 + 40 * i, 150)));
        contents.pictures.push_back({path, PictureKind::Png, std::nullopt});
    }
    const std::string show = dir.file("show.scr");
    test::writeShowFile(show, contents);
    const std::string out = dir.file("out");

    constexpr std::int64_t MB = 1 << 20;
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::int64_t bound;
    };
    const Case cases[] = {
        // Half a minute of effects (once 80 MB of logged operations): nothing grows with the run.
        {"a long run", {show, "-o", out, "--size", "640x480", "--seconds", "30"}, 8 * MB},
        // Sixteen shots of 5 MB each: written as they come, only their small copies kept.
        {"many large shots",
         {show, "-o", out, "--size", "1280x960", "--seconds", "2", "--shot-every", "125"},
         8 * 5 * MB}, // the screen, the frame being built and a shot being written fit in it
    };
    for (const Case& c : cases) {
        const std::int64_t peak = peakDuring(c.args);
        EXPECT_LT(peak, c.bound) << c.what << ": " << peak / MB << " MB at the peak";
    }
}

TEST(ShowrenderMemory, ASoundOfALowRateIsReadAPieceAtATime) {
    // 200 seconds of 8-bit sound at 100 Hz: 20 KB in the show, 35 MB at the track's 44.1 kHz.
    test::TempDir dir;
    std::vector<std::uint8_t> wav = test::tinyWav(20000);
    wav[24] = 100, wav[25] = 0; // samples a second
    wav[28] = 100, wav[29] = 0; // bytes a second
    test::writeFile(dir.file("slow.wav"), wav);
    ShowContents contents;
    contents.preset.delay = 30;
    contents.preset.mode = 2;
    test::writeFile(dir.file("p.png"), encodePng(test::rgbGradient(16, 16)));
    contents.pictures.push_back({dir.file("p.png"), PictureKind::Png, std::nullopt});
    contents.pictures[0].sound = ShowSound{dir.file("slow.wav"), false};
    const std::string show = dir.file("show.scr");
    test::writeShowFile(show, contents);
    const std::int64_t peak = peakDuring(
        {show, "--video", dir.file("slow.mkv"), "--size", "16x16", "--fps", "1", "--seconds", "3"});
    EXPECT_LT(peak, std::int64_t(4) << 20) << peak / 1024 << " KB at the peak";
}

} // namespace
} // namespace showsaver

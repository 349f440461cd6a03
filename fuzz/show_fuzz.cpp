// Feeds arbitrary bytes to the player as its program file: the archive reader, the sound
// records, both picture decoders and the fit to several screens must come to a defined outcome
// on any input, within the memory limits the fuzzer runs with.
#include "archive/show_archive.h"
#include "fuzz_support.h"
#include "picture/picture.h"

namespace {

struct Target {
    std::int32_t width, height;
};
// A preview, a small screen and a target of one pixel. The fit's code is the same for any screen,
// and a large one would cost a picture's enlargement to a million pixels per input.
constexpr Target targets[] = {{152, 112}, {320, 240}, {1, 1}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static showsaver::fuzz::MemoryFile file("show");
    static const bool limited =
        (showsaver::limitDecodedPixels(showsaver::fuzz::DecodedPixelLimit), true);
    (void)limited;
    showsaver::ShowArchive archive;
    archive.open(file.write(data, size));
    archive.readTables();
    showsaver::Picture picture;
    for (std::int32_t i = 0; i < archive.pictureCount() && i < 8; ++i) {
        const showsaver::SoundRef sound = archive.locateSound(i);
        showsaver::fuzz::check(!sound.present() ||
                                   std::uint64_t(sound.offset) + sound.length <= archive.fileSize(),
                               "a located sound reaches past the file");
        // As the picture cycle does: decoded with the target, so that a picture Fit halves is
        // halved as its rows arrive, then fitted.
        const Target& target = targets[std::size_t(i) % std::size(targets)];
        const showsaver::PictureKind kind = archive.seekPicture(i);
        picture.load(kind, archive.stream(), showsaver::FitTarget{target.width, target.height});
        picture.resample(target.width, target.height);
        picture.buildHeader();
        if (picture.failed == 0) {
            showsaver::fuzz::check(picture.pixels != nullptr, "a Ready picture without pixels");
            showsaver::fuzz::check(picture.width <= target.width && picture.height <= target.height,
                                   "a fitted picture larger than its target");
        }
    }
    archive.close();
    return 0;
}

// One picture file as the decoders get it from the archive: PNG or JPEG by its signature, decoded
// at full size or told its target (the last byte chooses both), then fitted to the target.
#include "fuzz_support.h"
#include "picture/picture.h"

#include <cstring>
#include <optional>

namespace {

struct Target {
    std::int32_t width, height;
};
// Previews and small screens, a target of one pixel and two of extreme shape: the fit's code is the
// same for any screen, and a large one would cost an enlargement to a million pixels per input.
constexpr Target targets[] = {{152, 112}, {320, 240}, {64, 48}, {1, 1}, {3, 2000}, {2000, 3}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool limited =
        (showsaver::limitDecodedPixels(showsaver::fuzz::DecodedPixelLimit), true);
    (void)limited;
    // The decoders read through stdio as they do from the archive; a stream over the input's own
    // bytes spares them a system call for every buffer they fill (a broken JPEG asks again and
    // again at its end).
    static std::uint8_t none = 0;
    std::FILE* const stream =
        fmemopen(size == 0 ? &none : const_cast<std::uint8_t*>(data), size, "rb");
    if (stream == nullptr)
        showsaver::fuzz::fail("the input does not open as a stream");

    showsaver::Picture picture;
    const std::uint8_t last = size == 0 ? 0 : data[size - 1];
    const Target& target = targets[last % std::size(targets)];
    // Decoded at full size or, as the picture cycle does, with the target it is fitted to next.
    std::optional<showsaver::FitTarget> fit;
    if (last & 0x80)
        fit = showsaver::FitTarget{target.width, target.height};
    static const std::uint8_t pngSignature[] = {137, 80, 78, 71};
    picture.load(size >= 4 && std::memcmp(data, pngSignature, 4) == 0
                     ? showsaver::PictureKind::Png
                     : showsaver::PictureKind::Jpeg,
                 stream, fit);
    picture.Fit(target.width, target.height);
    picture.buildHeader();
    if (picture.failed == 0) {
        showsaver::fuzz::check(picture.pixels != nullptr, "a Ready picture without pixels");
        showsaver::fuzz::check(picture.stride == showsaver::Picture::strideFor(picture.width),
                               "a stride that does not match the width");
    }
    std::fclose(stream);
    return 0;
}

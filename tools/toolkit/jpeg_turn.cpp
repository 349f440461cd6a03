/*
 * Maps an orientation tag to one TurboJPEG transform and runs it on the compressed data; each
 * failure gives an empty vector.
 */
#include "toolkit/jpeg_turn.h"

#include <turbojpeg.h>

#include <memory>

namespace showsaver {

std::vector<std::uint8_t> turnJpegLosslessly(const std::vector<std::uint8_t>& jpeg,
                                             int orientation) {
    // Indexed by the tag itself, so entry 0 is a filler that the range check keeps out of use. Tag
    // 6 picks TJXOP_ROT90.
    static constexpr int operations[9] = {TJXOP_NONE,   TJXOP_NONE,       TJXOP_HFLIP,
                                          TJXOP_ROT180, TJXOP_VFLIP,      TJXOP_TRANSPOSE,
                                          TJXOP_ROT90,  TJXOP_TRANSVERSE, TJXOP_ROT270};
    if (orientation < 1 || orientation > 8 || jpeg.empty())
        return {};
    const std::unique_ptr<void, decltype(&tjDestroy)> handle(tjInitTransform(), tjDestroy);
    if (!handle)
        return {};
    tjtransform transform{};
    transform.op = operations[orientation];
    // PERFECT makes the call fail where partial blocks could not be moved exactly; COPYNONE drops
    // the markers.
    transform.options = TJXOPT_PERFECT | TJXOPT_COPYNONE;
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    const int status =
        tjTransform(handle.get(), jpeg.data(), jpeg.size(), 1, &out, &outSize, &transform, 0);
    // Takes ownership before the status is looked at, so the library's buffer is freed on failure
    // too.
    const std::unique_ptr<unsigned char, decltype(&tjFree)> owned(out, tjFree);
    if (status != 0 || out == nullptr)
        return {};
    return {out, out + outSize};
}

} // namespace showsaver

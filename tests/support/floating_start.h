// A floating show at its first picture, as the show's first frame leaves it: the random source
// seeded, the client's size known and the picture placed, ready for floatStep. The display state
// is set up by the caller, for the screen it means.
#pragma once

#include "picture/picture.h"
#include "slideshow/placement.h"
#include "slideshow/run_context.h"

#include <cstdint>

namespace showsaver::test {

inline void startFloating(RunContext& run, const Picture& picture, int clientWidth,
                          int clientHeight, std::uint32_t seed) {
    run.random.seed(seed);
    run.slideshow.clientWidth = clientWidth;
    run.slideshow.clientHeight = clientHeight;
    run.slideshow.firstFrame = true;
    ShowSettings settings;
    settings.mode = ModeFloating;
    placePicture(run, picture, settings);
}

} // namespace showsaver::test

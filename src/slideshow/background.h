// The colour behind each frame: black, a random dark or bright colour, or the picture's own most
// frequent colour.
#pragma once

#include "common/random.h"
#include "platform/canvas.h"
#include "platform/platform.h"
#include "settings/setting_values.h"

#include <cstdint>

namespace showsaver {

class Picture;

// Fills the client area of `window` on `frame` with the frame's background colour. Only the
// Transition mode (mode 0) follows `background`: black, a random dark or bright colour, the
// picture's dominant colour, or `colour` for any other value; every other mode gets black. Three
// random values (red, green, blue) are drawn for every frame, whatever the colour turns out to be,
// so the show's random sequence does not depend on the settings.
void fillBackground(platform::WindowHandle window, platform::CanvasHandle frame, Picture& picture,
                    RandomGenerator& random, std::int32_t mode, std::int32_t background,
                    platform::ColourRef colour);

// Sets the picture's dominantRed/Green/Blue to the lower end of its most frequent 5-bit-per-
// channel colour bin; black for a picture that is not loaded or failed. Ties go to the lowest
// bin: lowest blue, then green, then red.
void computeDominantColour(Picture& picture);

} // namespace showsaver

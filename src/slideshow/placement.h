// Where the picture stands in each frame, and the floating mode, which moves it across the screen
// one pixel at a time between picture changes and bounces it off the edges.
#pragma once

#include "picture/picture.h"
#include "platform/canvas.h"
#include "platform/platform.h"
#include "settings/setting_values.h"
#include "settings/show_settings.h"

#include <cstdint>
#include <vector>

namespace showsaver {

struct RunContext;

// The motion of the floating picture, one record of the run's context. An axis moves on the call on
// which its counter's previous value is greater than its delay: every (delay + 2)-th call for a
// delay of 0 or more, every call for a negative one.
struct FloatingState {
    std::int32_t floatDirX = 0; // -1 left, +1 right; 0 until the first floating frame
    std::int32_t floatDirY = 0; // -1 up, +1 down
    std::int32_t floatDelayX = 0;
    std::int32_t floatDelayY = 0;
    std::int32_t floatCountX = 0; // calls since the last move along the axis
    std::int32_t floatCountY = 0;
};

// Where the floating picture has stood since it was last drawn, oldest first (floatMove), for a
// screen that draws only once a display frame; a place held for several steps is kept once.
using UndrawnPlaces = std::vector<platform::Point>;

// Sets the slideshow's pictureX and pictureY for a new frame of `picture`, centred or scattered
// over the client area by the position setting. In the floating mode it also draws fresh delays,
// and keeps the previous position except for the show's first frame, which also gets random
// directions.
void placePicture(RunContext& run, const Picture& picture, const ShowSettings& settings);

// One step of the floating mode on the window's canvas: moves the picture by at most one pixel
// along each axis, keeps it inside width x height (a picture larger than that along an axis is
// held at the far-edge limit, which is negative), then draws a 2-pixel black frame line just
// outside it, which covers the pixels it has just left, and the picture itself. The same as
// floatMove followed by floatDraw.
void floatStep(RunContext& run, platform::WindowHandle window, platform::CanvasHandle canvas,
               Picture& picture, std::int32_t width, std::int32_t height);

// The move of a step alone: the new place joins the run's undrawn places.
void floatMove(RunContext& run, const Picture& picture, std::int32_t width, std::int32_t height);

// Draws the steps moved since the last drawing and presents: the frame line of each place in
// turn, then the picture at the last. A step's line covers all that the picture of the step
// before it leaves uncovered, so the screen shows just what drawing every step would have left,
// without the pictures in between.
void floatDraw(RunContext& run, platform::CanvasHandle canvas, Picture& picture);

// One idle call of the floating mode: a step, drawn when the display has come to a new frame
// (platform::displayFrameDue). The motion is the same as on a screen that draws every step.
void floatIdle(RunContext& run, platform::WindowHandle window, Picture& picture, std::int32_t width,
               std::int32_t height);

// Draws what floatIdle has moved and not drawn yet, so that the screen shows the last place
// before the show turns to something else (a message); nothing when all is drawn.
void drawUndrawnSteps(RunContext& run, platform::WindowHandle window, Picture& picture);

} // namespace showsaver

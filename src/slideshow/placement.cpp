#include "slideshow/placement.h"

#include "common/random.h"
#include "display/display.h"
#include "platform/window.h"
#include "slideshow/run_context.h"
#include "slideshow/sequencing.h"
#include "transitions/transition_engine.h"

namespace showsaver {

namespace {

// -1 for the lower half of the generator's range, +1 for the upper half.
std::int32_t randomDirection(RandomGenerator& random) {
    return random.next() <= RandomMax / 2 ? -1 : 1;
}

// A delay of 0 to 2 (3 only for the top value): the picture moves every 2nd to 4th call.
std::int32_t randomDelay(RandomGenerator& random) {
    return scaleRandom(random.next(), 3);
}

// After the right or bottom edge the factor is negative: 0 to -3, so the picture travels back
// on every call in most cases.
std::int32_t randomReturnDelay(RandomGenerator& random) {
    return -(random.next() * 3) / RandomMax;
}

// Moves one axis when its turn has come.
void pace(std::int32_t& count, std::int32_t delay, std::int32_t& position, std::int32_t dir) {
    const std::int32_t calls = count;
    count = calls + 1;
    if (calls > delay) {
        position += dir;
        count = 0;
    }
}

} // namespace

void placePicture(RunContext& run, const Picture& picture, const ShowSettings& settings) {
    SlideshowState& s = run.slideshow;
    if (settings.mode == ModeFloating) {
        FloatingState& f = run.floating;
        // Places of the picture before are no longer drawn: the new frame covers them.
        run.floatingUndrawn.clear();
        f.floatDelayX = randomDelay(run.random);
        f.floatDelayY = randomDelay(run.random);
        if (!s.firstFrame)
            return;
        f.floatDirY = randomDirection(run.random);
        f.floatDirX = randomDirection(run.random);
    }
    if (settings.position == PositionCentered) {
        s.pictureX = (s.clientWidth - picture.width) / 2;
        s.pictureY = (s.clientHeight - picture.height) / 2;
    } else {
        s.pictureX = scaleRandom(run.random.next(), s.clientWidth - picture.width);
        s.pictureY = scaleRandom(run.random.next(), s.clientHeight - picture.height);
    }
}

void floatMove(RunContext& run, const Picture& picture, std::int32_t width, std::int32_t height) {
    FloatingState& f = run.floating;
    std::int32_t& x = run.slideshow.pictureX;
    std::int32_t& y = run.slideshow.pictureY;
    pace(f.floatCountX, f.floatDelayX, x, f.floatDirX);
    pace(f.floatCountY, f.floatDelayY, y, f.floatDirY);
    if (x < 0) {
        x = 0;
        f.floatDirX = 1;
        f.floatDelayX = randomDelay(run.random);
    }
    if (y < 0) {
        y = 0;
        f.floatDirY = 1;
        f.floatDelayY = randomDelay(run.random);
    }
    // A picture wider than the area meets both edges on every step and ends at the far one.
    if (const std::int32_t limit = width - picture.width; x > limit) {
        x = limit;
        f.floatDirX = -1;
        f.floatDelayX = randomReturnDelay(run.random);
    }
    if (const std::int32_t limit = height - picture.height; y > limit) {
        y = limit;
        f.floatDirY = -1;
        f.floatDelayY = randomReturnDelay(run.random);
    }
    UndrawnPlaces& undrawn = run.floatingUndrawn;
    if (undrawn.empty() || undrawn.back() != platform::Point{x, y})
        undrawn.push_back({x, y});
}

void floatDraw(RunContext& run, platform::CanvasHandle canvas, Picture& picture) {
    UndrawnPlaces& places = run.floatingUndrawn;
    if (places.empty())
        return;
    // The line runs one pixel outside the picture; being two pixels wide, it also covers the
    // pixels the picture has just left, on whichever side that was.
    const platform::SolidPen pen(2, platform::colourRef(0, 0, 0));
    {
        const platform::PenSelection selected(canvas, pen.get());
        for (const platform::Point at : places) {
            const std::int32_t left = at.x - 1, top = at.y - 1;
            const std::int32_t right = at.x + picture.width, bottom = at.y + picture.height;
            platform::moveTo(canvas, {left, top});
            platform::lineTo(canvas, {right, top});
            platform::lineTo(canvas, {right, bottom});
            platform::lineTo(canvas, {left, bottom});
            platform::lineTo(canvas, {left, top});
        }
    }
    const platform::Point at = places.back();
    places.clear();
    const DisplayState& display = run.display;
    if (display.paletteMode) {
        const platform::PaletteSelection selected(canvas, display.palette,
                                                  platform::PaletteRole::Foreground);
        platform::realizePalette(canvas);
        drawPicture(display, picture, canvas, at.x, at.y);
    } else {
        drawPicture(display, picture, canvas, at.x, at.y);
    }
    platform::present(canvas);
}

void floatStep(RunContext& run, platform::WindowHandle, platform::CanvasHandle canvas,
               Picture& picture, std::int32_t width, std::int32_t height) {
    floatMove(run, picture, width, height);
    floatDraw(run, canvas, picture);
}

void floatIdle(RunContext& run, platform::WindowHandle window, Picture& picture, std::int32_t width,
               std::int32_t height) {
    floatMove(run, picture, width, height);
    // A display that never came to a frame would keep every place: past a few frames' worth of
    // steps they are drawn anyway.
    constexpr std::size_t MostUndrawn = 256;
    if (platform::displayFrameDue() || run.floatingUndrawn.size() >= MostUndrawn) {
        const platform::WindowCanvas screen(window);
        floatDraw(run, screen.get(), picture);
    }
}

void drawUndrawnSteps(RunContext& run, platform::WindowHandle window, Picture& picture) {
    if (run.floatingUndrawn.empty())
        return;
    const platform::WindowCanvas screen(window);
    floatDraw(run, screen.get(), picture);
}

} // namespace showsaver

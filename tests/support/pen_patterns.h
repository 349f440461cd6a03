// What a 2-pixel pen draws, as measured from GDI under Wine: every point of a segment, both ends
// included, covers itself and its left, upper and upper-left neighbours. The headless canvas and
// the Win32 canvas are held to the same picture ('#' drawn, '.' untouched, 16 x 12 pixels).
#pragma once

#include "platform/canvas.h"

#include <string>

namespace showsaver::test {

// The 16 x 12 picture of what `ink(x, y)` says is drawn.
template <typename Ink> std::string penPicture(Ink ink) {
    std::string s;
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 16; ++x)
            s += ink(x, y) ? '#' : '.';
        s += '\n';
    }
    return s;
}

// The frame of penFramePicture, with the pen selected into `canvas`.
inline void drawPenFrame(platform::CanvasHandle canvas) {
    platform::moveTo(canvas, {3, 2});
    platform::lineTo(canvas, {10, 2});
    platform::lineTo(canvas, {10, 8});
    platform::lineTo(canvas, {3, 8});
    platform::lineTo(canvas, {3, 2});
}

// Two open segments, across from (3, 5) to (10, 5) and down from (13, 2) to (13, 9).
inline void drawPenSegments(platform::CanvasHandle canvas) {
    platform::moveTo(canvas, {3, 5});
    platform::lineTo(canvas, {10, 5});
    platform::moveTo(canvas, {13, 2});
    platform::lineTo(canvas, {13, 9});
}

// The closed frame (3, 2) -> (10, 2) -> (10, 8) -> (3, 8) -> (3, 2).
inline constexpr const char* penFramePicture = "................\n"
                                               "..#########.....\n"
                                               "..#########.....\n"
                                               "..##.....##.....\n"
                                               "..##.....##.....\n"
                                               "..##.....##.....\n"
                                               "..##.....##.....\n"
                                               "..#########.....\n"
                                               "..#########.....\n"
                                               "................\n"
                                               "................\n"
                                               "................\n";

} // namespace showsaver::test

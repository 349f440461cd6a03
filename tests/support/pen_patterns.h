// What a 2-pixel pen draws, as measured from GDI under Wine: every point of a segment, both ends
// included, covers itself and its left, upper and upper-left neighbours. The headless canvas and
// the Win32 canvas are held to the same picture ('#' drawn, '.' untouched, 16 x 12 pixels).
#pragma once

namespace showsaver::test {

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

// The colour behind each frame: black, a random dark or bright colour, or the picture's own most
// frequent colour.
#pragma once

namespace showsaver {

class Picture;

// Sets the picture's dominantRed/Green/Blue to the lower end of its most frequent 5-bit-per-
// channel colour bin; black for a picture that is not loaded or failed. Ties go to the lowest
// bin: lowest blue, then green, then red.
void computeDominantColour(Picture& picture);

} // namespace showsaver

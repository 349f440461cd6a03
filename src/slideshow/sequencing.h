// The state of the running show and the order in which its pictures come.
//
// The order follows the `order` setting: 0 runs through the pictures forwards, 1 backwards, and
// any other value through one random order, built when the show starts and repeated for the
// whole run. The state is one record of the run's context; the operations here keep their own
// part of it and take what other subsystems own (the picture count of the show archive, the
// settings) as arguments.
#pragma once

#include "archive/show_archive.h"
#include "common/random.h"
#include "settings/show_settings.h"

#include <array>
#include <cstdint>

namespace showsaver {

struct SlideshowState {
    std::int32_t currentIndex = 0; // the picture the next frame shows
    std::array<std::int32_t, MaxPictures> shuffledOrder{};
    std::int32_t shufflePos = 0; // position in shuffledOrder of the next picture to take
    std::int32_t secondsShown = 0;
    bool waitingForSound = false;
    bool firstFrame = false; // from the show start until its first frame has been shown
    std::int32_t clientWidth = 0;
    std::int32_t clientHeight = 0;
    std::int32_t targetWidth = 0;
    std::int32_t targetHeight = 0;
    std::int32_t blockWidth = 0; // clientWidth / 50, the step unit of the effects
    std::int32_t blockHeight = 0;
    std::int32_t pictureX = 0;
    std::int32_t pictureY = 0;
    SoundRef currentSound;
    std::int32_t currentSoundEntry = 0; // the picture whose sound currentSound is
};

// Chooses the first picture of a show by `order`. Called once by the show start, after the
// picture table has been read. In random order it builds the random order and takes its first
// entry, drawn from `random`.
void chooseFirstPicture(SlideshowState& s, RandomGenerator& random, std::int32_t pictureCount,
                        const ShowSettings& settings);

// Moves currentIndex on to the picture after the one just shown.
void advanceIndex(SlideshowState& s, std::int32_t pictureCount, const ShowSettings& settings);

// Builds shuffledOrder for pictureCount pictures from the show's random generator.
void shufflePictures(SlideshowState& s, RandomGenerator& random, std::int32_t pictureCount);

} // namespace showsaver

#include "slideshow/sequencing.h"

#include "common/random.h"
#include "settings/setting_values.h"

#include <algorithm>
#include <utility>

namespace showsaver {

namespace {

// Every value other than normal and reverse is the random order, not just the one the setup
// dialog stores.
std::int32_t orderOf(const ShowSettings& settings) {
    return settings.order == OrderNormal || settings.order == OrderReverse ? settings.order
                                                                           : OrderRandom;
}

// The archive caps the count already; the cap is repeated here because shuffledOrder has room
// for exactly that many entries.
std::int32_t usableCount(std::int32_t pictureCount) {
    return std::clamp(pictureCount, std::int32_t(0), MaxPictures);
}

} // namespace

void chooseFirstPicture(SlideshowState& s, RandomGenerator& random, std::int32_t pictureCount,
                        const ShowSettings& settings) {
    const std::int32_t n = usableCount(pictureCount);
    s.shufflePos = 0;
    s.currentIndex = 0;
    if (n == 0)
        return; // an empty show keeps index 0, which nothing reads (see advanceIndex)
    switch (orderOf(settings)) {
    case OrderNormal:
        break;
    case OrderReverse:
        s.currentIndex = n - 1;
        break;
    case OrderRandom:
        shufflePictures(s, random, n);
        advanceIndex(s, n, settings);
        break;
    }
}

// This is one pass of swaps in which each position is exchanged with one drawn from the whole
// list, including itself and positions already visited. That is not a uniform shuffle (it
// favours some orders), but it is the order the show has always had for a given seed.
void shufflePictures(SlideshowState& s, RandomGenerator& random, std::int32_t pictureCount) {
    const std::int32_t n = usableCount(pictureCount);
    auto& order = s.shuffledOrder;
    for (std::int32_t i = 0; i < n; ++i)
        order[std::size_t(i)] = i;
    for (std::int32_t i = 0; i < n; ++i) {
        // j reaches n - 1 only for the top value of the generator.
        const std::int32_t j = scaleRandom(random.next(), n - 1);
        std::swap(order[std::size_t(i)], order[std::size_t(j)]);
    }
}

void advanceIndex(SlideshowState& s, std::int32_t pictureCount, const ShowSettings& settings) {
    const std::int32_t n = usableCount(pictureCount);
    // An empty show has no index to move to. Stepping as for a full one would give -1 in
    // reverse order and, in random order, read shuffledOrder with a position that never wraps
    // and so runs off its end; staying at 0 keeps every index in range, and the picture cycle
    // reads nothing for an empty show anyway.
    if (n == 0) {
        s.currentIndex = 0;
        s.shufflePos = 0;
        return;
    }
    switch (orderOf(settings)) {
    case OrderNormal:
        ++s.currentIndex;
        break;
    case OrderReverse:
        --s.currentIndex;
        break;
    case OrderRandom:
        // The position is in range whenever the count is the same as at the shuffle; the
        // clamp keeps a caller that passes another count inside the table.
        s.shufflePos = std::clamp(s.shufflePos, std::int32_t(0), n - 1);
        s.currentIndex = s.shuffledOrder[std::size_t(s.shufflePos)];
        if (++s.shufflePos >= n)
            s.shufflePos = 0;
        break;
    }
    if (s.currentIndex >= n)
        s.currentIndex = 0;
    else if (s.currentIndex < 0)
        s.currentIndex = n - 1;
}

} // namespace showsaver

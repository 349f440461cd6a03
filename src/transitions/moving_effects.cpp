#include "transitions/moving_effects.h"

namespace showsaver {
namespace {

// Strips of ceil(H / strips) rows; the even ones come from the left, the odd ones from the right,
// and all arrive at step 0. The last strip may reach past the bottom edge.
void horizontalFingers(const EffectRun& e, std::int32_t k, std::int32_t strips) {
    const std::int32_t h = divisionSize(e.height, strips);
    for (std::int32_t i = 0; i < strips; i += 2) {
        e.copy({e.sx * k, (i + 1) * h, e.width, h}, {0, (i + 1) * h});
        e.copy({-e.sx * k, i * h, e.width, h}, {0, i * h});
    }
}
// The same turned on its side: the even strips come from the top, the odd ones from the bottom.
void verticalFingers(const EffectRun& e, std::int32_t k, std::int32_t strips) {
    const std::int32_t w = divisionSize(e.width, strips);
    for (std::int32_t i = 0; i < strips; i += 2) {
        e.copy({(i + 1) * w, e.sy * k, w, e.height}, {(i + 1) * w, 0});
        e.copy({i * w, -e.sy * k, w, e.height}, {i * w, 0});
    }
}
} // namespace

void slideFromLeft(const EffectRun& e, std::int32_t k) {
    e.copy({-e.sx * k, 0, e.width, e.height}, {0, 0});
}
void slideFromRight(const EffectRun& e, std::int32_t k) {
    e.copy({e.sx * k, 0, e.width, e.height}, {0, 0});
}
void slideFromBottom(const EffectRun& e, std::int32_t k) {
    e.copy({0, e.sy * k, e.width, e.height}, {0, 0});
}
void slideFromTop(const EffectRun& e, std::int32_t k) {
    e.copy({0, -e.sy * k, e.width, e.height}, {0, 0});
}

void fingersHorizontal(const EffectRun& e, std::int32_t k) {
    horizontalFingers(e, k, 10);
}
void fingersVertical(const EffectRun& e, std::int32_t k) {
    verticalFingers(e, k, 10);
}
void thinFingersHorizontal(const EffectRun& e, std::int32_t k) {
    horizontalFingers(e, k, 40);
}
void thinFingersVertical(const EffectRun& e, std::int32_t k) {
    verticalFingers(e, k, 40);
}

// Pass j brings in columns j and 40 − j and rows j and 40 − j of a 40 × 40 division, each moving
// through all 51 positions within the pass; the passes work from the outside inwards, and the
// last one draws column and row 20 twice.
void weavePass(const EffectRun& e, std::int32_t j) {
    const std::int32_t w = divisionSize(e.width, 40);
    const std::int32_t h = divisionSize(e.height, 40);
    const std::int32_t far = 40 - j;
    for (std::int32_t k = 50; k >= 0; --k) {
        const std::int32_t dx = e.sx * k, dy = e.sy * k;
        e.copy({j * w, dy, w, e.height - dy}, {j * w, 0});     // rises from the bottom
        e.copy({dx, j * h, e.width - dx, h}, {0, j * h});      // enters from the right
        e.copy({far * w, 0, w, e.height - dy}, {far * w, dy}); // comes down from the top
        e.copy({0, far * h, e.width - dx, h}, {dx, far * h});  // enters from the left
    }
}

// A centred window onto the frame, halves truncated, growing to 50·sx × 50·sy at (0, 0); the
// remainder strips at the right and bottom come with the final copy of the whole frame.
void zoomFromCentre(const EffectRun& e, std::int32_t k) {
    e.copyInPlace({e.sx * k / 2, e.sy * k / 2, (50 - k) * e.sx, (50 - k) * e.sy});
}

// Top and bottom bands grow towards each other, and so do left and right ones. They overlap,
// covering the screen, by step 24, where the effect stops.
void zoomFromEdges(const EffectRun& e, std::int32_t k) {
    const std::int32_t W = e.width, H = e.height;
    e.copyInPlace({0, 0, W, H - e.sy * k});
    e.copyInPlace({0, 0, W - e.sx * k, H});
    e.copyInPlace({W - (50 - k) * e.sx, 0, W - e.sx * k, H});
    e.copyInPlace({0, H - (50 - k) * e.sy, W, H - e.sy * k});
}

// Two bands meet in the middle at step 25; the later steps are drawn all the same, until the
// first band covers the whole screen.
void shutterTopBottom(const EffectRun& e, std::int32_t k) {
    e.copyInPlace({0, 0, e.width, e.height - e.sy * k});
    e.copyInPlace({0, e.height - (50 - k) * e.sy, e.width, e.height - e.sy * k});
}
void shutterLeftRight(const EffectRun& e, std::int32_t k) {
    e.copyInPlace({0, 0, e.width - e.sx * k, e.height});
    e.copyInPlace({e.width - (50 - k) * e.sx, 0, e.width - e.sx * k, e.height});
}

// Strips of ceil(W / 50): the first starts at or before the left edge, the one of step 0 lies
// beyond the right edge.
void wipeLeftToRight(const EffectRun& e, std::int32_t k) {
    const std::int32_t s = divisionSize(e.width, 50);
    e.copyInPlace({e.width - s * k, 0, s, e.height});
}
void wipeTopToBottom(const EffectRun& e, std::int32_t k) {
    const std::int32_t s = divisionSize(e.height, 50);
    e.copyInPlace({0, e.height - s * k, e.width, s});
}

} // namespace showsaver

// The moving effects, 1 to 15. Each function draws the copies of one step k (Weave: one pass j),
// in the order in which they overlap on the screen; the rectangles often reach beyond the client
// area and the device clips them. The effect table says how the steps are run.
#pragma once

#include "transitions/effect_steps.h"

#include <cstdint>

namespace showsaver {

void slideFromLeft(const EffectRun& e, std::int32_t k);
void slideFromRight(const EffectRun& e, std::int32_t k);
void slideFromBottom(const EffectRun& e, std::int32_t k);
void slideFromTop(const EffectRun& e, std::int32_t k);
void fingersHorizontal(const EffectRun& e, std::int32_t k);     // 10 strips
void fingersVertical(const EffectRun& e, std::int32_t k);       // 10 strips
void thinFingersHorizontal(const EffectRun& e, std::int32_t k); // 40 strips
void thinFingersVertical(const EffectRun& e, std::int32_t k);   // 40 strips
void weavePass(const EffectRun& e, std::int32_t j);
void zoomFromCentre(const EffectRun& e, std::int32_t k);
void zoomFromEdges(const EffectRun& e, std::int32_t k);
void shutterTopBottom(const EffectRun& e, std::int32_t k);
void shutterLeftRight(const EffectRun& e, std::int32_t k);
void wipeLeftToRight(const EffectRun& e, std::int32_t k);
void wipeTopToBottom(const EffectRun& e, std::int32_t k);

} // namespace showsaver

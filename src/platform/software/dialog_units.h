// Dialog units to pixels for the backends that lay dialogs out themselves. A dialog's base unit is
// the average character of its font: `unitWidth` pixels per 4 horizontal dialog units and
// `unitHeight` pixels per 8 vertical ones. Each of the four numbers is scaled on its own and
// rounded to the nearest pixel, halves away from zero, as the system's MulDiv rounds.
#pragma once

#include "platform/dialog.h"
#include "platform/geometry.h"

#include <cstdint>

namespace showsaver::software {

// value * numerator / denominator, rounded to the nearest whole number, halves away from zero;
// the product is taken in 64 bits. `denominator` must be positive.
[[nodiscard]] std::int32_t roundedMulDiv(std::int32_t value, std::int32_t numerator,
                                         std::int32_t denominator);

[[nodiscard]] platform::Rect dialogUnitsToPixels(const platform::DialogUnitRect& rect,
                                                 std::int32_t unitWidth, std::int32_t unitHeight);

} // namespace showsaver::software

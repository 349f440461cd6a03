/*
 * Scales whole numbers by a fraction with rounding and applies that to the four numbers of a
 * dialog rectangle.
 */
#include "platform/software/dialog_units.h"

namespace showsaver {

std::int32_t software::roundedMulDiv(std::int32_t value, std::int32_t numerator,
                                     std::int32_t denominator) {
    const std::int64_t product = std::int64_t(value) * numerator;
    // Integer division cuts towards zero, so half the denominator is first added away from zero: 3
    // * 6 / 4 gives (18 + 2) / 4 = 5, and -3 gives -5.
    const std::int64_t half = denominator / 2;
    return static_cast<std::int32_t>(product >= 0 ? (product + half) / denominator
                                                  : (product - half) / denominator);
}

platform::Rect software::dialogUnitsToPixels(const platform::DialogUnitRect& rect,
                                             std::int32_t unitWidth, std::int32_t unitHeight) {
    return {roundedMulDiv(rect.x, unitWidth, 4), roundedMulDiv(rect.y, unitHeight, 8),
            roundedMulDiv(rect.width, unitWidth, 4), roundedMulDiv(rect.height, unitHeight, 8)};
}

} // namespace showsaver

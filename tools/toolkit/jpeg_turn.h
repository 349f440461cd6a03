// Turning a JPEG upright without decoding it (TurboJPEG's lossless transform), as showpack stores
// a JPEG that needs nothing but its orientation tag applied; the show builder page does the same,
// so that both store the same bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace showsaver {

// The JPEG turned as its orientation tag (1 to 8) asks, when every block moves whole, with none
// of its markers kept (the tag no longer applies, and the player reads none). Empty when the size
// does not allow an exact transform (partial blocks at the right or bottom edge) or the data does
// not read.
[[nodiscard]] std::vector<std::uint8_t> turnJpegLosslessly(const std::vector<std::uint8_t>& jpeg,
                                                           int orientation);

} // namespace showsaver

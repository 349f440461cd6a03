// A logical palette's entries, as the system keeps them.
#pragma once

#include <cstdint>

namespace showsaver::platform {

struct PaletteEntry {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t flags = 0;

    friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

// The entry keeps its own slot in the system palette instead of sharing a matching one.
inline constexpr std::uint8_t PaletteNoCollapse = 0x04;

} // namespace showsaver::platform

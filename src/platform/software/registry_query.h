// How a registry query hands a stored value's bytes to its caller, for the backends that keep a
// registry of their own: the rules of platform::queryValue once the value is found.
#pragma once

#include "platform/registry.h"

#include <cstdint>
#include <span>

namespace showsaver::software {

// Sets `size` to the value's length. A null `data` is a size query and succeeds; a value longer
// than the room (the smaller of `size` on entry and data.size()) answers MoreData and copies
// nothing; otherwise the bytes are copied to the front of `data`.
[[nodiscard]] platform::RegistryStatus handOutValue(std::span<const std::uint8_t> value,
                                                    std::span<std::uint8_t> data,
                                                    std::uint32_t& size);

} // namespace showsaver::software

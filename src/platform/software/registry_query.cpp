/*
 * Answers a registry query from a stored value: its length in each case, its bytes when they fit.
 */
#include "platform/software/registry_query.h"

#include <algorithm>

namespace showsaver {

platform::RegistryStatus software::handOutValue(std::span<const std::uint8_t> value,
                                                std::span<std::uint8_t> data, std::uint32_t& size) {
    // Taken before the next line overwrites `size`, which on entry holds the caller's room.
    const std::size_t room = std::min<std::size_t>(size, data.size());
    size = static_cast<std::uint32_t>(value.size());
    if (data.data() == nullptr) // a size query
        return platform::RegistryStatus::Success;
    if (value.size() > room)
        return platform::RegistryStatus::MoreData;
    std::copy(value.begin(), value.end(), data.begin());
    return platform::RegistryStatus::Success;
}

} // namespace showsaver

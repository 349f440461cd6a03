/*
 * Converts the settings record to and from its stored bytes and finds a setting by name. The
 * members table fixes the order, and both conversions walk it through field(), so it must match
 * settingNames and the stored layout.
 */
#include "settings/show_settings.h"

#include "common/byte_order.h"

namespace showsaver {

namespace {
// Members in record order; the stored form and the registry names follow the same order.
constexpr std::array<std::int32_t ShowSettings::*, ShowSettings::FieldCount> members = {
    &ShowSettings::delay,   &ShowSettings::position,   &ShowSettings::mode,   &ShowSettings::size,
    &ShowSettings::order,   &ShowSettings::background, &ShowSettings::mute,   &ShowSettings::slide,
    &ShowSettings::fingers, &ShowSettings::tfingers,   &ShowSettings::weave,  &ShowSettings::zoom,
    &ShowSettings::wiper,   &ShowSettings::speckle,    &ShowSettings::blocks, &ShowSettings::grid,
    &ShowSettings::shutter, &ShowSettings::randomize,
};
} // namespace

// An index of 18 or more throws std::out_of_range.
std::int32_t& ShowSettings::field(std::size_t index) {
    return this->*members.at(index);
}
std::int32_t ShowSettings::field(std::size_t index) const {
    return this->*members.at(index);
}

ShowSettings ShowSettings::fromStored(std::span<const std::uint8_t, StoredSize> bytes) {
    ShowSettings settings;
    for (std::size_t i = 0; i < FieldCount; ++i) {
        // Field i starts at byte 4 * i: mute, index 6, fills bytes 24 to 27.
        settings.field(i) = static_cast<std::int32_t>(readLe32(bytes.data() + 4 * i));
    }
    return settings;
}

// The inverse of fromStored; negative values keep their bit pattern through the cast.
std::array<std::uint8_t, ShowSettings::StoredSize> ShowSettings::toStored() const {
    std::array<std::uint8_t, StoredSize> bytes{};
    for (std::size_t i = 0; i < FieldCount; ++i) {
        writeLe32(bytes.data() + 4 * i, static_cast<std::uint32_t>(field(i)));
    }
    return bytes;
}

// Case counts: "mute" gives 6, "Mute" gives nullopt.
std::optional<std::size_t> settingIndex(std::string_view name) {
    for (std::size_t i = 0; i < settingNames.size(); ++i)
        if (settingNames[i] == name)
            return i;
    return std::nullopt;
}

} // namespace showsaver

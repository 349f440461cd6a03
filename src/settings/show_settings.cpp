#include "settings/show_settings.h"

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

std::int32_t& ShowSettings::field(std::size_t index) {
    return this->*members.at(index);
}
std::int32_t ShowSettings::field(std::size_t index) const {
    return this->*members.at(index);
}

ShowSettings ShowSettings::fromStored(std::span<const std::uint8_t, StoredSize> bytes) {
    ShowSettings settings;
    for (std::size_t i = 0; i < FieldCount; ++i) {
        const std::uint8_t* b = bytes.data() + 4 * i;
        const std::uint32_t v = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 |
                                std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
        settings.field(i) = static_cast<std::int32_t>(v);
    }
    return settings;
}

std::array<std::uint8_t, ShowSettings::StoredSize> ShowSettings::toStored() const {
    std::array<std::uint8_t, StoredSize> bytes{};
    for (std::size_t i = 0; i < FieldCount; ++i) {
        const auto v = static_cast<std::uint32_t>(field(i));
        for (int k = 0; k < 4; ++k)
            bytes[4 * i + k] = static_cast<std::uint8_t>(v >> (8 * k));
    }
    return bytes;
}

std::optional<std::size_t> settingIndex(std::string_view name) {
    for (std::size_t i = 0; i < settingNames.size(); ++i)
        if (settingNames[i] == name)
            return i;
    return std::nullopt;
}

} // namespace showsaver

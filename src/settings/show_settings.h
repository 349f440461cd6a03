// The show's eighteen settings: the live record, its stored 72-byte form (the preset block of a
// show) and the names under which each field is kept in the registry.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace showsaver {

struct ShowSettings {
    std::int32_t delay = 0;      // seconds per picture
    std::int32_t position = 0;   // 0 Centered, 1 Scattered
    std::int32_t mode = 0;       // 0 Transition, 1 Collage, 2 Slide show, 3 Floating
    std::int32_t size = 0;       // 0 Full Screen, 1 Large, 2 Medium, 3 Small
    std::int32_t order = 0;      // 0 Normal, 1 Reverse, 2 Random
    std::int32_t background = 0; // 0 Black, 1 Dark, 2 Bright, 3 Match colors
    std::int32_t mute = 0;       // nonzero: no sound is started
    // Enable switches of the effect groups, in stored order (not the order of effect numbers).
    std::int32_t slide = 0;
    std::int32_t fingers = 0;
    std::int32_t tfingers = 0;
    std::int32_t weave = 0;
    std::int32_t zoom = 0;
    std::int32_t wiper = 0;
    std::int32_t speckle = 0;
    std::int32_t blocks = 0;
    std::int32_t grid = 0;
    std::int32_t shutter = 0;
    std::int32_t randomize = 0; // nonzero: transitions chosen at random, else in sequence

    static constexpr std::size_t FieldCount = 18;
    static constexpr std::size_t StoredSize = FieldCount * 4;

    // Field access in record order, so the record can be walked like its stored form.
    std::int32_t& field(std::size_t index);
    std::int32_t field(std::size_t index) const;

    // The stored form: eighteen little-endian 32-bit values.
    static ShowSettings fromStored(std::span<const std::uint8_t, StoredSize> bytes);
    std::array<std::uint8_t, StoredSize> toStored() const;

    friend bool operator==(const ShowSettings&, const ShowSettings&) = default;
};

static_assert(sizeof(ShowSettings) == ShowSettings::StoredSize, "the record is its stored form");

// Registry value names in record order.
inline constexpr std::array<std::string_view, ShowSettings::FieldCount> settingNames = {
    "delay", "position", "mode",    "size",     "order",   "background",
    "mute",  "slide",    "fingers", "tfingers", "weave",   "zoom",
    "wiper", "speckle",  "blocks",  "grid",     "shutter", "randomize",
};

// Index of a setting by its registry name.
std::optional<std::size_t> settingIndex(std::string_view name);

} // namespace showsaver

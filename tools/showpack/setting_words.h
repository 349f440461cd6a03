// The show's settings as an author writes them: each field by its words (mode=slideshow,
// size=large, ...) or by its number, within the values the player gives a meaning to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace showsaver::pack {

// The value of setting `index` (record order) written as `text`: one of the field's words or a
// number in its range. nullopt with `error` naming the field and what it accepts.
std::optional<std::int32_t> settingValue(std::size_t index, std::string_view text,
                                         std::string& error);

// One line per field: its name, words, numbers and the default of a new show, for --help.
std::string settingsTable();

} // namespace showsaver::pack

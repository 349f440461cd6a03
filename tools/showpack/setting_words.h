// The show's settings as an author writes them: each field by its words (mode=slideshow,
// size=large, ...) or by its number, within the values the player gives a meaning to.
#pragma once

#include "settings/show_settings.h"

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

// What a new user would want: ten seconds a picture, transitions full screen and centred, in
// order, on black, with sound, every effect group on, chosen at random.
ShowSettings newShowSettings();

// Every field: its name, words and numbers, the default of a new show and what it means, for
// --help (and so the man page).
std::string settingsTable();

} // namespace showsaver::pack

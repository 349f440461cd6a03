// The Linux player's command line:
//
//   showsaver [SHOW] [--window WxH] [--depth 8|16]       full screen as the saver, or in a window
//   showsaver [SHOW] --configure | --about               the setup dialog, the about box
//   showsaver [SHOW] -root | -window-id ID [settings]    as an XScreenSaver hack
//   showsaver --version | --help
//
// SHOW is any file with a show appended; without it the program plays its own file. The settings
// a hack takes from XScreenSaver's settings program override the stored ones for that run:
// -delay SECONDS, -mode transition|collage|slideshow|floating, -size full|large|medium|small,
// -position centered|scattered, -order normal|reverse|random, -background black|dark|bright|match,
// -mute, -no-mute. These and -root and -window-id may come with two dashes too, as XScreenSaver
// passes them.
//
// The parse gives what to run and the Windows-style command line the shell reads for it; every
// mistake gives one line for the user.
#pragma once

#include "platform/geometry.h"
#include "platform/platform.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace showsaver::player {

enum class Action {
    Play,      // full screen, or in a window
    Configure, // the setup dialog
    About,     // the about box
    Hack,      // into a window another program made
    Version,
    Help,
};

struct PlayerOptions {
    Action action = Action::Play;
    std::string show;        // empty: the program's own file
    platform::Size windowed; // empty: full screen
    std::int32_t depth = 0;  // 0: the display's own; 8 or 16 draws through that depth class
    // Hack: the window named by -window-id; with -root, $XSCREENSAVER_WINDOW or else the root
    // window (rootWindow is then true and hackWindow 0 until the program looks it up).
    platform::WindowHandle hackWindow = 0;
    bool rootWindow = false;
    std::vector<std::pair<std::string, std::int32_t>> settings; // value name, value
};

struct ParsedOptions {
    std::optional<PlayerOptions> options;
    std::string error; // when options is empty
};

// `environmentWindow` is $XSCREENSAVER_WINDOW, or null.
[[nodiscard]] ParsedOptions parsePlayerOptions(const std::vector<std::string>& args,
                                               const char* environmentWindow);

// The command line the shell parses for these options, program path first.
[[nodiscard]] std::string shellCommandLine(const PlayerOptions& options);

extern const char* const UsageText;

} // namespace showsaver::player

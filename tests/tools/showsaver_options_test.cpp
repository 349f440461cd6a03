// The Linux player's command line: what each form runs, the shell's command line for it, the
// settings a hack is given, and one clear line for every mistake.
#include "showsaver/player_options.h"

#include <gtest/gtest.h>

namespace showsaver::player {
namespace {

using Args = std::vector<std::string>;
using Settings = std::vector<std::pair<std::string, std::int32_t>>;

// Each row goes through parsePlayerOptions and the result is handed on to shellCommandLine, so a
// change in either function shows up here. One or two dashes are accepted: -root and --root, or
// -window-id and --window-id, give the same action.
TEST(PlayerOptions, EachFormRunsItsModeWithItsShellCommandLine) {
    struct Case {
        Args args;
        // Passed as the parser's second argument. With -root, "0x400001" becomes the hack's
        // window, while nullptr and an empty string both leave the root window in use. An explicit
        // -window-id wins: 1234 is kept although this holds "99".
        const char* environmentWindow;
        // The action picks the shell's switch: Play gives /s, Configure /c:0 and Hack /p with the
        // window id; About, Version and Help give the bare program name.
        Action action;
        std::string show;
        platform::Size windowed;
        // Ids may be given in decimal or hexadecimal, but the shell line writes them in decimal:
        // 0x2a00007 is 42 × 1048576 + 7 = 44040199.
        platform::WindowHandle hackWindow;
        // True just in the rows where -root finds no window id in the environment; hackWindow is
        // then 0 and the shell line ends in /p 0.
        bool root;
        std::string shell;
    };
    const std::vector<Case> cases = {
        {{"show.scr"}, nullptr, Action::Play, "show.scr", {}, 0, false, "showsaver /s"},
        {{}, nullptr, Action::Play, "", {}, 0, false, "showsaver /s"},
        {{"--window", "640x480", "a.scr"},
         nullptr,
         Action::Play,
         "a.scr",
         {640, 480},
         0,
         false,
         "showsaver /s"},
        {{"a.scr", "--configure"},
         nullptr,
         Action::Configure,
         "a.scr",
         {},
         0,
         false,
         "showsaver /c:0"},
        {{"--about"}, nullptr, Action::About, "", {}, 0, false, "showsaver"},
        {{"a.scr", "-window-id", "0x2a00007"},
         nullptr,
         Action::Hack,
         "a.scr",
         {},
         0x2a00007,
         false,
         "showsaver /p 44040199"},
        {{"-window-id", "1234"}, "99", Action::Hack, "", {}, 1234, false, "showsaver /p 1234"},
        {{"-root"}, "0x400001", Action::Hack, "", {}, 0x400001, false, "showsaver /p 4194305"},
        {{"-root"}, nullptr, Action::Hack, "", {}, 0, true, "showsaver /p 0"},
        {{"a.scr", "--root"},
         "0x400008",
         Action::Hack,
         "a.scr",
         {},
         0x400008,
         false,
         "showsaver /p 4194312"},
        {{"--window-id", "77"}, nullptr, Action::Hack, "", {}, 77, false, "showsaver /p 77"},
        // The settings program's show chooser, wherever it puts the option.
        {{"-root", "--show", "/a b/c.scr"},
         "9",
         Action::Hack,
         "/a b/c.scr",
         {},
         9,
         false,
         "showsaver /p 9"},
        {{"-show", "c.scr", "-window-id", "5"},
         nullptr,
         Action::Hack,
         "c.scr",
         {},
         5,
         false,
         "showsaver /p 5"},
        {{"-root"}, "", Action::Hack, "", {}, 0, true, "showsaver /p 0"},
        {{"--version"}, nullptr, Action::Version, "", {}, 0, false, "showsaver"},
        {{"--help"}, nullptr, Action::Help, "", {}, 0, false, "showsaver"},
    };
    for (const Case& c : cases) {
        // The rows share the checks below, so a failure needs the arguments to tell which row it
        // came from.
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ParsedOptions parsed = parsePlayerOptions(c.args, c.environmentWindow);
        // This must stop the test rather than carry on, because the next line dereferences the
        // optional. The parser's message is printed to show why the row was refused.
        ASSERT_TRUE(parsed.options) << parsed.error;
        const PlayerOptions& o = *parsed.options;
        EXPECT_EQ(o.action, c.action);
        EXPECT_EQ(o.show, c.show);
        EXPECT_EQ(o.windowed, c.windowed);
        EXPECT_EQ(o.hackWindow, c.hackWindow);
        EXPECT_EQ(o.rootWindow, c.root);
        // The shell line carries neither the show nor the window size, which is why those fields
        // are compared on their own above.
        EXPECT_EQ(shellCommandLine(o), c.shell);
    }
}

TEST(PlayerOptions, AHacksSettingsComeInTheOrderGiven) {
    // The -3 after -delay must be read as its value, not as another option. The mute switches take
    // no value, so show.scr after --no-mute is still free to be the show.
    const ParsedOptions parsed = parsePlayerOptions(
        {"-root", "-delay", "-3", "-mode", "floating", "--size", "small", "-position", "scattered",
         "-order", "random", "--background", "match", "-mute", "--no-mute", "show.scr"},
        nullptr);
    ASSERT_TRUE(parsed.options) << parsed.error;
    // Names lose their dashes and words become numbers. For mode and order the number is the
    // word's place, from 0, in the list the error message gives: floating is 3 and random is 2. A
    // repeated setting is not merged: both mute entries stay, 1 and then 0, and comparing vectors
    // checks that order too.
    EXPECT_EQ(parsed.options->settings, (Settings{{"delay", -3},
                                                  {"mode", 3},
                                                  {"size", 3},
                                                  {"position", 1},
                                                  {"order", 2},
                                                  {"background", 3},
                                                  {"mute", 1},
                                                  {"mute", 0}}));
    EXPECT_EQ(parsed.options->show, "show.scr");
}

// Where two mistakes could be reported, the rows fix which one is. Of two run modes the later is
// named, so --root --configure blames --configure.
TEST(PlayerOptions, MistakesGiveOneLine) {
    struct Case {
        Args args;
        // Text that is not a window id is an error under -root, unlike an empty string, which
        // falls back to the root window.
        const char* environmentWindow;
        // The whole message, without a line break. Window ids are refused at 0, at 0x80000000 and
        // with trailing letters, as in 12ab.
        std::string error;
    };
    const std::vector<Case> cases = {
        {{"a.scr", "b.scr"}, nullptr, "one show at a time: b.scr"},
        {{"a.scr", "-root", "-show", "b.scr"}, nullptr, "one show at a time: b.scr"},
        {{"-root", "-show"}, nullptr, "-show needs a show file"},
        {{"-root", "-show", ""}, nullptr, "-show needs a show file"},
        {{"--window", "640"}, nullptr, "--window needs a size WIDTHxHEIGHT, such as 1280x720"},
        {{"--window", "0x480"}, nullptr, "--window needs a size WIDTHxHEIGHT, such as 1280x720"},
        {{"--window"}, nullptr, "--window needs a size WIDTHxHEIGHT, such as 1280x720"},
        {{"--depth", "15"}, nullptr, "--depth needs 8, 16, 24 or 32"},
        {{"-window-id", "0"},
         nullptr,
         "-window-id needs an X window id, decimal or 0x hexadecimal"},
        {{"-window-id", "0x80000000"},
         nullptr,
         "-window-id needs an X window id, decimal or 0x hexadecimal"},
        {{"-window-id", "12ab"},
         nullptr,
         "-window-id needs an X window id, decimal or 0x hexadecimal"},
        {{"-root"}, "not a window", "XSCREENSAVER_WINDOW holds no X window id"},
        {{"-window-id"}, nullptr, "-window-id needs an X window id, decimal or 0x hexadecimal"},
        {{"--configure", "-root"}, nullptr, "-root cannot be combined with another run mode"},
        // The clash is told before the missing id.
        {{"--about", "-window-id"}, nullptr, "-window-id cannot be combined with another run mode"},
        {{"--root", "--configure"},
         nullptr,
         "--configure cannot be combined with another run mode"},
        {{"--delay", "soon"}, nullptr, "-delay needs a number of seconds"},
        {{"--about", "--configure"},
         nullptr,
         "--configure cannot be combined with another run mode"},
        {{"--version", "a.scr"}, nullptr, "--version goes alone"},
        {{"-mode", "fancy"},
         nullptr,
         "-mode needs one of transition, collage, slideshow, floating"},
        {{"-order"}, nullptr, "-order needs one of normal, reverse, random"},
        {{"-delay", "soon"}, nullptr, "-delay needs a number of seconds"},
        {{"--configure", "-mute"}, nullptr, "settings options are for a running show"},
        {{"--fullscreen"}, nullptr, "unknown option --fullscreen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ParsedOptions parsed = parsePlayerOptions(c.args, c.environmentWindow);
        // A refused command line yields no options at all, not a partly filled set. Nothing is
        // dereferenced afterwards, so the check need not stop the remaining rows.
        EXPECT_FALSE(parsed.options);
        EXPECT_EQ(parsed.error, c.error);
    }
}

} // namespace
} // namespace showsaver::player

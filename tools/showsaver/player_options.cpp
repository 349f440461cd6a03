/*
 * Turns the player's arguments into a PlayerOptions and then into the command line the shell
 * reads. parsePlayerOptions makes a Parse, optionTable builds a table of callbacks that write into
 * it, and toolkit::parseOptions runs those callbacks in the order of the arguments. Rules that
 * hang on the whole line, such as settings without a running show, are checked after that walk,
 * since options may come in any order. The callbacks hold references to the Parse, so it has to
 * outlive the table. shellCommandLine works from the finished options.
 */
#include "showsaver/player_options.h"

#include "toolkit/option_table.h"

#include <charconv>
#include <functional>

namespace showsaver::player {
namespace {

struct NamedValue {
    std::string_view name;
    std::int32_t value;
};

// `option` is what the user types, and `valueName` is the key stored in PlayerOptions::settings.
// The views point at string literals, so they stay valid for the whole run.
struct ChoiceSetting {
    std::string_view option;
    std::string_view valueName;
    std::vector<NamedValue> choices;
};

// The list is static because the option table keeps views of its names and references to its
// entries after optionTable has returned. A list built on each call would leave those dangling.
const std::vector<ChoiceSetting>& choiceSettings() {
    static const std::vector<ChoiceSetting> settings = {
        {"-mode", "mode", {{"transition", 0}, {"collage", 1}, {"slideshow", 2}, {"floating", 3}}},
        {"-size", "size", {{"full", 0}, {"large", 1}, {"medium", 2}, {"small", 3}}},
        {"-position", "position", {{"centered", 0}, {"scattered", 1}}},
        {"-order", "order", {{"normal", 0}, {"reverse", 1}, {"random", 2}}},
        {"-background", "background", {{"black", 0}, {"dark", 1}, {"bright", 2}, {"match", 3}}},
    };
    return settings;
}

// Takes a number only when it fills the whole text. from_chars skips no blanks and takes no plus
// sign; "12a" stops at the "a", so `at` is short of `end` and the answer is nullopt. A number too
// large for Number comes back as an error, not cut down.
template <typename Number> std::optional<Number> wholeNumber(std::string_view text, int base = 10) {
    Number value{};
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value, base);
    if (text.empty() || error != std::errc{} || at != end)
        return std::nullopt;
    return value;
}

// An X window id as XScreenSaver writes it: decimal, or hexadecimal after 0x.
std::optional<platform::WindowHandle> windowId(std::string_view text) {
    // The number is read as unsigned, so from_chars refuses a minus sign. It knows no 0x prefix
    // either, which is why the prefix is cut off first: "0x1A" is read as "1A" in base 16 and
    // gives 26.
    std::optional<std::uint32_t> id;
    if (text.starts_with("0x") || text.starts_with("0X"))
        id = wholeNumber<std::uint32_t>(text.substr(2), 16);
    else
        id = wholeNumber<std::uint32_t>(text);
    // The shell reads the id as a signed 32-bit number; X never hands out bigger ones.
    if (!id || *id == 0 || *id > 0x7FFFFFFFu)
        return std::nullopt;
    return *id;
}

std::optional<platform::Size> windowSize(std::string_view text) {
    // The first "x" splits the text, so "1280x720" gives 1280 and 720. A second "x" ends up in the
    // height, where wholeNumber refuses it: "640x480x2" leaves "480x2".
    const std::size_t x = text.find('x');
    if (x == std::string_view::npos)
        return std::nullopt;
    const auto width = wholeNumber<std::int32_t>(text.substr(0, x));
    const auto height = wholeNumber<std::int32_t>(text.substr(x + 1));
    // The show's drawing works in 16-bit coordinates at places; no screen is larger.
    if (!width || !height || *width < 1 || *height < 1 || *width > 16384 || *height > 16384)
        return std::nullopt;
    return platform::Size{*width, *height};
}

} // namespace

// A const pointer at namespace scope is local to its source file by default; the extern
// declaration in the header is what lets other files link to this one.
const char* const UsageText =
    "usage: showsaver [SHOW] [--window WxH] [--depth 8|16]\n"
    "       showsaver [SHOW] --configure | --about\n"
    "       showsaver [SHOW | -show SHOW] -root | -window-id ID [-delay SECONDS] [-mode MODE]\n"
    "                 [-size SIZE] [-position centered|scattered] [-order normal|reverse|random]\n"
    "                 [-background black|dark|bright|match] [-mute | -no-mute]\n"
    "       showsaver --version | --help\n"
    "SHOW is a file with a show appended (a .scr made for Windows, or this program with a show\n"
    "appended by showpack create --player); without it the program plays its own file, and a\n"
    "hack (-root, -window-id) whose own file holds no show plays the Pictures folder, else the\n"
    "installed demo show, PREFIX/share/showsaver/demo.scr beside PREFIX/bin/showsaver.\n"
    "SHOW may be a folder: its pictures are packed into a show kept in\n"
    "$XDG_CACHE_HOME/showsaver/ (~/.cache/showsaver/), packed again when the folder changes.\n"
    "MODE is transition, collage, slideshow or floating; SIZE is full, large, medium or small.\n";

namespace {

using toolkit::OptionProblem;

// The options so far, and whether a run mode and a show have been named.
struct Parse {
    PlayerOptions o;
    // showGiven is kept apart from the show's text because an empty argument counts as a show too,
    // and a second show after it is still refused.
    bool actionGiven = false, showGiven = false;
};

// An option that names what the run does: the first, or the same again, but no other.
auto runMode(Parse& p, Action given, std::string clash) {
    // The unused parameter has a default, so the same callable serves as an option's `apply`,
    // which passes a value, and inside hackMode, which passes none.
    return [&p, given, clash](const std::string& = {}) -> OptionProblem {
        // This has to be worked out before the next line overwrites the action. "-root -window-id
        // 5" names Hack twice and passes, while "--about -root" is a clash.
        const bool clashes = p.actionGiven && p.o.action != given;
        p.o.action = given;
        p.actionGiven = true;
        if (clashes)
            return clash;
        return std::nullopt;
    };
}

// A hack's window comes with its option; a clash of run modes is told before a missing id.
auto hackMode(Parse& p, const char* option) {
    // This goes into the option's `met` slot, which runs ahead of the value check: "--about
    // -window-id" with nothing after it reports the clash, not the missing id.
    return [clash = runMode(p, Action::Hack,
                            std::string(option) + " cannot be combined with another run mode")] {
        return clash();
    };
}

// Both the plain argument and -show come through here and share showGiven, so "a.scr -show b.scr"
// stops with "one show at a time: b.scr".
auto show(Parse& p) {
    return [&p](const std::string& v) -> OptionProblem {
        if (p.showGiven)
            return "one show at a time: " + v;
        p.o.show = v;
        p.showGiven = true;
        return std::nullopt;
    };
}

// An option whose value `read` makes the field's, or else gives the line `needs`.
template <typename Field, typename Read> auto store(Field& field, Read read, std::string needs) {
    // The field is held by reference and changes only when `read` succeeds. When an option is
    // repeated, the last value stands.
    return [&field, read, needs](const std::string& v) -> OptionProblem {
        const auto value = read(v);
        if (!value)
            return needs;
        field = *value;
        return std::nullopt;
    };
}

// A setting for this run alone, as XScreenSaver's settings program gives it.
auto setting(Parse& p, std::string name,
             std::function<std::optional<std::int32_t>(const std::string&)> read,
             std::string needs) {
    return [&p, name, read, needs](const std::string& v) -> OptionProblem {
        const std::optional<std::int32_t> value = read(v);
        if (!value)
            return needs;
        // Settings are appended, not replaced: "-mute -no-mute" leaves two "mute" entries, 1 and
        // then 0, in the order given.
        p.o.settings.emplace_back(name, *value);
        return std::nullopt;
    };
}

std::optional<std::int32_t> depthValue(std::string_view v) {
    // The spelling has to match exactly, so "08" is refused. What gets past this test is a plain
    // number that wholeNumber can read.
    if (v != "8" && v != "16" && v != "24" && v != "32")
        return std::nullopt;
    return wholeNumber<std::int32_t>(v);
}

toolkit::OptionTable optionTable(Parse& p) {
    PlayerOptions& o = p.o;
    const std::string windowIdNeeds = "-window-id needs an X window id, decimal or 0x hexadecimal";
    const std::string windowNeeds = "--window needs a size WIDTHxHEIGHT, such as 1280x720";
    const std::string depthNeeds = "--depth needs 8, 16, 24 or 32";
    const std::string delayNeeds = "-delay needs a number of seconds";
    // Makes a reader for flags, which get an empty value from the parser. It ignores that text and
    // gives a fixed number, so it cannot fail and the `needs` line beside it can stay empty.
    const auto always = [](std::int32_t value) {
        return [value](const std::string&) { return std::optional(value); };
    };
    toolkit::OptionTable table;
    table.options = {
        {"--version", false, runMode(p, Action::Version, "--version goes alone")},
        {"--help", false, runMode(p, Action::Help, "--help goes alone")},
        {"--configure", false,
         runMode(p, Action::Configure, "--configure cannot be combined with another run mode")},
        {"--about", false,
         runMode(p, Action::About, "--about cannot be combined with another run mode")},
        {"-root", false,
         [&o](const std::string&) -> OptionProblem {
             // Setting the action to Hack is left to hackMode below, which the parser calls before
             // this.
             o.rootWindow = true;
             return std::nullopt;
         },
         "", hackMode(p, "-root")},
        {"-window-id", true, store(o.hackWindow, windowId, windowIdNeeds), windowIdNeeds,
         hackMode(p, "-window-id")},
        {"--window", true, store(o.windowed, windowSize, windowNeeds), windowNeeds},
        {"--depth", true, store(o.depth, depthValue, depthNeeds), depthNeeds},
        {"-delay", true,
         setting(
             p, "delay", [](const std::string& v) { return wholeNumber<std::int32_t>(v); },
             delayNeeds),
         delayNeeds},
        // The settings program's show chooser names the show this way, so that it keeps the
        // show when it writes the hack's command line again.
        {"-show", true,
         [&p](const std::string& v) -> OptionProblem {
             // An empty show means the program's own file elsewhere, and show() would accept it,
             // so -show has to refuse it here.
             if (v.empty())
                 return "-show needs a show file";
             return show(p)(v);
         },
         "-show needs a show file"},
        {"-mute", false, setting(p, "mute", always(1), "")},
        {"-no-mute", false, setting(p, "mute", always(0), "")},
    };
    // Adds one option for each choice setting, so a new entry in choiceSettings() is parsed and
    // named in its error line without further code here; UsageText is written by hand.
    for (const ChoiceSetting& choice : choiceSettings()) {
        std::string names;
        // Joins the names for the error line, as in "-position needs one of centered, scattered".
        for (const NamedValue& c : choice.choices)
            names += (names.empty() ? "" : ", ") + std::string(c.name);
        const std::string needs = std::string(choice.option) + " needs one of " + names;
        // `choice` is captured by reference, which holds because it refers to an element of the
        // static list, not to a copy made by the loop.
        const auto read = [&choice](const std::string& v) -> std::optional<std::int32_t> {
            // Names are compared exactly, case included. "-order random" finds 2, and the setting
            // stored is "order" with 2.
            for (const NamedValue& c : choice.choices)
                if (c.name == v)
                    return c.value;
            return std::nullopt;
        };
        // `needs` is given twice: setting() answers it for a value it cannot read, and the parser
        // answers it when no value follows.
        table.options.push_back(
            {choice.option, true, setting(p, std::string(choice.valueName), read, needs), needs});
    }
    table.operand = show(p);
    table.unknown = [](const std::string& a) { return "unknown option " + a; };
    // XScreenSaver hands its hacks their options with two dashes (--root, --delay 5).
    table.wordOptionsTakeTwoDashes = true;
    return table;
}

} // namespace

// `args` leaves out the program's path: the parser would take it for a show, and the count of one
// below would fail.
ParsedOptions parsePlayerOptions(const std::vector<std::string>& args,
                                 const char* environmentWindow) {
    const auto fail = [](std::string text) { return ParsedOptions{std::nullopt, std::move(text)}; };
    Parse p;
    if (OptionProblem problem = toolkit::parseOptions(args, optionTable(p)))
        return fail(*problem);
    PlayerOptions& o = p.o;
    // runMode catches a second run mode, but "--version show.scr" and "--help --help" get through
    // it. Counting the arguments catches those.
    if ((o.action == Action::Version || o.action == Action::Help) && args.size() != 1)
        return fail(std::string(o.action == Action::Version ? "--version" : "--help") +
                    " goes alone");
    // This waits for the end of the walk because the run mode may follow the setting, as in "-mute
    // --about".
    if (!o.settings.empty() && o.action != Action::Hack && o.action != Action::Play)
        return fail("settings options are for a running show");
    // The variable matters only for -root, and an empty one counts as unset. Without it rootWindow
    // stays true, and the caller has to find the root window.
    if (o.action == Action::Hack && o.rootWindow && environmentWindow != nullptr &&
        environmentWindow[0] != '\0') {
        const auto id = windowId(environmentWindow);
        if (!id)
            return fail("XSCREENSAVER_WINDOW holds no X window id");
        // With the id known, clearing rootWindow tells the caller that there is no root window
        // left to look up.
        o.hackWindow = *id;
        o.rootWindow = false;
    }
    return {o, {}};
}

std::string shellCommandLine(const PlayerOptions& options) {
    switch (options.action) {
    case Action::Play:
        return "showsaver /s";
    case Action::Hack:
        // The id is written in decimal however it was given, so "-window-id 0x1A" becomes "/p 26".
        // After -root alone it is still 0 here until the caller has filled in hackWindow.
        return "showsaver /p " + std::to_string(options.hackWindow);
    case Action::Configure:
        return "showsaver /c:0";
    // About, Version and Help end up here and get the program name without a switch.
    default:
        return "showsaver";
    }
}

} // namespace showsaver::player

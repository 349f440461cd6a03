#include "showsaver/player_options.h"

#include <algorithm>
#include <charconv>

namespace showsaver::player {
namespace {

struct NamedValue {
    std::string_view name;
    std::int32_t value;
};

struct ChoiceSetting {
    std::string_view option;
    std::string_view valueName;
    std::vector<NamedValue> choices;
};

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

// A hack's option in its one-dash form, however many dashes it came with.
std::string hackOption(const std::string& arg) {
    static const std::vector<std::string_view> names = {
        "root", "window-id", "delay", "mute", "no-mute",   "mode",
        "size", "position",  "order", "show", "background"};
    if (arg.starts_with("--") &&
        std::find(names.begin(), names.end(), std::string_view(arg).substr(2)) != names.end())
        return arg.substr(1);
    return arg;
}

} // namespace

const char* const UsageText =
    "usage: showsaver [SHOW] [--window WxH] [--depth 8|16]\n"
    "       showsaver [SHOW] --configure | --about\n"
    "       showsaver [SHOW | -show SHOW] -root | -window-id ID [-delay SECONDS] [-mode MODE]\n"
    "                 [-size SIZE] [-position centered|scattered] [-order normal|reverse|random]\n"
    "                 [-background black|dark|bright|match] [-mute | -no-mute]\n"
    "       showsaver --version | --help\n"
    "SHOW is a file with a show appended (a .scr made for Windows, or this program with a show\n"
    "appended by showpack create --player); without it the program plays its own file, and a\n"
    "hack (-root, -window-id) whose own file holds no show plays the installed demo show,\n"
    "PREFIX/share/showsaver/demo.scr beside PREFIX/bin/showsaver.\n"
    "MODE is transition, collage, slideshow or floating; SIZE is full, large, medium or small.\n";

ParsedOptions parsePlayerOptions(const std::vector<std::string>& args,
                                 const char* environmentWindow) {
    PlayerOptions o;
    bool actionGiven = false, showGiven = false;
    const auto fail = [](std::string text) { return ParsedOptions{std::nullopt, std::move(text)}; };
    const auto setAction = [&](Action action) {
        const bool clash = actionGiven && o.action != action;
        o.action = action;
        actionGiven = true;
        return !clash;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        // XScreenSaver hands its hacks their options with two dashes (--root, --delay 5).
        const std::string a = hackOption(args[i]);
        const auto value = [&]() -> const std::string* {
            return i + 1 < args.size() ? &args[++i] : nullptr;
        };
        if (a == "--version" || a == "--help") {
            if (!setAction(a == "--version" ? Action::Version : Action::Help))
                return fail(a + " goes alone");
        } else if (a == "--configure" || a == "--about") {
            if (!setAction(a == "--configure" ? Action::Configure : Action::About))
                return fail(a + " cannot be combined with another run mode");
        } else if (a == "-root" || a == "-window-id") {
            if (!setAction(Action::Hack))
                return fail(a + " cannot be combined with another run mode");
            if (a == "-root") {
                o.rootWindow = true;
                continue;
            }
            const std::string* v = value();
            const auto id = v ? windowId(*v) : std::nullopt;
            if (!id)
                return fail("-window-id needs an X window id, decimal or 0x hexadecimal");
            o.hackWindow = *id;
        } else if (a == "--window") {
            const std::string* v = value();
            const auto size = v ? windowSize(*v) : std::nullopt;
            if (!size)
                return fail("--window needs a size WIDTHxHEIGHT, such as 1280x720");
            o.windowed = *size;
        } else if (a == "--depth") {
            const std::string* v = value();
            if (v == nullptr || (*v != "8" && *v != "16" && *v != "24" && *v != "32"))
                return fail("--depth needs 8, 16, 24 or 32");
            o.depth = *wholeNumber<std::int32_t>(*v);
        } else if (a == "-delay") {
            const std::string* v = value();
            const auto seconds = v ? wholeNumber<std::int32_t>(*v) : std::nullopt;
            if (!seconds)
                return fail("-delay needs a number of seconds");
            o.settings.emplace_back("delay", *seconds);
        } else if (a == "-show") {
            // The settings program's show chooser names the show this way, so that it keeps
            // the show when it writes the hack's command line again.
            const std::string* v = value();
            if (v == nullptr || v->empty())
                return fail("-show needs a show file");
            if (showGiven)
                return fail("one show at a time: " + *v);
            o.show = *v;
            showGiven = true;
        } else if (a == "-mute" || a == "-no-mute") {
            o.settings.emplace_back("mute", a == "-mute" ? 1 : 0);
        } else if (a.size() > 1 && a[0] == '-') {
            const auto setting =
                std::find_if(choiceSettings().begin(), choiceSettings().end(),
                             [&](const ChoiceSetting& s) { return s.option == a; });
            if (setting == choiceSettings().end())
                return fail("unknown option " + a);
            const std::string* v = value();
            const auto choice =
                v == nullptr ? setting->choices.end()
                             : std::find_if(setting->choices.begin(), setting->choices.end(),
                                            [&](const NamedValue& c) { return c.name == *v; });
            if (choice == setting->choices.end()) {
                std::string names;
                for (const NamedValue& c : setting->choices)
                    names += (names.empty() ? "" : ", ") + std::string(c.name);
                return fail(a + " needs one of " + names);
            }
            o.settings.emplace_back(std::string(setting->valueName), choice->value);
        } else if (!showGiven) {
            o.show = a;
            showGiven = true;
        } else {
            return fail("one show at a time: " + a);
        }
    }
    if ((o.action == Action::Version || o.action == Action::Help) && args.size() != 1)
        return fail(std::string(o.action == Action::Version ? "--version" : "--help") +
                    " goes alone");
    if (!o.settings.empty() && o.action != Action::Hack && o.action != Action::Play)
        return fail("settings options are for a running show");
    if (o.action == Action::Hack && o.rootWindow && environmentWindow != nullptr &&
        environmentWindow[0] != '\0') {
        const auto id = windowId(environmentWindow);
        if (!id)
            return fail("XSCREENSAVER_WINDOW holds no X window id");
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
        return "showsaver /p " + std::to_string(options.hackWindow);
    case Action::Configure:
        return "showsaver /c:0";
    default:
        return "showsaver";
    }
}

} // namespace showsaver::player

/*
 * Maps the words and numbers a user may give for a show's settings to the integers a ShowSettings
 * record stores, and prints the help table that lists them. One static table drives it all:
 * parsing, error messages and the printed help read the same rows, so they cannot disagree. Rows
 * are found by index, and that index is also passed to ShowSettings::field, so the row order must
 * match the record's.
 */
#include "showpack/setting_words.h"

#include "settings/setting_values.h"
#include "settings/show_settings.h"
#include "showpack/commands.h"

#include <array>
#include <vector>

namespace showsaver::pack {

namespace {

struct Word {
    const char* word;
    std::int32_t value;
};

struct Field {
    std::string_view name;
    // Both ends are inclusive. They bound numeric input, and for a field with words they are also
    // the values accepted() walks through.
    std::int32_t min, max;
    std::vector<Word> words; // the first word for each value is the one the table shows
    const char* meaning;
};

// Order matters: "off" and "on" come first, so they are the words shown, while "yes" is taken as 1
// but printed as "on".
const std::vector<Word> switchWords = {{"off", 0}, {"on", 1}, {"no", 0}, {"yes", 1},
                                       {"false", 0}, {"true", 1}};

// In record order. The choice fields take exactly the values the player names; a switch is off
// (0) or on (1), as the setup dialog stores it.
const std::array<Field, ShowSettings::FieldCount>& fields() {
    // Built once, on the first call. A field added to ShowSettings needs its row at the same
    // position here.
    static const std::array<Field, ShowSettings::FieldCount> table = {{
        {"delay", 1, 86400, {}, "seconds each picture stays"},
        {"position",
         PositionCentered,
         PositionScattered,
         {{"centered", PositionCentered}, {"scattered", PositionScattered},
          {"centred", PositionCentered}},
         "where the picture stands"},
        {"mode",
         ModeTransition,
         ModeFloating,
         {{"transition", ModeTransition},
          {"collage", ModeCollage},
          {"slideshow", ModeSlideShow},
          {"floating", ModeFloating}},
         "how a new picture arrives"},
        {"size",
         SizeFullScreen,
         SizeSmall,
         {{"full", SizeFullScreen},
          {"large", SizeLarge},
          {"medium", SizeMedium},
          {"small", SizeSmall},
          {"fullscreen", SizeFullScreen}},
         "the picture's size: all, 3/4, 1/2 or 3/8 of the screen"},
        {"order",
         OrderNormal,
         OrderRandom,
         {{"normal", OrderNormal}, {"reverse", OrderReverse}, {"random", OrderRandom}},
         "the order of the pictures"},
        {"background",
         BackgroundBlack,
         BackgroundMatch,
         {{"black", BackgroundBlack},
          {"dark", BackgroundDark},
          {"bright", BackgroundBright},
          {"match", BackgroundMatch}},
         "the colour behind the picture (transition mode)"},
        {"mute", 0, 1, switchWords, "no sound"},
        {"slide", 0, 1, switchWords, "slide effects"},
        {"fingers", 0, 1, switchWords, "fingers effects"},
        {"tfingers", 0, 1, switchWords, "thin-fingers effects"},
        {"weave", 0, 1, switchWords, "weave effect"},
        {"zoom", 0, 1, switchWords, "zoom effects"},
        {"wiper", 0, 1, switchWords, "wipe effects"},
        {"speckle", 0, 1, switchWords, "speckle effect"},
        {"blocks", 0, 1, switchWords, "blocks effect"},
        {"grid", 0, 1, switchWords, "grid effects"},
        {"shutter", 0, 1, switchWords, "shutter effects"},
        {"randomize",
         0,
         1,
         {{"sequence", 0}, {"random", 1}, {"off", 0}, {"on", 1}, {"no", 0}, {"yes", 1},
          {"false", 0}, {"true", 1}},
         "transitions in sequence or at random"},
    }};
    return table;
}

// "transition (0), collage (1), slideshow (2) or floating (3)", or "1 to 86400".
std::string accepted(const Field& f) {
    if (f.words.empty())
        return "a whole number from " + std::to_string(f.min) + " to " + std::to_string(f.max);
    std::vector<std::string> parts;
    // Walking the values, not the words, lists each value once and in numeric order, however many
    // synonyms it has. A value without a word is left out.
    for (std::int32_t v = f.min; v <= f.max; ++v)
        for (const Word& w : f.words)
            if (w.value == v) {
                parts.push_back(std::string(w.word) + " (" + std::to_string(v) + ")");
                break;
            }
    std::string text;
    // The last part gets " or " and those between get ", ": the two parts of a switch give "off
    // (0) or on (1)".
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i == 0 ? "" : i + 1 == parts.size() ? " or " : ", ") + parts[i];
    return text;
}

} // namespace

std::optional<std::int32_t> settingValue(std::size_t index, std::string_view text,
                                         std::string& error) {
    // at() throws std::out_of_range for an index past the table.
    const Field& f = fields().at(index);
    // The match is exact and case-sensitive, so "On" is no word for a switch.
    for (const Word& w : f.words)
        if (text == w.word)
            return w.value;
    // Numbers work for word fields too: "1" turns mute on, while "2" is out of range and gives
    // "mute takes off (0) or on (1)".
    if (const std::optional<std::int32_t> n = parseInt32(text); n && *n >= f.min && *n <= f.max)
        return n;
    error = std::string(f.name) + " takes " + accepted(f);
    return std::nullopt;
}

ShowSettings newShowSettings() {
    ShowSettings s;
    s.delay = 10;
    // Relies on the record order: everything from slide through randomize is set to 1, both
    // included. A field inserted between them is switched on as well. value() throws if either
    // name is unknown.
    for (std::size_t i = settingIndex("slide").value(); i <= settingIndex("randomize").value(); ++i)
        s.field(i) = 1;
    return s;
}

std::string settingsTable() {
    const ShowSettings defaults = newShowSettings();
    std::string table;
    for (std::size_t i = 0; i < fields().size(); ++i) {
        const Field& f = fields()[i];
        std::string line = "  " + std::string(f.name);
        // Pads the name to a 16-character column, which the second line's indent matches. A name
        // over 14 characters would be cut.
        line.resize(16, ' ');
        line += accepted(f);
        std::string defaultText = std::to_string(defaults.field(i));
        // Shows the default by its first word, so randomize's 1 reads "random"; delay has no words
        // and stays "10".
        for (const Word& w : f.words)
            if (w.value == defaults.field(i)) {
                defaultText = w.word;
                break;
            }
        table += line + "\n" + std::string(16, ' ') + f.meaning + "; default " + defaultText +
                 "\n";
    }
    return table;
}

} // namespace showsaver::pack

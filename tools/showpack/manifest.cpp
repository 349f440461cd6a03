/*
 * Turns a manifest's JSON text into a Manifest and back. parseManifest has the text parsed with a
 * callback that watches for repeated keys, then parse hands the parts of the root object to their
 * readers. A reader stops at its first mistake, returns false and fills error; what was read
 * before it stays written, so after a failure the manifest may be half changed. formatManifest
 * writes the same field names and shares the flag table with the reading side, but other fields
 * are spelled out in both directions and have to be changed in both.
 */
#include "showpack/manifest.h"

#include "showpack/setting_words.h"
#include "showpack/show_listing.h"
#include "toolkit/json_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <set>
#include <vector>

namespace showsaver::pack {

namespace {

using nlohmann::json;

// Ties a JSON name to its trailer member, so that readFlags and formatManifest need no code per
// flag. noEnlarge is not in the table because it is one bit of pictureFlags.
struct Flag {
    const char* name;
    std::uint32_t ShowTrailer::*field;
};
constexpr Flag flags[] = {{"preset", &ShowTrailer::presetFlag},
                          {"noSound", &ShowTrailer::noSoundFlag},
                          {"singleSound", &ShowTrailer::singleSoundFlag},
                          {"waitForSound", &ShowTrailer::waitForSoundFlag}};

// readTexts indexes this by the position in "about", so its limit of three must match the entries
// here.
constexpr TextField ShowTrailer::*aboutLines[] = {
    &ShowTrailer::aboutLine1, &ShowTrailer::aboutLine2, &ShowTrailer::aboutLine3};

bool setText(TextField& field, const json& value, const std::string& where, std::string& error) {
    if (!value.is_string()) {
        error = where + ": expected a string";
        return false;
    }
    if (value.get<std::string>().find('\0') != std::string::npos) {
        error = where + ": text holds a NUL character, which would end it early in the show";
        return false;
    }
    const std::optional<std::string> text = utf8ToLatin1(value.get<std::string>());
    if (!text) {
        error = where + ": text has characters outside the show's single-byte character set";
        return false;
    }
    // Counted after the conversion: "é" 99 times is 198 bytes in UTF-8 but 99 in Latin-1, and
    // fits. One byte of the field is kept for the closing NUL.
    if (text->size() > TextFieldSize - 1) {
        error = where + ": text longer than 99 bytes";
        return false;
    }
    // Clears what a longer earlier text would leave behind. It runs after the checks, so a refused
    // text leaves the field as it was.
    field.fill('\0');
    std::copy(text->begin(), text->end(), field.begin());
    return true;
}

// True means a mistake was found, the reverse of the readers around it. Callers make sure first
// that the value is an object.
bool unknownField(const json& object, std::initializer_list<const char*> known,
                  const std::string& where, std::string& error) {
    for (const auto& item : object.items()) {
        const std::string& key = item.key();
        if (std::none_of(known.begin(), known.end(), [&](const char* k) { return key == k; })) {
            error = where + ": unknown field \"" + key + "\"";
            return true;
        }
    }
    return false;
}

bool parseFile(const json& value, const std::string& where, std::string& out, std::string& error) {
    if (!value.is_string() || value.get<std::string>().empty() ||
        value.get<std::string>().find('\0') != std::string::npos) {
        error = where + ": expected a file name";
        return false;
    }
    out = value.get<std::string>();
    return true;
}

bool readTexts(const json& root, ShowTrailer& trailer, std::string& error) {
    if (root.contains("name") && !setText(trailer.showName, root["name"], "name", error))
        return false;
    if (root.contains("title") && !setText(trailer.title, root["title"], "title", error))
        return false;
    if (!root.contains("about"))
        return true;
    const json& about = root["about"];
    if (!about.is_array() || about.size() > 3) {
        error = "about: expected up to three strings";
        return false;
    }
    // Lines not given keep their text: ["A"] changes only aboutLine1.
    for (std::size_t i = 0; i < about.size(); ++i)
        if (!setText(trailer.*aboutLines[i], about[i], "about[" + std::to_string(i) + "]", error))
            return false;
    return true;
}

bool readFlags(const json& f, ShowTrailer& trailer, std::string& error) {
    if (!f.is_object()) {
        error = "flags: expected an object";
        return false;
    }
    if (unknownField(f, {"noEnlarge", "preset", "noSound", "singleSound", "waitForSound"}, "flags",
                     error))
        return false;
    // The types are all checked before the first write, so a wrong one leaves the trailer's flags
    // unchanged.
    for (const auto& [key, value] : f.items())
        if (!value.is_boolean()) {
            error = "flags." + key + ": expected true or false";
            return false;
        }
    // Changes only the lowest bit: 6 with true gives 7, and 7 with false gives 6.
    if (f.contains("noEnlarge"))
        trailer.pictureFlags = (trailer.pictureFlags & ~1u) | (f["noEnlarge"] ? 1u : 0u);
    for (const Flag& flag : flags)
        if (f.contains(flag.name))
            trailer.*flag.field = f[flag.name].get<bool>() ? 1 : 0;
    return true;
}

bool readSettings(const json& s, ShowSettings& settings, std::string& error) {
    if (!s.is_object()) {
        error = "settings: expected an object";
        return false;
    }
    for (const auto& [key, value] : s.items()) {
        const std::optional<std::size_t> index = settingIndex(key);
        if (!index) {
            error = "settings: unknown setting name '" + key + "'";
            return false;
        }
        // A word, or a whole number: an unsigned one is compared as it is, never as the
        // negative number its bits would make.
        std::string text;
        // text stays empty for a value that cannot be taken: 4294967295 is above 2147483647 and is
        // refused instead of becoming -1, and so are 1.5, true and null. The library counts
        // unsigned numbers as integers too, so the signed branch has to exclude them.
        if (value.is_string())
            text = value.get<std::string>();
        else if (value.is_number_unsigned() &&
                 value.get<std::uint64_t>() <=
                     std::uint64_t(std::numeric_limits<std::int32_t>::max()))
            text = std::to_string(value.get<std::uint64_t>());
        else if (value.is_number_integer() && !value.is_number_unsigned() &&
                 value.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min())
            text = std::to_string(value.get<std::int64_t>());
        // Still empty when settingValue is not called, and the general message is used then.
        std::string problem;
        const std::optional<std::int32_t> number =
            text.empty() ? std::nullopt : settingValue(*index, text, problem);
        if (!number) {
            error = "settings." + key + ": " +
                    (problem.empty() ? key + " takes a word or a 32-bit whole number" : problem);
            return false;
        }
        settings.field(*index) = *number;
    }
    return true;
}

bool readPicture(const json& p, const std::string& where, ManifestPicture& picture,
                 std::string& error) {
    if (!p.is_object()) {
        error = where + ": expected an object";
        return false;
    }
    if (unknownField(p, {"file", "sound"}, where, error))
        return false;
    // Reading a missing key from a const object is not allowed, so a null takes its place and
    // parseFile reports it like a wrong type.
    if (!parseFile(p.contains("file") ? p["file"] : json(), where + ".file", picture.file, error))
        return false;
    if (!p.contains("sound") || p["sound"].is_null())
        return true;
    const json& sound = p["sound"];
    // unknownField puts its own message in error, while a value that is not an object sets none;
    // the empty test below tells the two apart.
    if (!sound.is_object() || unknownField(sound, {"file"}, where + ".sound", error)) {
        if (error.empty())
            error = where + ".sound: expected {\"file\": ...} or null";
        return false;
    }
    std::string file;
    if (!parseFile(sound.contains("file") ? sound["file"] : json(), where + ".sound.file", file,
                   error))
        return false;
    picture.sound = file;
    return true;
}

bool readPictures(const json& pictures, std::vector<ManifestPicture>& out, std::string& error) {
    if (!pictures.is_array()) {
        error = "pictures: expected an array";
        return false;
    }
    // A list that is given replaces the one held, even when it is [].
    out.clear();
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        ManifestPicture picture;
        if (!readPicture(pictures[i], "pictures[" + std::to_string(i) + "]", picture, error))
            return false;
        out.push_back(std::move(picture));
    }
    return true;
}

// Each part of the manifest in the order a reader meets it; the first mistake is the one told.
bool parse(const json& root, Manifest& m, std::string& error) {
    if (!root.is_object()) {
        error = "expected an object";
        return false;
    }
    if (unknownField(root, {"name", "title", "about", "flags", "settings", "player", "pictures"},
                     "show", error))
        return false;
    if (!readTexts(root, m.trailer, error))
        return false;
    if (root.contains("flags") && !readFlags(root["flags"], m.trailer, error))
        return false;
    if (root.contains("settings")) {
        if (!readSettings(root["settings"], m.settings, error))
            return false;
        // Set for an empty object as well: it names no setting, but it was given.
        m.hasSettings = true;
    }
    if (root.contains("player")) {
        // No key leaves player as it was, null gives "" for no program image, and a string names
        // the file. An empty string is refused by parseFile.
        if (root["player"].is_null())
            m.player = "";
        else if (std::string file; parseFile(root["player"], "player", file, error))
            m.player = file;
        else
            return false;
    }
    return !root.contains("pictures") || readPictures(root["pictures"], m.pictures, error);
}

} // namespace

bool parseManifest(const std::string& text, Manifest& manifest, std::string& error) {
    // A key given twice in one object: JSON readers keep one of the two, so which one the author
    // meant is unknown.
    std::vector<std::set<std::string>> keys;
    std::string duplicate;
    // keys has one set for each object still open, innermost last, so {"a":1,"b":{"a":2}} passes
    // while {"a":1,"a":2} is caught. Arrays need no set, as keys occur only in objects.
    const auto callback = [&](int, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::object_start)
            keys.emplace_back();
        else if (event == json::parse_event_t::object_end && !keys.empty())
            keys.pop_back();
        else if (event == json::parse_event_t::key && !keys.empty() &&
                 !keys.back().insert(parsed.get<std::string>()).second && duplicate.empty())
            duplicate = parsed.get<std::string>();
        // True keeps the value in the parsed tree; the callback only watches.
        return true;
    };
    const std::optional<json> root = toolkit::parsedJson<json>(text, error, callback);
    // Checked before parse runs, so a repeated key leaves the manifest untouched.
    if (root && !duplicate.empty()) {
        error = "\"" + duplicate + "\": the key is given twice in one object";
        return false;
    }
    return root && parse(*root, manifest, error);
}

std::string formatManifest(const Manifest& m) {
    // An ordered object keeps the fields in the listing's order.
    nlohmann::ordered_json root;
    const ShowTrailer& t = m.trailer;
    // The trailer holds Latin-1 and JSON text is UTF-8, so the texts are converted here, the
    // reverse of setText.
    root["name"] = latin1ToUtf8(fieldText(t.showName));
    root["title"] = latin1ToUtf8(fieldText(t.title));
    root["about"] = {latin1ToUtf8(fieldText(t.aboutLine1)), latin1ToUtf8(fieldText(t.aboutLine2)),
                     latin1ToUtf8(fieldText(t.aboutLine3))};
    root["flags"]["noEnlarge"] = t.noEnlarge();
    for (const Flag& flag : flags)
        root["flags"][flag.name] = t.*flag.field != 0;
    for (std::size_t i = 0; i < ShowSettings::FieldCount; ++i)
        root["settings"][std::string(settingNames[i])] = m.settings.field(i);
    // null is written for a player not given as well as for an empty one; parse reads it as the
    // empty one.
    root["player"] = m.player && !m.player->empty() ? nlohmann::ordered_json(*m.player) : nullptr;
    // Made an array up front, so that a show without pictures still has the field, as [].
    root["pictures"] = nlohmann::ordered_json::array();
    for (const ManifestPicture& p : m.pictures) {
        nlohmann::ordered_json picture;
        picture["file"] = p.file;
        // readPicture takes null as no sound, the same as a missing field.
        picture["sound"] = p.sound ? nlohmann::ordered_json{{"file", *p.sound}} : nullptr;
        root["pictures"].push_back(picture);
    }
    return root.dump(2) + "\n";
}

} // namespace showsaver::pack

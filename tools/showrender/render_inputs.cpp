/*
 * Turns the texts of two files into the lists that set up a run: registry values from JSON and
 * timed user input from a line-based script. Both parsers build their list in order and give it up
 * at the first problem, returning nullopt and a message, so a caller never gets half a list.
 * Registry keys, names and strings pass through one conversion to single-byte text, which rejects
 * characters that do not fit.
 */
#include "showrender/render_inputs.h"

#include "toolkit/json_text.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <charconv>
#include <limits>
#include <sstream>

namespace showsaver::render {

namespace {

using json = nlohmann::ordered_json;

// Registry texts are single-byte strings: the file's UTF-8 (and \u escapes) up to U+00FF become
// those bytes, as show names and texts do in showpack.
std::optional<std::string> toLatin1(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
            // U+0080 to U+00FF take two bytes in UTF-8, led by C2 or C3, and the lead's low two
            // bits become the top of the result: C3 A9 gives 3 << 6 | 0x29 = E9.
            out += static_cast<char>(((c & 0x03) << 6) | (utf8[i + 1] & 0x3F));
            ++i;
        } else {
            // Reached by characters above U+00FF and by a lead byte at the very end of the text.
            return std::nullopt;
        }
    }
    return out;
}

} // namespace

std::optional<std::vector<RegistryValue>> parseRegistryJson(const std::string& text,
                                                            std::string& error) {
    const std::optional<json> parsed = toolkit::parsedJson<json>(text, error);
    if (!parsed)
        return std::nullopt;
    const json& root = *parsed;
    if (!root.is_object()) {
        error = "expected an object of keys";
        return std::nullopt;
    }
    std::vector<RegistryValue> values;
    for (const auto& [key, names] : root.items()) {
        const std::optional<std::string> keyText = toLatin1(key);
        if (!keyText) {
            error = "key \"" + key + "\": characters outside the single-byte range";
            return std::nullopt;
        }
        if (!names.is_object()) {
            error = "key \"" + key + "\": expected an object of values";
            return std::nullopt;
        }
        for (const auto& [name, data] : names.items()) {
            // Messages quote the file's own UTF-8, not the converted bytes.
            const std::string where = "value \"" + key + "\" \"" + name + "\"";
            RegistryValue v;
            v.key = *keyText;
            const std::optional<std::string> nameText = toLatin1(name);
            if (!nameText) {
                error = where + ": characters outside the single-byte range";
                return std::nullopt;
            }
            v.name = *nameText;
            if (data.is_string()) {
                const std::optional<std::string> s = toLatin1(data.get<std::string>());
                if (!s) {
                    error = where + ": characters outside the single-byte range";
                    return std::nullopt;
                }
                v.data = *s;
            } else if (data.is_number_integer()) {
                // DWORDs: the file may give them signed or unsigned.
                const bool negative =
                    data.is_number_unsigned() ? false : data.get<std::int64_t>() < 0;
                // Each side is compared in its own 64-bit type, so that no value changes sign
                // before the check; -2147483648 to 4294967295 pass.
                if (negative
                        ? data.get<std::int64_t>() < std::numeric_limits<std::int32_t>::min()
                        : data.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
                    error = where + ": number out of the 32-bit range";
                    return std::nullopt;
                }
                // Going through uint32 keeps the bit pattern: 4294967295 and -1 both end as -1.
                v.data = static_cast<std::int32_t>(
                    negative ? static_cast<std::uint32_t>(data.get<std::int64_t>())
                             : static_cast<std::uint32_t>(data.get<std::uint64_t>()));
            } else {
                // Fractions, booleans, null and nested values end here, and so does 3.0, which the
                // JSON library keeps as floating point.
                error = where + ": expected a whole number or a string";
                return std::nullopt;
            }
            values.push_back(std::move(v));
        }
    }
    return values;
}

std::optional<std::vector<headless::ScriptedInput>> parseInputScript(const std::string& text,
                                                                     std::string& error) {
    std::vector<headless::ScriptedInput> inputs;
    std::istringstream lines(text);
    std::string line;
    // Skipped lines count too, so number matches what an editor shows.
    for (int number = 1; std::getline(lines, line); ++number) {
        // Splitting on white space also drops indentation and the carriage return of a Windows
        // line ending.
        std::istringstream words(line);
        std::string first;
        if (!(words >> first) || first[0] == '#')
            continue;
        headless::ScriptedInput in;
        std::string kind, rest;
        std::uint32_t time = 0;
        // The whole first word must be the time: from_chars stops at the m of 100ms and rejects -5
        // or a number beyond 32 bits.
        const auto [p, ec] = std::from_chars(first.data(), first.data() + first.size(), time);
        if (ec != std::errc() || p != first.data() + first.size() || !(words >> kind)) {
            error = "line " + std::to_string(number) +
                    ": expected \"MS key|click|mousemove DX DY|deactivate\"";
            return std::nullopt;
        }
        in.time = time;
        if (kind == "key") {
            in.kind = headless::InputKind::Key;
        } else if (kind == "click") {
            in.kind = headless::InputKind::Click;
        } else if (kind == "deactivate") {
            in.kind = headless::InputKind::Deactivate;
        } else if (kind == "mousemove") {
            in.kind = headless::InputKind::MouseMove;
            if (!(words >> in.dx >> in.dy)) {
                error = "line " + std::to_string(number) + ": mousemove needs DX DY";
                return std::nullopt;
            }
        } else {
            error = "line " + std::to_string(number) + ": unknown input '" + kind + "'";
            return std::nullopt;
        }
        // Catches leftovers, also of numbers: in "100 mousemove 3 4.5" dy reads 4 and .5 remains.
        if (words >> rest) {
            error = "line " + std::to_string(number) + ": unexpected '" + rest + "'";
            return std::nullopt;
        }
        // Kept in file order; times are not compared with each other.
        inputs.push_back(in);
    }
    return inputs;
}

} // namespace showsaver::render

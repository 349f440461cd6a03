#include "showrender/render_inputs.h"

#include <cctype>
#include <charconv>
#include <limits>
#include <sstream>

namespace showsaver::render {

namespace {

// A small reader for the one shape of JSON the registry file has: an object of objects whose
// values are integers or strings.
class JsonReader {
  public:
    explicit JsonReader(const std::string& text) : text_(text) {}

    bool fail(const std::string& what) {
        if (error_.empty())
            error_ = what + " at byte " + std::to_string(pos_);
        return false;
    }
    const std::string& error() const { return error_; }

    void skipBlanks() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_])))
            ++pos_;
    }
    bool take(char c) {
        skipBlanks();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool atEnd() {
        skipBlanks();
        return pos_ >= text_.size();
    }
    char peek() {
        skipBlanks();
        return pos_ < text_.size() ? text_[pos_] : '\0';
    }

    bool string(std::string& out) {
        if (!take('"'))
            return fail("expected a string");
        out.clear();
        while (pos_ < text_.size() && text_[pos_] != '"') {
            char c = text_[pos_++];
            if (c == '\\') {
                if (pos_ >= text_.size())
                    return fail("unfinished escape");
                const char e = text_[pos_++];
                switch (e) {
                case '"':
                case '\\':
                case '/':
                    c = e;
                    break;
                case 'n':
                    c = '\n';
                    break;
                case 't':
                    c = '\t';
                    break;
                case 'r':
                    c = '\r';
                    break;
                case 'u': {
                    if (pos_ + 4 > text_.size())
                        return fail("short \\u escape");
                    unsigned code = 0;
                    const auto [p, ec] =
                        std::from_chars(text_.data() + pos_, text_.data() + pos_ + 4, code, 16);
                    if (ec != std::errc() || p != text_.data() + pos_ + 4 || code > 0xFF)
                        return fail("\\u escape outside the single-byte range");
                    pos_ += 4;
                    c = static_cast<char>(code);
                    break;
                }
                default:
                    return fail("unknown escape");
                }
            }
            out += c;
        }
        if (!take('"'))
            return fail("unfinished string");
        return true;
    }

    bool integer(std::int32_t& out) {
        skipBlanks();
        const char* begin = text_.data() + pos_;
        std::int64_t value = 0;
        const auto [p, ec] = std::from_chars(begin, text_.data() + text_.size(), value);
        if (ec != std::errc() || p == begin)
            return fail("expected a number");
        // DWORDs: the file may give them signed or unsigned.
        if (value < std::numeric_limits<std::int32_t>::min() ||
            value > std::numeric_limits<std::uint32_t>::max())
            return fail("number out of the 32-bit range");
        pos_ += static_cast<std::size_t>(p - begin);
        out = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
        return true;
    }

  private:
    const std::string& text_;
    std::size_t pos_ = 0;
    std::string error_;
};

} // namespace

std::optional<std::vector<RegistryValue>> parseRegistryJson(const std::string& text,
                                                            std::string& error) {
    JsonReader r(text);
    std::vector<RegistryValue> values;
    const auto failed = [&]() -> std::optional<std::vector<RegistryValue>> {
        error = r.error();
        return std::nullopt;
    };
    if (!r.take('{'))
        return r.fail("expected an object"), failed();
    if (!r.take('}')) {
        do {
            std::string key;
            if (!r.string(key) || !r.take(':') || !r.take('{'))
                return r.fail("expected \"key\": {"), failed();
            if (!r.take('}')) {
                do {
                    RegistryValue v;
                    v.key = key;
                    if (!r.string(v.name) || !r.take(':'))
                        return r.fail("expected \"value\":"), failed();
                    if (r.peek() == '"') {
                        std::string s;
                        if (!r.string(s))
                            return failed();
                        v.data = s;
                    } else {
                        std::int32_t n = 0;
                        if (!r.integer(n))
                            return failed();
                        v.data = n;
                    }
                    values.push_back(std::move(v));
                } while (r.take(','));
                if (!r.take('}'))
                    return r.fail("expected , or }"), failed();
            }
        } while (r.take(','));
        if (!r.take('}'))
            return r.fail("expected , or }"), failed();
    }
    if (!r.atEnd())
        return r.fail("text after the object"), failed();
    return values;
}

std::optional<std::vector<headless::ScriptedInput>> parseInputScript(const std::string& text,
                                                                     std::string& error) {
    std::vector<headless::ScriptedInput> inputs;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::istringstream words(line);
        std::string first;
        if (!(words >> first) || first[0] == '#')
            continue;
        headless::ScriptedInput in;
        std::string kind, rest;
        std::uint32_t time = 0;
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
        if (words >> rest) {
            error = "line " + std::to_string(number) + ": unexpected '" + rest + "'";
            return std::nullopt;
        }
        inputs.push_back(in);
    }
    return inputs;
}

} // namespace showsaver::render

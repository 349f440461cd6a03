#include "shell/command_line.h"

#include <cctype>
#include <cstdint>
#include <limits>

namespace showsaver {

namespace {

class Cursor {
  public:
    explicit Cursor(std::string_view text) : text_(text) {}

    bool atEnd() const { return pos_ >= text_.size(); }
    char peek() const { return atEnd() ? '\0' : text_[pos_]; }
    void step() {
        if (!atEnd())
            ++pos_;
    }
    void skipWhile(bool (*pred)(char)) {
        while (!atEnd() && pred(text_[pos_]))
            ++pos_;
    }
    void skipUntil(char stop) {
        while (!atEnd() && text_[pos_] != stop)
            ++pos_;
    }

    // The classic string-to-integer reading: an optional sign, then digits; 0 when there are
    // none. Digits beyond what a handle can hold saturate instead of wrapping.
    platform::WindowHandle readNumber() {
        bool negative = false;
        if (peek() == '+' || peek() == '-') {
            negative = peek() == '-';
            step();
        }
        std::int64_t value = 0;
        constexpr std::int64_t limit = std::numeric_limits<std::int32_t>::max();
        while (!atEnd() && std::isdigit(static_cast<unsigned char>(peek()))) {
            value = value * 10 + (peek() - '0');
            if (value > limit)
                value = limit + 1;
            step();
        }
        if (negative)
            value = -value;
        if (value > limit)
            value = limit;
        // A handle is the bit pattern of the 32-bit number, as the system would take it.
        return static_cast<platform::WindowHandle>(static_cast<std::uint32_t>(value));
    }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

bool isSpace(char c) {
    return c == ' ';
}
bool isSpaceOrColon(char c) {
    return c == ' ' || c == ':';
}

} // namespace

CommandLine parseCommandLineText(std::string_view line) {
    Cursor cursor(line);

    // The program path, quoted or up to the first blank, and the one character that ends it.
    if (cursor.peek() == '"') {
        cursor.step();
        cursor.skipUntil('"');
    } else {
        cursor.skipUntil(' ');
    }
    cursor.step();
    cursor.skipWhile(isSpace);

    if (cursor.atEnd())
        return {RunMode::Configure, 0};

    if (cursor.peek() == '-' || cursor.peek() == '/')
        cursor.step();

    // Only the switch's first letter matters; what follows is only where a number may stand.
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(cursor.peek())));
    switch (letter) {
    case 'P':
    case 'L':
        cursor.step();
        cursor.skipWhile(isSpaceOrColon);
        return {RunMode::Preview, cursor.readNumber()};
    case 'S':
        return {RunMode::Saver, 0};
    case 'C':
        cursor.step();
        cursor.skipWhile(isSpaceOrColon);
        if (cursor.atEnd())
            return {RunMode::Configure, platform::foregroundWindow()};
        return {RunMode::Configure, cursor.readNumber()};
    case 'A':
        cursor.step();
        cursor.skipWhile(isSpaceOrColon);
        return {RunMode::ChangePassword, cursor.readNumber()};
    default:
        return {RunMode::NoMode, 0};
    }
}

CommandLine parseCommandLine() {
    return parseCommandLineText(platform::commandLine());
}

} // namespace showsaver

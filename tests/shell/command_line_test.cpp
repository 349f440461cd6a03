#include "platform/headless/headless.h"
#include "shell/command_line.h"

#include <gtest/gtest.h>

namespace showsaver {
namespace {

constexpr platform::WindowHandle Foreground = 4242;

struct Case {
    const char* line;
    RunMode mode;
    platform::WindowHandle parent;
};

class CommandLine : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        headless::reset();
        headless::setForegroundWindow(Foreground);
    }
};

TEST_P(CommandLine, ParsesModeAndWindow) {
    const Case& c = GetParam();
    headless::setCommandLine(c.line);
    const showsaver::CommandLine parsed = parseCommandLine();
    EXPECT_EQ(parsed.mode, c.mode);
    EXPECT_EQ(parsed.parent, c.parent);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(
        // The program path alone, quoted or not: setup without an owner.
        Case{"C:\\WINDOWS\\SHOW.SCR", RunMode::Configure, 0},
        Case{"\"C:\\My Shows\\show.scr\"", RunMode::Configure, 0},
        Case{"show.scr    ", RunMode::Configure, 0}, Case{"", RunMode::Configure, 0},
        // A quoted path with blanks, then the switch.
        Case{"\"C:\\My Shows\\show.scr\" /s", RunMode::Saver, 0},
        Case{"\"C:\\My Shows\\show.scr\"/s", RunMode::Saver, 0},
        // Preview: the number after optional blanks and colons.
        Case{"show.scr /p 123", RunMode::Preview, 123},
        Case{"show.scr /P:123", RunMode::Preview, 123},
        Case{"show.scr -l 123", RunMode::Preview, 123},
        Case{"show.scr p123", RunMode::Preview, 123},
        Case{"show.scr /p : : 77 88", RunMode::Preview, 77},
        Case{"show.scr /p", RunMode::Preview, 0},
        // Setup: the foreground window only when nothing follows the letter.
        Case{"show.scr /c", RunMode::Configure, Foreground},
        Case{"show.scr /c   ", RunMode::Configure, Foreground},
        Case{"show.scr /c:567", RunMode::Configure, 567},
        Case{"show.scr /config", RunMode::Configure, 0},
        // Password change.
        Case{"show.scr /a", RunMode::ChangePassword, 0},
        Case{"show.scr /A 321", RunMode::ChangePassword, 321},
        // A quoted path that never closes swallows the whole line.
        Case{"\"C:\\show.scr /s", RunMode::Configure, 0},
        // Only the first letter matters; nothing is read behind S.
        Case{"show.scr /save", RunMode::Saver, 0}, Case{"show.scr /S 55", RunMode::Saver, 0},
        // Unknown switches, and a lone prefix.
        Case{"show.scr /x", RunMode::NoMode, 0}, Case{"show.scr /", RunMode::NoMode, 0},
        Case{"show.scr //s", RunMode::NoMode, 0},
        // Tabs are not blanks.
        Case{"show.scr \t/s", RunMode::NoMode, 0},
        // A sign is read; a number too large for 32 bits saturates at the nearer limit, and the
        // handle is that 32-bit number's bit pattern.
        Case{"show.scr /p -1", RunMode::Preview, 0xFFFFFFFFu},
        Case{"show.scr /p 2147483647", RunMode::Preview, 0x7FFFFFFFu},
        Case{"show.scr /p 2147483648", RunMode::Preview, 0x7FFFFFFFu},
        Case{"show.scr /p 99999999999999999999", RunMode::Preview, 0x7FFFFFFFu},
        Case{"show.scr /c:+2147483647", RunMode::Configure, 0x7FFFFFFFu},
        Case{"show.scr /a 2147483646", RunMode::ChangePassword, 0x7FFFFFFEu},
        Case{"show.scr /p -2147483647", RunMode::Preview, 0x80000001u},
        Case{"show.scr /p -2147483648", RunMode::Preview, 0x80000000u},
        Case{"show.scr /p -2147483649", RunMode::Preview, 0x80000000u},
        Case{"show.scr /a -99999999999999999999", RunMode::ChangePassword, 0x80000000u}));

} // namespace
} // namespace showsaver

// The Win32 backend's process services, run under Windows (or Wine).
#include "platform/clock.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cctype>

namespace showsaver {
namespace {

TEST(Win32Platform, ModulePathIsThisProgramsFile) {
    const std::string path = platform::modulePath();
    ASSERT_GT(path.size(), 4u);
    EXPECT_LT(path.size(), platform::MaxModulePath);
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(tail, ".exe");
    EXPECT_EQ(path[1], ':') << path; // a full path with its drive
    std::FILE* self = std::fopen(path.c_str(), "rb");
    ASSERT_NE(self, nullptr);
    std::fclose(self);
}

TEST(Win32Platform, CommandLineStartsWithTheProgram) {
    const std::string line = platform::commandLine();
    EXPECT_NE(line.find("win32_platform_tests"), std::string::npos) << line;
}

TEST(Win32Platform, TickCounterMovesWithSleep) {
    const std::uint32_t start = platform::tickCount();
    // The counter may move in steps of 10 to 16 ms, so the sleep is long against one step.
    platform::sleepMs(100);
    const std::uint32_t elapsed = platform::tickCount() - start;
    EXPECT_GE(elapsed, 70u);
    EXPECT_LT(elapsed, 5000u);
}

} // namespace
} // namespace showsaver

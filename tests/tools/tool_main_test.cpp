// A tool that runs out of memory ends with one line and its status, not an abort.
#include "support/memory_ceiling.h"
#include "toolkit/tool_main.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace showsaver {
namespace {

TEST(ToolMain, MemoryThatCannotBeHadEndsInOneLineAndTheStatus) {
    struct Case {
        const char* what;
        std::string subject;
        std::function<int()> work;
        int status;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"work that ends normally", "show.scr", [] { return 3; }, 3, ""},
        {"a copy larger than the ceiling", "show.scr",
         [] {
             std::vector<std::uint8_t> copy(256u << 20, 1); // what a decode's output copy asks
             // Read through a volatile pointer: clang may otherwise leave out a block that is
             // only filled and read back, and with it the request the ceiling is to refuse.
             const volatile std::uint8_t* first = copy.data();
             return int(*first);
         },
         2, "showpack: show.scr: out of memory\n"},
        {"a container asked past its largest size", "",
         [] {
             std::string text;
             text.reserve(text.max_size() + 1);
             return 0;
         },
         2, "showpack: out of memory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream err;
        int status = 0;
        {
            test::MemoryCeiling ceiling(64u << 20);
            status = runWithinMemory("showpack", c.subject, 2, err, c.work);
        }
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(err.str(), c.line);
    }
}

} // namespace
} // namespace showsaver

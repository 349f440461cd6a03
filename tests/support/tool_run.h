// What one run of a tool inside the test process gave: its status and what it printed on each
// stream.
#pragma once

#include <string>

namespace showsaver::test {

struct ToolRun {
    int status;
    std::string out, err;
};

} // namespace showsaver::test

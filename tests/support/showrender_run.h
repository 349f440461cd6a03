// One showrender run inside the test process, with what it printed on each stream.
#pragma once

#include "showrender/showrender.h"
#include "support/tool_run.h"

#include <sstream>
#include <string>
#include <vector>

namespace showsaver::test {

inline ToolRun showrender(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = runShowrender(args, out, err);
    return {status, out.str(), err.str()};
}

} // namespace showsaver::test

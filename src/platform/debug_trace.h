// The program's debug trace: short texts left at a few failure paths for whoever attaches a
// debugger to a build that prints them. The player's own builds print nothing.
#pragma once

#include <string_view>

namespace showsaver::platform {

void debugTrace(std::string_view text);

} // namespace showsaver::platform

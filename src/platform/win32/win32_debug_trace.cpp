// The player's builds keep the trace texts in the code but print none of them.
#include "platform/debug_trace.h"

namespace showsaver::platform {

void debugTrace(std::string_view) {}

} // namespace showsaver::platform

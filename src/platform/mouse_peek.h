// The one look into a window's message queue that the show makes while it holds the GUI thread.
#pragma once

#include "platform/platform.h"

namespace showsaver::platform {

// True when a mouse-movement message for `window` waits in the queue. The message is left where
// it is, so that the window's own handling sees it once the caller returns to the message loop.
[[nodiscard]] bool peekMouseMove(WindowHandle window);

} // namespace showsaver::platform

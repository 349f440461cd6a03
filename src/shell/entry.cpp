#include "shell/entry.h"

#include "shell/command_line.h"

namespace showsaver {

int runShowsaver() {
    parseCommandLine();
    // The modes themselves (saver window, preview, setup, password change) are dispatched here
    // as they arrive; a mode that is not yet there, and NoMode, run nothing.
    return 0;
}

} // namespace showsaver

// Files that must not outlive an interrupted tool: temporary outputs are removed when the tool is
// ended by SIGINT, SIGTERM or SIGHUP, and the signal then ends it as it would have.
#pragma once

#include <string>

namespace showsaver {

// Installs the handlers; safe to call more than once.
void installSignalCleanup();

// Registers a file or a folder for removal on those signals; files go first, so a folder whose
// files were all registered is empty by the time it is removed.
void removeOnSignal(const std::string& path);

// Forgets a path again (it was renamed into place or removed).
void forgetOnSignal(const std::string& path);

} // namespace showsaver

// How the Linux player ends on SIGTERM, SIGINT and SIGHUP: at any moment of the run, start-up
// included, within a fraction of a second, and without leaving a temporary file behind.
//
// A signal first asks the run to end as a closed window ends it (SDL's quit event, which the
// message loop turns into the destruction of every saver window). A run that is not in its loop
// then (loading a picture, reading a SoundFont, still starting up) cannot hear that; so if the
// program is still there a moment later, the temporary files it holds are deleted and it ends
// at once with status 0, as the orderly end would. SDL's own signal handlers are not used.
#pragma once

#include <string>

namespace showsaver::sdl {

// Installs the handlers of the three signals, also where the signal was ignored when the program
// started (a background job's SIGINT). Call once, first thing.
void watchEndSignals();

// The temporary files that a forced end deletes: each from its creation to its deletion.
void holdTempFile(const std::string& path);
void releaseTempFile(const std::string& path);

} // namespace showsaver::sdl

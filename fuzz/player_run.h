// The player's run on the headless backend, as every target that runs the program's entry makes
// it: a fresh system before, and after it the checks that the run gave everything back.
#pragma once

#include "fuzz_support.h"
#include "sandbox.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_sound.h"
#include "slideshow/run_context.h"
#include "toolkit/headless_run.h"

#include <string>

namespace showsaver::fuzz {

// Resets the headless system for a run of the program file at `path`, whose sound follows the
// virtual time.
inline void startPlayerRun(RunContext& run, const std::string& path) {
    headless::reset();
    // The MIDI copies go to memory-backed storage: on a disk each costs a flush and an unlink.
    static const Sandbox temporary;
    headless::setTempFolder(temporary.path().string());
    followVirtualTimeWithSound(run.sound);
    headless::setModulePath(path);
}

// After the run: the show's stop released every sound resource the show had.
inline void endPlayerRun() {
    check(headless::soundResources() == headless::SoundResources{},
          "sound resources held after the run");
    stopFollowingVirtualTime();
    headless::reset();
}

} // namespace showsaver::fuzz

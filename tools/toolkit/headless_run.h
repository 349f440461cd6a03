// Running whole shows on the headless backend, for showrender and the tests of the running show.
#pragma once

namespace showsaver {

// Puts every program-wide record of a running show (sound player, current picture and
// transition state) and the simulated system back to their start, so that
// one run in a process is like the next.
void resetRunningShow();

// Lets the headless sound devices follow the virtual clock of a running show: the wave device is
// given the time that has passed (buffer by buffer, with the player's refill in between, so every
// run takes the same steps), and the sequencer's notifications reach the window's queue as
// MM_MCINOTIFY. Without this the simulated devices only move when a test tells them to.
void followVirtualTimeWithSound();
void stopFollowingVirtualTime();

} // namespace showsaver

// Running whole shows on the headless backend, for showrender and the tests of the running show.
#pragma once

namespace showsaver {

class SoundPlayer;

// Lets the headless sound devices follow the virtual clock of a running show: the wave device is
// given the time that has passed (buffer by buffer, with `player`'s refill in between, so every
// run takes the same steps), and the sequencer's notifications reach the window's queue as
// MM_MCINOTIFY. Without this the simulated devices only move when a test tells them to. `player`
// is the sound player of the run (RunContext::sound) and must outlive the following.
void followVirtualTimeWithSound(SoundPlayer& player);
void stopFollowingVirtualTime();

} // namespace showsaver

// Lets the headless sound devices follow the virtual clock of a running show: the wave device is
// given the time that has passed (buffer by buffer, with the player's refill in between, so every
// run takes the same steps), and the sequencer's notifications reach the window's queue as
// MM_MCINOTIFY. Without this the simulated devices only move when a test tells them to.
#pragma once

namespace showsaver {

void followVirtualTimeWithSound();
void stopFollowingVirtualTime();

} // namespace showsaver

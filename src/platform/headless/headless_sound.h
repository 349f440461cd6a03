// The headless backend's sound services: a wave-output device that plays at virtual speed and
// returns buffers from a thread of its own, a sequencer that posts its end notification after a
// duration the test sets, temporary files in a private folder, committed memory from the heap,
// and a log of every operation.
//
// Wave time. The device keeps its own virtual time, apart from the tick counter, because it runs
// on its own thread. playWave(ms) grants the open device `ms` of playing time; the device plays
// its queued buffers in order at the format's average bytes per second, and stops early when one
// buffer has come back (so a test can let the player refill it before time goes on) or when its
// queue runs dry. Time not used yet is kept for the next grant and dropped on a reset. With
// msUntilWaveReturn() a test can grant exactly the time up to the next return; settling after each
// grant (waitWaveIdle, then the player's own wait) makes every run take the same steps.
//
// The sequencer uses the tick clock of headless.h: a play started at now() = t ends at
// t + sequenceDuration. Its notification is posted when the test takes the notifications at or
// after that time, or at once, as "aborted", when the device is closed before.
//
// Temporary files are real files, so that the player can write them with standard I/O, in a
// private folder made under the system's temporary folder (or one the test names). Each is
// created exclusively, named like the system names them: prefix, four hex digits, ".tmp".
//
// Faults: failSound(op, n, k) lets the next n calls of op succeed and fails the k after them (all
// of them unless k is given), until reset() or the next failSound for op.
//
// Log entries (one string each): "waveOpen", "prepare +O", "write +O L", "done +O" (played to
// its end), "return +O" (handed back by a reset), "pause", "reset", "unprepare +O", "waveClose",
// "allocate N", "release N", "sequencerOpen NAME", "sequencerPlay W", "sequencerClose",
// "tempCreate NAME", "delete NAME"; O is a buffer's offset in its block, L a length in bytes,
// NAME a file name without its folder, W a window handle. A failed call logs "... failed".
#pragma once

#include "platform/sound.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace showsaver::headless {

// Called by reset(): closes every device (joining its thread) and clears logs, faults and
// notifications. Blocks stay owned by whoever allocated them.
void resetSound();

std::vector<std::string> soundLog();
void clearSoundLog();

enum class SoundOp {
    WaveOpen,
    WavePrepare,
    BlockAllocate,
    SequencerOpen,
    SequencerPlay,
    TempFolder,
    TempCreate,
    FileDelete,
};
void failSound(SoundOp op, unsigned succeedFirst = 0, unsigned failTimes = ~0u);

// What is held right now.
struct SoundResources {
    int waveDevices = 0;
    int preparedBuffers = 0;
    int queuedBuffers = 0;
    int blocks = 0;
    int sequencers = 0;
    bool operator==(const SoundResources&) const = default;
};
SoundResources soundResources();

// --- Wave device controls ---
void playWave(std::uint32_t milliseconds);
// Time until the head buffer of the open device comes back; none when nothing is queued or the
// device is paused.
std::optional<std::uint32_t> msUntilWaveReturn();
// true when no device is delivering a buffer or could play on with the time it has.
bool waveIdle();
void waitWaveIdle();
// The bytes of every buffer played to its end since reset(), in order (the first 4 MB), unless
// keeping them has been switched off (for measurements).
std::vector<std::uint8_t> playedWaveBytes();
void keepPlayedWaveBytes(bool keep);
// The format the last device was opened with.
std::vector<std::uint8_t> lastWaveFormat();

// --- Sequencer controls ---
void setSequenceDuration(std::uint32_t milliseconds);
struct MciNotification {
    platform::WindowHandle window = 0;
    std::uint32_t status = 0; // MciNotifySuccessful or MciNotifyAborted
    platform::SequencerDevice device = 0;
    bool operator==(const MciNotification&) const = default;
};
// Posts the notifications that have come due, then hands over and forgets all posted ones.
std::vector<MciNotification> takeMciNotifications();

// --- Temporary files ---
// Makes tempFolder() answer `folder` (which must exist); empty goes back to the private folder.
void setTempFolder(std::string folder);
// Files now in the folder that tempFolder() answers.
std::vector<std::string> tempFiles();

} // namespace showsaver::headless

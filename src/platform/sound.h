// The system's sound services as the sound player uses them: a wave-output device that reports
// each returned buffer to a function, the MIDI sequencer device, temporary files, and the
// committed memory block that holds the wave buffers.
//
// Results are the system's own codes: 0 for success, anything else is an error code to pass on or
// ignore. Handles are opaque values; 0 means "none". Each operation stands for one system call.
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace showsaver::platform {

// --- Wave output ---------------------------------------------------------------------------------

using WaveOutput = std::uintptr_t;

// One output buffer. The owner fills `data` and `bufferLength`; the system keeps its own record of
// the buffer in `systemRecord` from prepareWaveBuffer until unprepareWaveBuffer, so the header
// must stay at one address for that time. The player hands every header to prepareWaveBuffer
// freshly made, `systemRecord` all zeros (the system's flags and links start cleared), and never
// looks into the record itself.
struct WaveHeader {
    std::uint8_t* data = nullptr;
    std::uint32_t bufferLength = 0;
    // Handed back untouched with the header when the device returns it.
    void* owner = nullptr;
    alignas(std::max_align_t) std::byte systemRecord[64]{};
};

// Called by the device when it has finished with a buffer (played it, or returned it on a reset),
// on a thread of the audio system. Such a function may not call back into the wave output, nor
// touch files; it should only hand the header on.
using WaveDoneFunction = void (*)(WaveHeader& header);

// Opens an output device that accepts `format` (the bytes of a WAVE "fmt " chunk, at least 18:
// the format record with its extra-size field, then that many extra bytes) through the system's
// mapper. Returned buffers go to `onDone`. On success `device` holds the device.
[[nodiscard]] std::uint32_t openWaveOutput(WaveOutput& device, const std::uint8_t* format,
                                           std::size_t formatSize, WaveDoneFunction onDone);
[[nodiscard]] std::uint32_t prepareWaveBuffer(WaveOutput device, WaveHeader& header);
std::uint32_t unprepareWaveBuffer(WaveOutput device, WaveHeader& header);
// Queues a prepared buffer of header.bufferLength bytes behind those already queued.
std::uint32_t writeWaveBuffer(WaveOutput device, WaveHeader& header);
std::uint32_t pauseWaveOutput(WaveOutput device);
// Stops output and returns every queued buffer to the done function before it returns.
std::uint32_t resetWaveOutput(WaveOutput device);
std::uint32_t closeWaveOutput(WaveOutput device);

// --- Committed memory
// ------------------------------------------------------------------------------

// A committed, readable and writable block of `size` bytes, or null. A size of 0 gives null.
// Every byte of the block is 0, as freshly committed pages are: the sound player reads a file
// into it and relies on the bytes past a short read being zeros, not what was there before.
[[nodiscard]] std::uint8_t* allocateBlock(std::size_t size);
void releaseBlock(std::uint8_t* block);

// Result codes of the wave device and the sequencer, numbered as the home platform numbers them
// (MMSYSERR_*, WAVERR_*, MCIERR_*), so that a backend that is not Windows answers as Windows would
// and the core sees the same numbers everywhere.
namespace mmresult {
inline constexpr std::uint32_t Ok = 0;
inline constexpr std::uint32_t InvalidHandle = 5;         // MMSYSERR_INVALHANDLE
inline constexpr std::uint32_t NoDriver = 6;              // MMSYSERR_NODRIVER
inline constexpr std::uint32_t NoMemory = 7;              // MMSYSERR_NOMEM
inline constexpr std::uint32_t BadFormat = 32;            // WAVERR_BADFORMAT
inline constexpr std::uint32_t StillPlaying = 33;         // WAVERR_STILLPLAYING
inline constexpr std::uint32_t Unprepared = 34;           // WAVERR_UNPREPARED
inline constexpr std::uint32_t MciInvalidDevice = 257;    // MCIERR_INVALID_DEVICE_ID
inline constexpr std::uint32_t MciHardware = 262;         // MCIERR_HARDWARE
inline constexpr std::uint32_t MciDeviceOpen = 263;       // MCIERR_DEVICE_OPEN
inline constexpr std::uint32_t MciCannotLoadDriver = 266; // MCIERR_CANNOT_LOAD_DRIVER
inline constexpr std::uint32_t MciFileNotFound = 275;     // MCIERR_FILE_NOT_FOUND
inline constexpr std::uint32_t MciInvalidFile = 296;      // MCIERR_INVALID_FILE
} // namespace mmresult

// --- MIDI sequencer
// --------------------------------------------------------------------------------

using SequencerDevice = std::uint32_t;

// A sequencer posts message::MciNotify (window.h) to its notify window when a play ends or is
// cut short. Its first parameter: how the play ended.
inline constexpr std::uint32_t MciNotifySuccessful = 1;
inline constexpr std::uint32_t MciNotifyAborted = 4;

// Opens the sequencer on a MIDI file. On success `device` holds the device id.
[[nodiscard]] std::uint32_t openSequencer(const std::string& path, SequencerDevice& device);
// Plays the whole sequence from its start; when it ends or is cut short the device posts
// message::MciNotify to `notifyWindow` (first parameter the status, second the device id).
[[nodiscard]] std::uint32_t playSequencer(SequencerDevice device, WindowHandle notifyWindow);
std::uint32_t closeSequencer(SequencerDevice device);

// --- Temporary files
// -------------------------------------------------------------------------------

// The folder for temporary files, ending in a separator; empty when the system cannot say.
std::string tempFolder();
// Creates a new, empty file with a name that no file in `folder` had, starting with `prefix`
// (at most three characters), and returns its full path; empty on failure. The file is created
// exclusively: an existing file is never reused.
std::string createTempFile(const std::string& folder, const char* prefix);
// true when the file is gone.
bool deleteFile(const std::string& path);

} // namespace showsaver::platform

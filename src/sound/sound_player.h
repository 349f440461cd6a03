// The show's sound player: one sound at a time, WAV or MIDI, from a byte range of a file (in
// practice the program file itself).
//
// WAV sounds stream from the file to the wave-output device through two buffers of two seconds
// each, carved from one block; each buffer is refilled as the device hands it back, and the sound
// has ended when the buffer holding the final piece comes back. The device reports returned
// buffers on a thread of the audio system, where neither wave-output nor file calls are allowed,
// so the completion function only queues the header for a refill thread of the player's own. That
// thread keeps the sound gapless while the GUI thread is held by a long transition.
//
// Threads: play, stop, isPlaying and waitUntilRefilled are called on the GUI thread. Everything a
// refill touches (the data left, the final buffer, the file, the device, the stopping flag, the
// headers) is guarded by refillMutex_, which the GUI thread also holds while it fills the first
// two buffers and while it resets and closes the device, so a refill never overlaps closeWave.
// waveOver_ is the one flag the refill writes for the GUI thread to read.
//
// MIDI sounds are copied into a temporary file of their own, which the sequencer plays; the end
// of the music is normally known when the window passes the sequencer's notification on to
// stop(). Some sequencers never send that notice (one without a synthesizer accepts the tune and
// then fails silently), so for a tune whose length can be read from the file the player also sets
// a timer on the notify window, MidiEndTimerId, due MidiEndGraceMs after that length; the window
// passes it on to onMidiEndTimer(), which takes the tune as ended if no notice has come by then.
#pragma once

#include "archive/show_archive.h"
#include "platform/platform.h"
#include "platform/sound.h"
#include "sound/riff_file.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace showsaver {

enum class SoundKind { Wave, Midi };

// The most bytes of a "fmt " chunk the player holds; real formats need a few dozen.
inline constexpr std::uint32_t MaxWaveFormatSize = 64 * 1024;
// How long after a tune's own length the player waits for the sequencer's end notice before it
// takes the tune as ended all the same: room for a slow start of the device.
inline constexpr std::uint32_t MidiEndGraceMs = 2000;
// The window timer that says the end notice of the playing tune is overdue (the show timer is
// 200).
inline constexpr std::uintptr_t MidiEndTimerId = 201;

// The first letters of the temporary file each MIDI sound is copied into.
inline constexpr const char* MidiTempPrefix = "qtx";

// The format record the device is always given at least: WAVEFORMATEX with its extra-size field.
inline constexpr std::size_t WaveFormatRecordSize = 18;

class SoundPlayer {
  public:
    SoundPlayer() = default;
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    // Stops what plays, then starts the sound at `offset` of `path`. For a WAV, `length` is not
    // used: the chunk sizes decide how much plays. A sound that cannot start does not play, and
    // failure() says why.
    void play(platform::WindowHandle window, const std::string& path, std::uint32_t offset,
              std::uint32_t length, SoundKind kind);
    void play(platform::WindowHandle window, const std::string& path, const SoundRef& sound);

    // Ends any sound at once and releases all it held; a temporary file left over from an earlier
    // sound is deleted too. Safe when nothing plays.
    void stop();

    // Back to the start state: stops, and forgets the notify window and the last failure. For
    // tests.
    void reset();

    // true while a WAV streams and has not ended, or while a MIDI device is open. A WAV found to
    // have ended is closed before the answer.
    [[nodiscard]] bool isPlaying();

    // The notify window's MidiEndTimerId has come due: the tune's end notice is overdue, so the
    // tune counts as ended and is stopped. Does nothing when no tune waits for its notice.
    void onMidiEndTimer();

    // Blocks until every buffer the device has returned so far has been dealt with by the refill
    // thread. For deterministic runs on simulated devices.
    void waitUntilRefilled();

    // Why the sound the last play was given did not start, in a few words ("mu-law, a compressed
    // format", "no audio device"); empty when it started. The player itself does nothing more
    // with it: the show goes on without the sound, and a front end may name it.
    const std::string& failure() const { return failure_; }

    // What the player holds, for tests.
    bool waveRunning() const { return waveRunning_; }
    bool waveOver() const { return waveOver_; }
    bool waveFileOpen() const { return waveFile_.isOpen(); }
    bool waveDeviceOpen() const { return waveDevice_.isOpen(); }
    bool bufferAllocated() const { return bufferAllocated_; }
    bool refillThreadRunning() const { return refillThread_.joinable(); }
    std::uint32_t bufferSize() const { return bufferSize_; }
    bool midiPlaying() const { return midiPlaying_; }
    platform::SequencerDevice midiDevice() const { return midiDevice_.id(); }
    bool tempFileExists() const { return tempFileExists_; }
    const std::string& tempPath() const { return tempPath_; }
    // The playing tune's length as read from its file; none when it could not be told.
    std::optional<std::uint32_t> midiLength() const { return midiLength_; }
    platform::WindowHandle notifyWindow() const { return notifyWindow_; }

  private:
    // An open wave-output device, closed exactly once.
    class WaveDevice {
      public:
        WaveDevice() = default;
        ~WaveDevice() { close(); }
        WaveDevice(const WaveDevice&) = delete;
        WaveDevice& operator=(const WaveDevice&) = delete;
        platform::WaveOutput* receive() { return &handle_; }
        platform::WaveOutput get() const { return handle_; }
        bool isOpen() const { return handle_ != 0; }
        void close();

      private:
        platform::WaveOutput handle_ = 0;
    };

    // An open sequencer device, closed exactly once.
    class Sequencer {
      public:
        Sequencer() = default;
        ~Sequencer() { close(); }
        Sequencer(const Sequencer&) = delete;
        Sequencer& operator=(const Sequencer&) = delete;
        platform::SequencerDevice* receive() { return &id_; }
        platform::SequencerDevice id() const { return id_; }
        void close();

      private:
        platform::SequencerDevice id_ = 0;
    };

    struct BlockReleaser {
        void operator()(std::uint8_t* block) const { platform::releaseBlock(block); }
    };
    using Block = std::unique_ptr<std::uint8_t, BlockReleaser>;

    [[nodiscard]] bool startWave(const std::string& path, std::uint32_t offset);
    [[nodiscard]] bool readWaveFormat(const RiffChunk& formatChunk);
    [[nodiscard]] bool fillWaveBuffer(platform::WaveHeader& header);
    void onWaveDone(platform::WaveHeader& header);
    void closeWave();
    std::uint32_t playMidiFile(const std::string& path);
    [[nodiscard]] bool copyMidiToTempFile(const std::string& path, std::uint32_t offset,
                                          std::uint32_t length);
    void deleteStaleTempFiles();

    // The device's completion function: passes the header on to the refill thread.
    static void waveDone(platform::WaveHeader& header);
    [[nodiscard]] bool startRefillThread();
    void stopRefillThread();
    void refillLoop();

    platform::WindowHandle notifyWindow_ = 0;
    std::string failure_;

    RiffFile waveFile_;
    WaveDevice waveDevice_;
    // The "fmt " chunk, at least WaveFormatRecordSize bytes, zero beyond what the chunk held.
    std::vector<std::uint8_t> waveFormat_;
    platform::WaveHeader headerA_;
    platform::WaveHeader headerB_;
    Block bufferBlock_;
    std::uint32_t bufferSize_ = 0;
    std::uint32_t dataRemaining_ = 0;
    platform::WaveHeader* lastBuffer_ = nullptr;
    bool waveRunning_ = false;
    std::atomic<bool> waveOver_ = false;
    bool waveStopping_ = false;
    bool bufferAllocated_ = false;

    std::mutex refillMutex_;
    std::thread refillThread_;
    std::mutex queueMutex_;
    std::condition_variable queueChanged_;
    std::deque<platform::WaveHeader*> returned_;
    bool refilling_ = false;
    bool refillQuit_ = false;

    Sequencer midiDevice_;
    bool midiPlaying_ = false;
    std::optional<std::uint32_t> midiLength_;
    bool midiEndTimerSet_ = false;
    std::string tempPath_;
    bool tempFileExists_ = false;
    // Temporary files whose deletion failed before a newer sound needed a file of its own; each
    // stop tries them again.
    std::vector<std::string> staleTempFiles_;
};

} // namespace showsaver

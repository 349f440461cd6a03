/*
 * Plays one sound at a time: play() stops the previous one, then either opens a WAV stream or
 * copies a MIDI tune to a temporary file for the sequencer. WAV buffers circulate: fillWaveBuffer
 * queues one, the device returns it through waveDone, and refillLoop passes it to onWaveDone,
 * which fills it again or sets waveOver_. The refill thread does not close the stream itself;
 * isPlaying() or stop() does so on the caller's thread. refillLoop lets go of queueMutex_ before
 * it takes refillMutex_, because closeWave may need them in the opposite order.
 */
#include "sound/sound_player.h"

#include "common/wave_format.h"
#include "platform/window.h"
#include "sound/midi_length.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <system_error>
#include <utility>

namespace showsaver {
namespace {

// Where the record's little-endian 16-bit count of extra bytes starts: the last two of its 18
// bytes.
constexpr std::size_t ExtraSizeAt = 16;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

} // namespace

void SoundPlayer::WaveDevice::close() {
    // The handle is zeroed as it is passed on, so a second close, which closeWave makes after a
    // running sound, does nothing.
    if (handle_ != 0)
        (void)platform::closeWaveOutput(std::exchange(handle_, 0));
}

void SoundPlayer::Sequencer::close() {
    if (id_ != 0)
        (void)platform::closeSequencer(std::exchange(id_, 0));
}

SoundPlayer::~SoundPlayer() {
    stop();
}

void SoundPlayer::play(platform::WindowHandle window, const std::string& path,
                       const SoundRef& sound) {
    play(window, path, sound.offset, sound.length, sound.midi ? SoundKind::Midi : SoundKind::Wave);
}

void SoundPlayer::play(platform::WindowHandle window, const std::string& path, std::uint32_t offset,
                       std::uint32_t length, SoundKind kind) {
    // Must come before notifyWindow_ changes, since stop() kills the end timer on the window it
    // was set for.
    stop();
    notifyWindow_ = window;
    failure_.clear();
    if (kind == SoundKind::Wave) {
        (void)startWave(path, offset);
        return;
    }
    // A file whose deletion failed just now must not be forgotten when this sound takes the path.
    if (tempFileExists_) {
        staleTempFiles_.push_back(tempPath_);
        tempFileExists_ = false;
    }
    const std::string folder = platform::tempFolder();
    std::string created =
        folder.empty() ? std::string() : platform::createTempFile(folder, MidiTempPrefix);
    if (created.empty()) {
        failure_ = "cannot create a temporary file for it";
        return;
    }
    tempPath_ = std::move(created);
    // Set before the copy, so that the next stop() deletes the file even when copying or playing
    // fails.
    tempFileExists_ = true;
    if (!copyMidiToTempFile(path, offset, length))
        return;
    if (const std::uint32_t error = playMidiFile(tempPath_)) {
        midiLength_.reset();
        if (error == platform::mmresult::MciInvalidFile)
            failure_ = "not a MIDI file the synthesizer reads";
        else if (error == platform::mmresult::MciCannotLoadDriver)
            failure_ = "the MIDI synthesizer cannot start";
        else
            failure_ = "the MIDI sequencer fails (error " + std::to_string(error) + ")";
    }
}

bool SoundPlayer::copyMidiToTempFile(const std::string& path, std::uint32_t offset,
                                     std::uint32_t length) {
    File in(platform::openFile(path, "rb"));
    if (!in) {
        failure_ = "cannot read the program file";
        return false;
    }
    if (offset <= std::uint32_t(std::numeric_limits<long>::max()))
        std::fseek(in.get(), static_cast<long>(offset), SEEK_SET);
    Block block(platform::allocateBlock(length));
    if (!block) {
        failure_ = length == 0 ? "an empty sound" : "not enough memory";
        return false;
    }
    // The block comes zeroed, so a short read leaves zeros rather than stale memory behind.
    (void)std::fread(block.get(), 1, length, in.get());
    in.reset();
    midiLength_ = midiLengthMs({block.get(), length});
    if (File out{platform::openFile(tempPath_, "wb")})
        (void)std::fwrite(block.get(), 1, length, out.get());
    return true;
}

// Answers 0 once the tune plays, otherwise the error code of the step that failed.
std::uint32_t SoundPlayer::playMidiFile(const std::string& path) {
    if (const std::uint32_t error = platform::openSequencer(path, *midiDevice_.receive()))
        return error;
    if (const std::uint32_t error = platform::playSequencer(midiDevice_.id(), notifyWindow_)) {
        // stop() closes the sequencer only when midiPlaying_ is set, so a device that opened but
        // does not play is closed here.
        midiDevice_.close();
        return error;
    }
    midiPlaying_ = true;
    // A tune of 180000 ms gets a timer of 182000 ms. The sum is taken in 64 bits because a length
    // of 2^32 - 1 would wrap to 1999 ms in 32; it is capped instead.
    if (midiLength_ && notifyWindow_ != 0) {
        // The system's timers take at most 0x7FFFFFFF ms.
        const std::uint64_t due = std::uint64_t(*midiLength_) + MidiEndGraceMs;
        platform::setTimer(notifyWindow_, MidiEndTimerId,
                           static_cast<std::uint32_t>(std::min<std::uint64_t>(due, 0x7FFFFFFF)));
        midiEndTimerSet_ = true;
    }
    return 0;
}

void SoundPlayer::stop() {
    if (midiPlaying_) {
        // The sequencer goes first: deleting the temporary file below could fail while the device
        // still has it open.
        midiDevice_.close();
        midiPlaying_ = false;
    }
    midiLength_.reset();
    if (midiEndTimerSet_) {
        platform::killTimer(notifyWindow_, MidiEndTimerId);
        midiEndTimerSet_ = false;
    }
    // After a failed deletion the flag stays set, so the next stop() tries again, or play() moves
    // the path to the stale list.
    if (tempFileExists_ && platform::deleteFile(tempPath_))
        tempFileExists_ = false;
    deleteStaleTempFiles();
    if (waveRunning_)
        closeWave();
}

void SoundPlayer::reset() {
    stop();
    notifyWindow_ = 0;
    failure_.clear();
}

void SoundPlayer::deleteStaleTempFiles() {
    std::erase_if(staleTempFiles_,
                  [](const std::string& path) { return platform::deleteFile(path); });
}

bool SoundPlayer::isPlaying() {
    if (waveRunning_) {
        // closeWave joins the refill thread, which that thread could not do for itself, so it
        // leaves a flag and the closing happens here.
        if (waveOver_)
            closeWave();
        if (waveRunning_)
            return true;
    }
    return midiPlaying_;
}

void SoundPlayer::onMidiEndTimer() {
    // A tune whose length could not be told has no timer and ends by its notice alone.
    if (midiPlaying_ && midiEndTimerSet_)
        stop();
}

bool SoundPlayer::readWaveFormat(const RiffChunk& formatChunk) {
    if (formatChunk.size > MaxWaveFormatSize)
        return false;
    // A plain 16-byte PCM chunk still gives an 18-byte record, whose extra size then reads as 0.
    waveFormat_.assign(std::max<std::size_t>(WaveFormatRecordSize, formatChunk.size), 0);
    if (waveFile_.read(waveFormat_.data(), formatChunk.size) != formatChunk.size)
        return false;
    // The device reads as many extra bytes as the record announces; never let it read past what
    // is held, whatever the chunk claims.
    const std::size_t announced =
        WaveFormatRecordSize + (waveFormat_[ExtraSizeAt] | waveFormat_[ExtraSizeAt + 1] << 8);
    // An 18-byte chunk that announces 22 extra bytes grows to 40, the added ones zero.
    if (announced > waveFormat_.size())
        waveFormat_.resize(announced, 0);
    return true;
}

bool SoundPlayer::startWave(const std::string& path, std::uint32_t offset) {
    // Usable at any step below, because closeWave releases just what has been set up so far.
    const auto fail = [this](std::string why) {
        failure_ = std::move(why);
        closeWave();
        return false;
    };
    waveStopping_ = false;
    waveOver_ = false;
    if (!waveFile_.open(path))
        return fail("cannot read the program file");
    (void)waveFile_.seek(offset);
    RiffChunk riff;
    if (!waveFile_.descend(riff, nullptr, ChunkSearch::Riff, fourCC("WAVE")))
        return fail("no RIFF WAVE header");
    RiffChunk chunk;
    if (!waveFile_.descend(chunk, &riff, ChunkSearch::Chunk, fourCC("fmt ")))
        return fail("a WAV file without its format");
    if (!readWaveFormat(chunk))
        return fail("its format record is cut short");
    // Only PCM that the system's mapper opens plays; its byte rate then agrees with its rate and
    // block size, so the buffers below are sized from checked values.
    if (std::string problem = waveFormatProblem(waveFormat_.data(), waveFormat_.size());
        !problem.empty())
        return fail(std::move(problem));
    (void)waveFile_.ascend(chunk);
    // The search runs forward from the end of the format, so the data chunk has to follow it.
    if (!waveFile_.descend(chunk, &riff, ChunkSearch::Chunk, fourCC("data")))
        return fail("a WAV file without its data");
    // The size is taken as claimed; a file that ends sooner shows up as a short read in
    // fillWaveBuffer.
    dataRemaining_ = chunk.size;
    lastBuffer_ = nullptr;

    if (const std::uint32_t error = platform::openWaveOutput(
            *waveDevice_.receive(), waveFormat_.data(), waveFormat_.size(), &SoundPlayer::waveDone))
        return fail(error == platform::mmresult::NoDriver
                        ? "no audio device"
                        : "the audio device does not take its format");

    // Two seconds per buffer: at most a few dozen megabytes for the checked formats.
    bufferSize_ = 2 * readWaveFormatFields(waveFormat_.data()).bytesPerSecond;
    // For 16-bit stereo at 44100 Hz, 176400 bytes a second make buffers of 352800 bytes and a
    // block of 705600.
    bufferBlock_.reset(platform::allocateBlock(2 * std::size_t(bufferSize_)));
    if (!bufferBlock_)
        return fail("not enough memory");
    bufferAllocated_ = true;
    headerA_ = platform::WaveHeader{};
    headerA_.data = bufferBlock_.get();
    headerA_.bufferLength = bufferSize_;
    // waveDone is static and finds its player through this pointer.
    headerA_.owner = this;
    headerB_ = platform::WaveHeader{};
    headerB_.data = bufferBlock_.get() + bufferSize_;
    headerB_.bufferLength = bufferSize_;
    headerB_.owner = this;

    if (platform::prepareWaveBuffer(waveDevice_.get(), headerA_) != 0)
        return fail("the audio device refuses its buffers");
    if (platform::prepareWaveBuffer(waveDevice_.get(), headerB_) != 0) {
        // closeWave unprepares only once both are ready; the first must not stay prepared.
        (void)platform::unprepareWaveBuffer(waveDevice_.get(), headerA_);
        return fail("the audio device refuses its buffers");
    }
    // From here on a failure needs the full shutdown in closeWave: reset, unprepare, close, join.
    // It is set before the thread starts so that a failed start gets it too.
    waveRunning_ = true;
    if (!startRefillThread())
        return fail("cannot start a thread to stream it");

    bool over = false;
    {
        // The refill thread already runs. Without the lock, a quickly returned first buffer could
        // be refilled with the piece of the file meant for the second.
        std::lock_guard refill(refillMutex_);
        over = fillWaveBuffer(headerA_);
        over = fillWaveBuffer(headerB_) || over;
        // An empty "data" chunk queues nothing, so no buffer will ever come back to end it.
        if (!over && lastBuffer_ == nullptr && dataRemaining_ == 0)
            waveOver_ = true;
    }
    // Checked after the lock is released, since closeWave takes refillMutex_ itself and would
    // deadlock.
    if (over)
        return fail("its data is cut short");
    return true;
}

// Answers true when the sound is over: the final buffer has come back or the file ran short. The
// caller holds refillMutex_. With 352800-byte buffers and 1000000 bytes of data, A and B go out
// full and A returns to take the last 294400. B then comes back to find nothing left and stays
// idle, and A's next return ends the sound.
bool SoundPlayer::fillWaveBuffer(platform::WaveHeader& header) {
    if (dataRemaining_ == 0)
        return &header == lastBuffer_;
    if (dataRemaining_ < bufferSize_) {
        if (waveFile_.read(header.data, dataRemaining_) != dataRemaining_)
            return true;
        // Shortened so that the device does not play what an earlier fill left behind the final
        // piece.
        header.bufferLength = dataRemaining_;
        lastBuffer_ = &header;
        dataRemaining_ = 0;
        (void)platform::writeWaveBuffer(waveDevice_.get(), header);
        return false;
    }
    if (waveFile_.read(header.data, bufferSize_) != bufferSize_) {
        (void)platform::pauseWaveOutput(waveDevice_.get());
        return true;
    }
    dataRemaining_ -= bufferSize_;
    // Data that ends exactly on a buffer's edge takes this path, so the final buffer has to be
    // marked here as well.
    if (dataRemaining_ == 0)
        lastBuffer_ = &header;
    (void)platform::writeWaveBuffer(waveDevice_.get(), header);
    return false;
}

void SoundPlayer::onWaveDone(platform::WaveHeader& header) {
    // Resetting the device hands back the queued buffers too; refilling those would write to a
    // device that is being closed.
    if (waveStopping_)
        return;
    if (fillWaveBuffer(header))
        waveOver_ = true;
}

void SoundPlayer::closeWave() {
    if (waveRunning_) {
        {
            // Waits for a refill in progress. waveDone takes just queueMutex_, so the device may
            // return buffers during the reset without blocking. The lock must end before the join
            // below, as the refill thread may be waiting for it.
            std::lock_guard refill(refillMutex_);
            waveStopping_ = true;
            (void)platform::resetWaveOutput(waveDevice_.get());
            (void)platform::unprepareWaveBuffer(waveDevice_.get(), headerB_);
            (void)platform::unprepareWaveBuffer(waveDevice_.get(), headerA_);
            waveDevice_.close();
        }
        // The device returns nothing more once closed; what it returned on the reset is dropped.
        stopRefillThread();
        waveRunning_ = false;
        waveOver_ = false;
    }
    if (bufferAllocated_) {
        // Neither header is prepared by now, whether the sound ran or failed to start, so the
        // device no longer uses this memory.
        bufferBlock_.reset();
        bufferAllocated_ = false;
    }
    lastBuffer_ = nullptr;
    waveFile_.close();
    // Serves the starts that failed after the device opened but before waveRunning_ was set.
    waveDevice_.close();
}

void SoundPlayer::waveDone(platform::WaveHeader& header) {
    auto* player = static_cast<SoundPlayer*>(header.owner);
    {
        std::lock_guard queue(player->queueMutex_);
        player->returned_.push_back(&header);
    }
    // waitUntilRefilled may wait on the same condition for something else, so waking a single
    // thread could miss the refill thread.
    player->queueChanged_.notify_all();
}

bool SoundPlayer::startRefillThread() {
    {
        std::lock_guard queue(queueMutex_);
        returned_.clear();
        refillQuit_ = false;
    }
    try {
        refillThread_ = std::thread(&SoundPlayer::refillLoop, this);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void SoundPlayer::stopRefillThread() {
    if (!refillThread_.joinable())
        return;
    {
        std::lock_guard queue(queueMutex_);
        // Changed under the mutex, or the refill thread could test the flag, miss the change and
        // then sleep through the notification.
        refillQuit_ = true;
    }
    queueChanged_.notify_all();
    // Joined without queueMutex_, which the loop needs to take again before it can see the flag.
    refillThread_.join();
    std::lock_guard queue(queueMutex_);
    returned_.clear();
}

void SoundPlayer::refillLoop() {
    std::unique_lock queue(queueMutex_);
    for (;;) {
        queueChanged_.wait(queue, [this] { return refillQuit_ || !returned_.empty(); });
        // Tested before the queue is looked at, so headers still waiting at shutdown are left for
        // stopRefillThread to drop.
        if (refillQuit_)
            return;
        platform::WaveHeader* header = returned_.front();
        returned_.pop_front();
        // Marks the header in hand while the queue may already look empty; waitUntilRefilled needs
        // both to know that the work is done.
        refilling_ = true;
        // Released during the file read, so that waveDone does not hold up the audio system's
        // thread.
        queue.unlock();
        {
            std::lock_guard refill(refillMutex_);
            onWaveDone(*header);
        }
        queue.lock();
        refilling_ = false;
        queueChanged_.notify_all();
    }
}

void SoundPlayer::waitUntilRefilled() {
    if (!refillThread_.joinable())
        return;
    std::unique_lock queue(queueMutex_);
    // Quitting ends the wait as well, since headers left in the queue then would never be taken
    // out by the loop.
    queueChanged_.wait(queue, [this] { return refillQuit_ || (returned_.empty() && !refilling_); });
}

} // namespace showsaver

/*
 * Simulates wave output, committed memory, a MIDI sequencer and temporary files on one SoundSystem
 * object, whose mutex is taken by the platform functions and the test controls alike. Each open
 * wave device has a thread that sleeps until playWave grants it time or buffers must go back, and
 * that calls the player's callback with the lock released. Sequences have no thread: their endings
 * are worked out from the virtual clock when notifications are taken or a sequence is closed. A
 * wave buffer must be prepared before it is written, and a device can be closed only once its
 * buffers have been played or reset.
 */
#include "platform/headless/headless_sound.h"

#include "common/wave_format.h"
#include "platform/headless/headless.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

namespace showsaver {
namespace {

namespace fs = std::filesystem;

// The system's own codes, so that the core sees what it would see on the home platform.
using namespace platform::mmresult;

// 4 MiB; bytes played beyond it are left out of the capture, though the buffers still play and
// return as usual.
constexpr std::size_t PlayedCaptureLimit = 4u << 20;

// The three containers point to the caller's headers and own none of them, so a header has to stay
// alive until it has been handed back and unprepared. Fields that change while the device is open
// are touched only under the system's mutex.
struct WaveDevice {
    platform::WaveDoneFunction onDone = nullptr;
    std::uint64_t bytesPerSecond = 0;
    std::set<platform::WaveHeader*> prepared;
    // Written buffers in playing order; the front one is being played.
    std::deque<platform::WaveHeader*> queue;
    // Buffers a reset took off the queue, waiting to be handed back unplayed.
    std::deque<platform::WaveHeader*> toReturn;
    // Playing time, in byte-milliseconds: a buffer of L bytes takes L * 1000 units, a grant of
    // t ms brings t * bytesPerSecond units.
    std::uint64_t budget = 0;
    // Units of the front buffer already played; back to 0 whenever that buffer leaves the queue.
    std::uint64_t headPlayed = 0;
    // Set by a grant and cleared when a buffer finishes, so one playWave call finishes at most one
    // buffer of a device.
    bool mayContinue = false;
    bool paused = false;
    bool closing = false;
    // True while the callback runs without the lock. The buffer is in neither queue then, so this
    // flag is all that shows the device is still busy.
    bool delivering = false;
    std::thread thread;

    // Needs a queue that is not empty. At 8000 bytes per second, a buffer of 1000 bytes needs
    // 1,000,000 units, which a grant of 125 ms brings exactly.
    std::uint64_t headNeed() const { return std::uint64_t(queue.front()->bufferLength) * 1000; }
    // The last condition is for a buffer of length 0: it needs 0 units and has played 0, so it can
    // finish with no budget.
    bool canPlay() const {
        return mayContinue && !paused && !queue.empty() && (budget > 0 || headPlayed == headNeed());
    }
    bool idle() const { return !delivering && toReturn.empty() && !canPlay(); }
};

// playing stays true after the end has been reported; it is notified that keeps one start from
// being reported twice.
struct Sequence {
    std::string path;
    bool playing = false;
    bool notified = false;
    std::uint32_t start = 0;
    platform::WindowHandle window = 0;
};

struct Fault {
    unsigned succeedFirst = 0;
    unsigned failTimes = 0;
    unsigned calls = 0;
};

struct SoundSystem {
    std::mutex mutex;
    // Shared by the device threads and by callers waiting for idleness or a reset, each with its
    // own condition. Hence notify_all throughout: notify_one could wake a waiter whose condition
    // does not hold and leave the right one asleep.
    std::condition_variable changed;
    std::vector<std::string> log;
    std::map<headless::SoundOp, Fault> faults;
    std::map<platform::WaveOutput, std::unique_ptr<WaveDevice>> devices;
    platform::WaveOutput nextDevice = 1;
    // Size of each block by its address; the ordering by address is what lets bufferName find the
    // block around a pointer.
    std::map<std::uint8_t*, std::size_t> blocks;
    std::vector<std::uint8_t> played;
    bool keepPlayed = true;
    std::vector<std::uint8_t> lastFormat;
    std::map<platform::SequencerDevice, Sequence> sequences;
    platform::SequencerDevice nextSequence = 1;
    std::uint32_t sequenceDuration = 1000;
    std::vector<headless::MciNotification> notifications;
    std::string tempFolder;
    unsigned nextTempNumber = 1;
};

// Never destroyed, so that a player still holding something at exit can release it.
SoundSystem& sys() {
    static SoundSystem* system = new SoundSystem;
    return *system;
}

// Removes the private temporary folder at exit when the player has left nothing in it.
struct PrivateFolder {
    fs::path path;
    ~PrivateFolder() {
        std::error_code ignored;
        if (!path.empty())
            fs::remove(path, ignored);
    }
};

const fs::path& privateFolder() {
    // Runs once, at the first need. If no folder could be made the path stays empty for the rest
    // of the process, and currentTempFolder then gives an empty string.
    static PrivateFolder folder = [] {
        PrivateFolder made;
        std::error_code error;
        const fs::path base = fs::temp_directory_path(error);
        if (error)
            return made;
        std::random_device device;
        // The clock is mixed in because the standard allows random_device to be deterministic,
        // which would give each run the same names.
        std::mt19937_64 random(
            std::uint64_t(device()) << 32 ^ std::uint64_t(device()) ^
            std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()));
        for (int attempt = 0; attempt < 100; ++attempt) {
            char name[40];
            // 19 characters of prefix, 16 hex digits and the terminator make 36, within the 40 of
            // the buffer.
            std::snprintf(name, sizeof name, "showsaver-headless-%016llx",
                          static_cast<unsigned long long>(random()));
            // create_directory answers false when the folder was there already: this one is ours.
            if (fs::create_directory(base / name, error)) {
                made.path = base / name;
                break;
            }
        }
        return made;
    }();
    return folder.path;
}

bool faulted(SoundSystem& s, headless::SoundOp op) {
    auto it = s.faults.find(op);
    if (it == s.faults.end())
        return false;
    Fault& fault = it->second;
    const unsigned call = fault.calls++;
    // With succeedFirst 2 and failTimes 1, calls 0 and 1 pass, call 2 fails and later ones pass.
    // Subtracting instead of adding the two limits avoids overflow when failTimes is the largest
    // unsigned, meant as failing from then on.
    return call >= fault.succeedFirst && call - fault.succeedFirst < fault.failTimes;
}

// The header chunk of a MIDI file and the header of the track chunk after it.
constexpr std::size_t MidiHeadBytes = 22;

// Whether the sequencer would open a file that starts with these bytes: the system's sequencer
// plays type 0 (one track) and type 1 (parallel tracks) files whose header gives a time base and
// is followed by a track chunk; other types and broken headers are refused as invalid files.
bool sequencerOpens(const std::uint8_t* head, std::size_t size) {
    const auto be16 = [&](std::size_t at) { return unsigned(head[at]) << 8 | head[at + 1]; };
    const auto be32 = [&](std::size_t at) { return std::uint32_t(be16(at)) << 16 | be16(at + 2); };
    // The header chunk takes 14 bytes: 4 of name, 4 of length and 6 of data. This test must come
    // first, since the reads below go up to head[13].
    if (size < 14 || std::memcmp(head, "MThd", 4) != 0)
        return false;
    const std::uint32_t headerLength = be32(4);
    const unsigned type = be16(8), tracks = be16(10), division = be16(12);
    if (headerLength < 6 || type > 1 || tracks == 0 || (type == 0 && tracks != 1) || division == 0)
        return false;
    // A longer header (of a later version of the format) puts the first track further on.
    if (headerLength != 6)
        return true;
    // The track chunk starts at 14, and its name and length end at 22, so a file cut off within
    // them is refused too.
    return size >= MidiHeadBytes && std::memcmp(head + 14, "MTrk", 4) == 0;
}

// "+offset" of a buffer within the block it lies in.
std::string bufferName(const SoundSystem& s, const platform::WaveHeader* header) {
    // upper_bound gives the first block that starts after the pointer, so only the one before it
    // can contain it. With a block of 400 bytes at 1000, a buffer at 1100 is "+100" and one at
    // 1500 is "+?". Offsets keep the log the same from run to run, which addresses would not.
    auto it = s.blocks.upper_bound(header->data);
    if (it != s.blocks.begin()) {
        --it;
        if (header->data < it->first + it->second)
            return "+" + std::to_string(header->data - it->first);
    }
    return "+?";
}

void note(SoundSystem& s, std::string entry) {
    s.log.push_back(std::move(entry));
}

WaveDevice* findDevice(SoundSystem& s, platform::WaveOutput handle) {
    auto it = s.devices.find(handle);
    return it == s.devices.end() ? nullptr : it->second.get();
}

// Logs a call on a buffer, "VERB BUFFER", with " failed" when it gives `status`, an error; gives
// the status back.
std::uint32_t noteBuffer(SoundSystem& s, const char* verb, const platform::WaveHeader& header,
                         std::uint32_t status) {
    note(s, verb + (" " + bufferName(s, &header)) + (status != 0 ? " failed" : ""));
    return status;
}

// Runs call(system, device, lock) on the open device `handle` under the sound system's lock, as
// every call on a device does; InvalidHandle for a handle no open device has.
template <typename Call> std::uint32_t onDevice(platform::WaveOutput handle, Call call) {
    SoundSystem& s = sys();
    std::unique_lock lock(s.mutex);
    WaveDevice* device = findDevice(s, handle);
    if (!device)
        return InvalidHandle;
    // The lock is passed on because a reset waits on it and a close releases it while the thread
    // ends. After a close the device is gone, so nothing here may touch it once the call returns.
    return call(s, *device, lock);
}

// The device's own thread: plays granted time and hands buffers back, outside the lock.
void runDevice(WaveDevice& device) {
    SoundSystem& s = sys();
    std::unique_lock lock(s.mutex);
    // The mutex is not recursive, so it is released for the callback, which can then write the
    // next buffer. The callback must not reset its own device, which would wait for this delivery
    // to end, nor close it, which would make the thread join itself.
    const auto deliver = [&](platform::WaveHeader* header) {
        device.delivering = true;
        lock.unlock();
        device.onDone(*header);
        lock.lock();
        device.delivering = false;
        s.changed.notify_all();
    };
    for (;;) {
        s.changed.wait(
            lock, [&] { return device.closing || !device.toReturn.empty() || device.canPlay(); });
        // Returns go before the test for closing and before playing, so buffers a reset took back
        // are delivered first, one a round.
        if (!device.toReturn.empty()) {
            platform::WaveHeader* header = device.toReturn.front();
            device.toReturn.pop_front();
            note(s, "return " + bufferName(s, header));
            deliver(header);
            continue;
        }
        if (device.closing)
            return;
        platform::WaveHeader* head = device.queue.front();
        // Plays as much as the budget covers. With 1,000,000 units needed and grants of 400,000,
        // the first two are used up, the third gives 200,000 and finishes the buffer, and the
        // other 200,000 stay in the budget for the next one.
        const std::uint64_t take = std::min(device.headNeed() - device.headPlayed, device.budget);
        device.budget -= take;
        device.headPlayed += take;
        if (device.headPlayed < device.headNeed()) {
            s.changed.notify_all(); // out of time: idle now
            continue;
        }
        device.queue.pop_front();
        device.headPlayed = 0;
        // Whatever budget is left, the next buffer waits for another playWave.
        device.mayContinue = false;
        // The inner min keeps the unsigned subtraction from wrapping should the capture ever be
        // larger than the limit.
        const std::size_t room =
            s.keepPlayed ? PlayedCaptureLimit - std::min(PlayedCaptureLimit, s.played.size()) : 0;
        // Must come before the delivery, since the callback may refill the buffer.
        s.played.insert(s.played.end(), head->data,
                        head->data + std::min<std::size_t>(room, head->bufferLength));
        note(s, "done " + bufferName(s, head));
        deliver(head);
    }
}

// Ends a device's thread; the caller holds `lock` and gets it back.
void shutDevice(std::unique_lock<std::mutex>& lock, platform::WaveOutput handle) {
    SoundSystem& s = sys();
    // Taken out of the map while the lock is still held, so no other call can find a device that
    // is ending; the local pointer keeps it alive until its thread is done. The lock must be free
    // for the join, because the thread needs it to see closing.
    std::unique_ptr<WaveDevice> device = std::move(s.devices[handle]);
    s.devices.erase(handle);
    device->closing = true;
    s.changed.notify_all();
    lock.unlock();
    device->thread.join();
    lock.lock();
}

void postNotification(SoundSystem& s, platform::SequencerDevice id, Sequence& sequence,
                      std::uint32_t status) {
    s.notifications.push_back({sequence.window, status, id});
    sequence.notified = true;
}

void postDueNotifications(SoundSystem& s) {
    // A sequence started at 500 with a duration of 1000 is due from 1500 on. When several are due,
    // they are posted in order of their ids, not of their endings.
    for (auto& [id, sequence] : s.sequences)
        if (sequence.playing && !sequence.notified &&
            headless::now() - sequence.start >= s.sequenceDuration)
            postNotification(s, id, sequence, platform::MciNotifySuccessful);
}

std::string currentTempFolder(SoundSystem& s) {
    // A folder set by the test takes precedence, and the private one is not even created while one
    // is set.
    const fs::path folder = s.tempFolder.empty() ? privateFolder() : fs::path(s.tempFolder);
    if (folder.empty())
        return {};
    std::string text = folder.string();
    // A separator is added only where it is lacking, so a file name can be appended to the result
    // directly.
    if (text.back() != '/' && text.back() != static_cast<char>(fs::path::preferred_separator))
        text += static_cast<char>(fs::path::preferred_separator);
    return text;
}

} // namespace

// --- Test controls ---

void headless::resetSound() {
    SoundSystem& s = sys();
    std::unique_lock lock(s.mutex);
    // shutDevice lets go of the lock, so the map may change meanwhile; each round starts again
    // from its first entry instead of keeping an iterator.
    while (!s.devices.empty()) {
        WaveDevice& device = *s.devices.begin()->second;
        // These buffers are dropped without a callback; one whose callback is already running is
        // waited for in the join.
        device.queue.clear();
        device.toReturn.clear();
        shutDevice(lock, s.devices.begin()->first);
    }
    // Blocks are not forgotten, since the player still holds and will release them. nextDevice
    // also runs on, so a handle from before the reset does not match a device opened after it.
    s.log.clear();
    s.faults.clear();
    s.played.clear();
    s.keepPlayed = true;
    s.lastFormat.clear();
    s.sequences.clear();
    s.nextSequence = 1;
    s.sequenceDuration = 1000;
    s.notifications.clear();
    s.tempFolder.clear();
    s.nextTempNumber = 1;
}

std::vector<std::string> headless::soundLog() {
    // Gives a copy made under the lock, because device threads may add entries at any moment.
    std::lock_guard lock(sys().mutex);
    return sys().log;
}

void headless::clearSoundLog() {
    std::lock_guard lock(sys().mutex);
    sys().log.clear();
}

void headless::failSound(SoundOp op, unsigned succeedFirst, unsigned failTimes) {
    std::lock_guard lock(sys().mutex);
    // Replaces an earlier fault for the same operation and starts its count of calls again.
    sys().faults[op] = Fault{succeedFirst, failTimes, 0};
}

headless::SoundResources headless::soundResources() {
    SoundSystem& s = sys();
    std::lock_guard lock(s.mutex);
    SoundResources held;
    held.waveDevices = static_cast<int>(s.devices.size());
    for (const auto& [handle, device] : s.devices) {
        held.preparedBuffers += static_cast<int>(device->prepared.size());
        // A buffer whose callback is running is in neither queue and is not counted here.
        held.queuedBuffers += static_cast<int>(device->queue.size() + device->toReturn.size());
    }
    held.blocks = static_cast<int>(s.blocks.size());
    held.sequencers = static_cast<int>(s.sequences.size());
    return held;
}

void headless::playWave(std::uint32_t milliseconds) {
    SoundSystem& s = sys();
    std::lock_guard lock(s.mutex);
    for (auto& [handle, device] : s.devices) {
        // Grants add up, also while the queue is empty or the device paused. Time granted before a
        // buffer is written is thus used by that buffer at once.
        device->budget += std::uint64_t(milliseconds) * device->bytesPerSecond;
        device->mayContinue = true;
    }
    s.changed.notify_all();
}

std::optional<std::uint32_t> headless::msUntilWaveReturn() {
    SoundSystem& s = sys();
    std::lock_guard lock(s.mutex);
    for (auto& [handle, device] : s.devices) {
        if (device->queue.empty() || device->paused)
            continue;
        // The answer is for the first device, by handle, with an unpaused buffer. 0 means the
        // budget already suffices, but if a buffer has just finished, it still takes a playWave(0)
        // to let the next one go.
        const std::uint64_t need = device->headNeed() - device->headPlayed;
        if (need <= device->budget)
            return 0;
        // Rounded up, since a millisecond too few would leave the buffer unfinished: 1,000,000
        // units at 44,100 bytes per second take 23 ms, as 22 bring only 970,200.
        return static_cast<std::uint32_t>((need - device->budget + device->bytesPerSecond - 1) /
                                          device->bytesPerSecond);
    }
    return std::nullopt;
}

bool headless::waveIdle() {
    SoundSystem& s = sys();
    std::lock_guard lock(s.mutex);
    return std::all_of(s.devices.begin(), s.devices.end(),
                       [](const auto& entry) { return entry.second->idle(); });
}

void headless::waitWaveIdle() {
    SoundSystem& s = sys();
    std::unique_lock lock(s.mutex);
    // Waiting releases the lock, so the device threads can work. Running callbacks are waited for
    // too, and with no device open it returns at once.
    s.changed.wait(lock, [&] {
        return std::all_of(s.devices.begin(), s.devices.end(),
                           [](const auto& entry) { return entry.second->idle(); });
    });
}

std::vector<std::uint8_t> headless::playedWaveBytes() {
    std::lock_guard lock(sys().mutex);
    return sys().played;
}

void headless::keepPlayedWaveBytes(bool keep) {
    std::lock_guard lock(sys().mutex);
    sys().keepPlayed = keep;
}

std::vector<std::uint8_t> headless::lastWaveFormat() {
    std::lock_guard lock(sys().mutex);
    return sys().lastFormat;
}

void headless::setSequenceDuration(std::uint32_t milliseconds) {
    std::lock_guard lock(sys().mutex);
    sys().sequenceDuration = milliseconds;
}

std::vector<headless::MciNotification> headless::takeMciNotifications() {
    SoundSystem& s = sys();
    std::lock_guard lock(s.mutex);
    // Endings are found only now, by comparing with the virtual clock; the exchange below hands
    // each one out once.
    postDueNotifications(s);
    return std::exchange(s.notifications, {});
}

void headless::setTempFolder(std::string folder) {
    std::lock_guard lock(sys().mutex);
    sys().tempFolder = std::move(folder);
}

std::vector<std::string> headless::tempFiles() {
    std::string folder;
    {
        // Held only to find the folder; the directory itself is read without the lock.
        std::lock_guard lock(sys().mutex);
        folder = currentTempFolder(sys());
    }
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified, so sorting makes the answer repeatable. A folder that cannot
    // be read gives an empty list.
    std::sort(names.begin(), names.end());
    return names;
}

// --- Wave output ---

std::uint32_t platform::openWaveOutput(WaveOutput& handle, const std::uint8_t* format,
                                       std::size_t formatSize, WaveDoneFunction onDone) {
    SoundSystem& s = sys();
    std::lock_guard lock(s.mutex);
    // Cleared first, so a failed open leaves 0, which is no device's handle as they count from 1.
    handle = 0;
    if (faulted(s, headless::SoundOp::WaveOpen)) {
        note(s, "waveOpen failed");
        return NoDriver;
    }
    // Like the system's mapper, the device opens only PCM whose sizes agree with each other.
    if (!playableWaveFormat(format, formatSize) || onDone == nullptr) {
        note(s, "waveOpen failed");
        return BadFormat;
    }
    auto device = std::make_unique<WaveDevice>();
    device->onDone = onDone;
    device->bytesPerSecond = readWaveFormatFields(format).bytesPerSecond;
    // The thread keeps this reference; it stays good when the pointer moves into the map, because
    // the object itself does not move. The new thread blocks on the mutex until this function has
    // finished registering the device.
    WaveDevice& ref = *device;
    try {
        device->thread = std::thread([&ref] { runDevice(ref); });
    } catch (const std::system_error&) {
        note(s, "waveOpen failed");
        return NoMemory;
    }
    handle = s.nextDevice++;
    s.devices[handle] = std::move(device);
    s.lastFormat.assign(format, format + formatSize);
    note(s, "waveOpen");
    return 0;
}

std::uint32_t platform::prepareWaveBuffer(WaveOutput handle, WaveHeader& header) {
    return onDevice(handle, [&](SoundSystem& s, WaveDevice& device, auto&) -> std::uint32_t {
        if (faulted(s, headless::SoundOp::WavePrepare))
            return noteBuffer(s, "prepare", header, NoMemory);
        device.prepared.insert(&header);
        return noteBuffer(s, "prepare", header, 0);
    });
}

std::uint32_t platform::unprepareWaveBuffer(WaveOutput handle, WaveHeader& header) {
    return onDevice(handle, [&](SoundSystem& s, WaveDevice& device, auto&) -> std::uint32_t {
        // A buffer being delivered is in neither queue, so a callback may unprepare the very
        // header it was given.
        const auto queued = [&](const std::deque<WaveHeader*>& q) {
            return std::find(q.begin(), q.end(), &header) != q.end();
        };
        if (queued(device.queue) || queued(device.toReturn))
            return noteBuffer(s, "unprepare", header, StillPlaying);
        device.prepared.erase(&header);
        return noteBuffer(s, "unprepare", header, 0);
    });
}

std::uint32_t platform::writeWaveBuffer(WaveOutput handle, WaveHeader& header) {
    return onDevice(handle, [&](SoundSystem& s, WaveDevice& device, auto&) -> std::uint32_t {
        // Playing a buffer does not take it out of prepared, so the same header can be written
        // again without another prepare.
        if (!device.prepared.count(&header))
            return noteBuffer(s, "write", header, Unprepared);
        // Writing a buffer that is still queued is the caller's fault; the system refuses it.
        if (std::find(device.queue.begin(), device.queue.end(), &header) != device.queue.end())
            return noteBuffer(s, "write", header, StillPlaying);
        device.queue.push_back(&header);
        note(s, "write " + bufferName(s, &header) + " " + std::to_string(header.bufferLength));
        s.changed.notify_all();
        return 0;
    });
}

std::uint32_t platform::pauseWaveOutput(WaveOutput handle) {
    return onDevice(handle, [](SoundSystem& s, WaveDevice& device, auto&) -> std::uint32_t {
        // Only a reset lifts the pause, and it also discards the budget granted meanwhile.
        device.paused = true;
        note(s, "pause");
        return 0;
    });
}

std::uint32_t platform::resetWaveOutput(WaveOutput handle) {
    return onDevice(handle, [](SoundSystem& s, WaveDevice& device, auto& lock) -> std::uint32_t {
        note(s, "reset");
        // Appended in the order of writing, behind earlier returns; the device's thread hands them
        // back and none of their remaining bytes reach the capture.
        device.toReturn.insert(device.toReturn.end(), device.queue.begin(), device.queue.end());
        device.queue.clear();
        device.headPlayed = 0;
        device.budget = 0;
        device.mayContinue = false;
        device.paused = false;
        s.changed.notify_all();
        // Like the system's, the reset is over only when every buffer has been handed back.
        s.changed.wait(lock, [&] { return device.toReturn.empty() && !device.delivering; });
        return 0;
    });
}

std::uint32_t platform::closeWaveOutput(WaveOutput handle) {
    return onDevice(handle, [&](SoundSystem& s, WaveDevice& device, auto& lock) -> std::uint32_t {
        // The caller has to reset first if anything is queued. Headers still prepared do not
        // prevent closing, and a callback still running is waited for by shutDevice.
        if (!device.queue.empty() || !device.toReturn.empty()) {
            note(s, "waveClose failed");
            return StillPlaying;
        }
        note(s, "waveClose");
        shutDevice(lock, handle);
        return 0;
    });
}

// --- Committed memory ---

std::uint8_t* platform::allocateBlock(std::size_t size) {
    SoundSystem& s = sys();
    std::lock_guard lock(s.mutex);
    // A size of 0 is refused before the fault is consulted, so it does not use up one of its
    // calls.
    if (size == 0 || faulted(s, headless::SoundOp::BlockAllocate)) {
        note(s, "allocate " + std::to_string(size) + " failed");
        return nullptr;
    }
    // Committed pages come zeroed.
    std::uint8_t* block = new (std::nothrow) std::uint8_t[size]();
    if (!block) {
        note(s, "allocate " + std::to_string(size) + " failed");
        return nullptr;
    }
    s.blocks[block] = size;
    note(s, "allocate " + std::to_string(size));
    return block;
}

void platform::releaseBlock(std::uint8_t* block) {
    SoundSystem& s = sys();
    std::lock_guard lock(s.mutex);
    // Only addresses that allocateBlock gave out reach delete[]; null or a block already released
    // is logged as a failure and otherwise ignored.
    auto it = s.blocks.find(block);
    if (it == s.blocks.end()) {
        note(s, "release failed");
        return;
    }
    note(s, "release " + std::to_string(it->second));
    s.blocks.erase(it);
    delete[] block;
}

// --- Sequencer ---

std::uint32_t platform::openSequencer(const std::string& path, SequencerDevice& id) {
    SoundSystem& s = sys();
    std::lock_guard lock(s.mutex);
    id = 0;
    const std::string name = fs::path(path).filename().string();
    if (faulted(s, headless::SoundOp::SequencerOpen)) {
        note(s, "sequencerOpen " + name + " failed");
        return MciDeviceOpen;
    }
    // Only the first bytes are read and the file is closed again, so an open sequence does not
    // keep its file in use.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        note(s, "sequencerOpen " + name + " failed");
        return MciFileNotFound;
    }
    std::uint8_t head[MidiHeadBytes] = {};
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    if (!sequencerOpens(head, got)) {
        note(s, "sequencerOpen " + name + " failed");
        return MciInvalidFile;
    }
    id = s.nextSequence++;
    s.sequences[id].path = path;
    note(s, "sequencerOpen " + name);
    return 0;
}

std::uint32_t platform::playSequencer(SequencerDevice id, WindowHandle notifyWindow) {
    SoundSystem& s = sys();
    std::lock_guard lock(s.mutex);
    auto it = s.sequences.find(id);
    if (it == s.sequences.end())
        return MciInvalidDevice;
    if (faulted(s, headless::SoundOp::SequencerPlay)) {
        note(s, "sequencerPlay failed");
        return MciHardware;
    }
    // Playing again starts the time over and allows a new notification.
    it->second.playing = true;
    it->second.notified = false;
    it->second.start = headless::now();
    it->second.window = notifyWindow;
    note(s, "sequencerPlay " + std::to_string(notifyWindow));
    return 0;
}

std::uint32_t platform::closeSequencer(SequencerDevice id) {
    SoundSystem& s = sys();
    std::lock_guard lock(s.mutex);
    auto it = s.sequences.find(id);
    if (it == s.sequences.end())
        return MciInvalidDevice;
    // Due endings go first: with a duration of 1000, closing 1200 ms after the start reports
    // success, and closing after 400 ms reports an abort. The notification outlives the sequence,
    // being a copy.
    postDueNotifications(s);
    if (it->second.playing && !it->second.notified)
        postNotification(s, id, it->second, MciNotifyAborted);
    s.sequences.erase(it);
    note(s, "sequencerClose");
    return 0;
}

// --- Temporary files ---

std::string platform::tempFolder() {
    SoundSystem& s = sys();
    std::lock_guard lock(s.mutex);
    if (faulted(s, headless::SoundOp::TempFolder))
        return {};
    return currentTempFolder(s);
}

std::string platform::createTempFile(const std::string& folder, const char* prefix) {
    SoundSystem& s = sys();
    std::lock_guard lock(s.mutex);
    if (faulted(s, headless::SoundOp::TempCreate)) {
        note(s, "tempCreate failed");
        return {};
    }
    // 0x10000 steps of the counter pass through every 16-bit number once, so giving up means that
    // none of them could be used.
    for (unsigned tries = 0; tries < 0x10000; ++tries) {
        const unsigned number = s.nextTempNumber++ & 0xFFFF;
        if (number == 0)
            continue;
        char name[32];
        // Takes at most three characters of the prefix: "abcd" with number 26 gives "abc001A.tmp".
        std::snprintf(name, sizeof name, "%.3s%04X.tmp", prefix, number);
        const fs::path path = fs::path(folder) / name;
        // "x" refuses an existing file; a C library without it is covered by the check before.
        std::error_code error;
        if (fs::exists(path, error) || error)
            continue;
        std::FILE* file = std::fopen(path.string().c_str(), "wbx");
        if (!file && !fs::exists(path, error))
            file = std::fopen(path.string().c_str(), "wb");
        if (!file)
            continue;
        // The empty file stays behind and reserves the name; the caller opens it by its path.
        std::fclose(file);
        note(s, std::string("tempCreate ") + name);
        return path.string();
    }
    note(s, "tempCreate failed");
    return {};
}

bool platform::deleteFile(const std::string& path) {
    SoundSystem& s = sys();
    std::lock_guard lock(s.mutex);
    const std::string name = fs::path(path).filename().string();
    std::error_code error;
    // A set fault leaves the file on disk. remove also answers false for a file that is not there,
    // so deleting twice fails the second time.
    if (faulted(s, headless::SoundOp::FileDelete) || !fs::remove(path, error)) {
        note(s, "delete " + name + " failed");
        return false;
    }
    note(s, "delete " + name);
    return true;
}

} // namespace showsaver

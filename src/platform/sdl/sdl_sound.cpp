#include "platform/sdl/sdl_sound.h"

#include "platform/sdl/fluidsynth_library.h"
#include "platform/sdl/sdl_signals.h"

#include "platform/sound.h"
#include "platform/window.h"
#include "sound/midi_level.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace showsaver {
namespace {

// Result codes, numbered as the system numbers them.
namespace result = platform::mmresult;

bool audioReady() {
    // Counted by SDL, so every open may ask; the program keeps it to its end.
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

// Reads byte by byte, so the format block needs no alignment and the host's byte order does not
// matter.
std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t le32(const std::uint8_t* p) {
    // The top byte is widened to unsigned first, because shifting a value of 128 or more by 24
    // would overflow an int. The bytes 44 AC 00 00 give 44100.
    return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
}

// --- Wave output ---

// What the backend keeps in a header's system record while it is prepared.
struct PreparedMark {
    std::uint32_t magic;
};
constexpr std::uint32_t PreparedMagic = 0x57415645; // "WAVE"
static_assert(sizeof(PreparedMark) <= sizeof(platform::WaveHeader::systemRecord));

// The mark lives inside the caller's header, in bytes declared as another type; launder makes the
// pointer to the object placed there usable.
PreparedMark* markOf(platform::WaveHeader& header) {
    return std::launder(reinterpret_cast<PreparedMark*>(header.systemRecord));
}

struct WaveDevice {
    SDL_AudioDeviceID id = 0;
    // 24-bit samples, which SDL has no format for, reach a 32-bit device each moved up a byte.
    bool widen24 = false;
    std::uint8_t partial[3] = {};
    std::size_t partialBytes = 0;
    platform::WaveDoneFunction onDone = nullptr;
    std::uint8_t silence = 0;
    // Keeps a write from starting a device that was paused on purpose.
    bool paused = false;
    // Guarded by SDL's lock of the device, which its audio thread holds while it takes bytes.
    std::deque<platform::WaveHeader*> queued;
    // Bytes of the front buffer already played; it goes back to 0 whenever that buffer leaves the
    // queue.
    std::size_t headTaken = 0;
};

// The next source byte of the queue, handing back each buffer whose last byte it took.
bool nextWaveByte(WaveDevice& device, std::uint8_t& byte) {
    while (!device.queued.empty()) {
        platform::WaveHeader& head = *device.queued.front();
        if (device.headTaken < head.bufferLength) {
            byte = head.data[device.headTaken++];
            if (device.headTaken == head.bufferLength) {
                device.queued.pop_front();
                device.headTaken = 0;
                device.onDone(head);
            }
            return true;
        }
        device.queued.pop_front();
        device.headTaken = 0;
        device.onDone(head);
    }
    return false;
}

// Runs on SDL's audio thread with the device locked.
void takeWaveBytes(void* user, Uint8* stream, int length) {
    auto* device = static_cast<WaveDevice*>(user);
    auto room = static_cast<std::size_t>(length);
    if (device->widen24) {
        // A sample split between two buffers waits in `partial` for the rest of its bytes.
        while (room >= 4) {
            while (device->partialBytes < 3 &&
                   nextWaveByte(*device, device->partial[device->partialBytes]))
                ++device->partialBytes;
            if (device->partialBytes < 3)
                break;
            stream[0] = 0;
            std::memcpy(stream + 1, device->partial, 3);
            device->partialBytes = 0;
            stream += 4;
            room -= 4;
        }
        std::memset(stream, device->silence, room);
        return;
    }
    while (room > 0 && !device->queued.empty()) {
        platform::WaveHeader& head = *device->queued.front();
        const std::size_t left = head.bufferLength - device->headTaken;
        const std::size_t n = std::min(left, room);
        std::memcpy(stream, head.data + device->headTaken, n);
        stream += n;
        room -= n;
        device->headTaken += n;
        if (device->headTaken == head.bufferLength) {
            device->queued.pop_front();
            device->headTaken = 0;
            device->onDone(head);
        }
    }
    std::memset(stream, device->silence, room);
}

} // namespace

std::uint16_t sdl::waveSampleFormat(const std::uint8_t* format, std::size_t size) {
    if (format == nullptr || size < 18)
        return 0;
    constexpr std::uint16_t Pcm = 1, Float = 3, Extensible = 0xFFFE;
    std::uint16_t tag = le16(format);
    const std::uint16_t channels = le16(format + 2), blockAlign = le16(format + 12),
                        bits = le16(format + 14), extra = le16(format + 16);
    if (tag == Extensible) {
        // The sub-format GUID, after valid bits and channel mask, starts with the format tag.
        if (extra < 22 || size < 18 + 22)
            return 0;
        tag = le16(format + 18 + 6);
    }
    if (channels < 1 || channels > 8 || bits % 8 != 0 || blockAlign != channels * (bits / 8))
        return 0;
    if (tag == Pcm && bits == 8)
        return AUDIO_U8;
    if (tag == Pcm && bits == 16)
        return AUDIO_S16LSB;
    // 24-bit samples are played as 32-bit ones, each moved up a byte on its way to the device.
    if (tag == Pcm && (bits == 32 || bits == 24))
        return AUDIO_S32LSB;
    if (tag == Float && bits == 32)
        return AUDIO_F32LSB;
    return 0;
}

namespace {

// The handle is the pointer itself, so the callers' null checks catch a zero handle only; a handle
// must not be used after closeWaveOutput.
WaveDevice* waveDevice(platform::WaveOutput handle) {
    return reinterpret_cast<WaveDevice*>(handle);
}

// --- Sequencer ---

// FluidSynth's functions, called only once openSequencer has found the library.
const sdl::FluidSynthLibrary& fluid() {
    return *sdl::fluidSynthLibrary();
}

struct Sequence {
    fluid_player_t* player = nullptr;
    platform::WindowHandle window = 0;
    bool playing = false;
    // Set once the end of the tune has been posted. `playing` stays true after the end, so the two
    // together tell a running tune from a finished one.
    bool notified = false;
};

struct SequencerState {
    std::string soundFont = sdl::DefaultSoundFont;
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    bool soundFontLoaded = false;
    SDL_AudioDeviceID output = 0;
    int sampleRate = 44100;
    // Run on SDL's audio thread only.
    MidiLimiter limiter{sampleRate};
    // Guarded by SDL's lock of `output` once it is open.
    std::map<platform::SequencerDevice, Sequence> sequences;
    // Ids start at 1 and are not handed out again, even after a shutdown, so 0 can mean no device
    // and an old id does not reach a newer sequence.
    platform::SequencerDevice nextId = 1;
};

SequencerState& sequencer() {
    static SequencerState state;
    return state;
}

// Runs on SDL's audio thread with the output device locked.
void renderSequences(void*, Uint8* stream, int length) {
    SequencerState& s = sequencer();
    constexpr std::size_t Piece = 512;
    float rendered[2 * Piece];
    std::int16_t samples[2 * Piece];
    for (std::size_t left = std::size_t(std::max(length, 0)) / 4; left > 0;) {
        const std::size_t n = std::min(left, Piece);
        fluid().fluid_synth_write_float(s.synth, int(n), rendered, 0, 2, rendered, 1, 2);
        s.limiter.toInt16(rendered, n, samples);
        std::memcpy(stream, samples, n * 4);
        stream += n * 4;
        left -= n;
    }
    for (auto& [id, sequence] : s.sequences)
        if (sequence.playing && !sequence.notified &&
            fluid().fluid_player_get_status(sequence.player) == FLUID_PLAYER_DONE) {
            sequence.notified = true;
            platform::postMessage(sequence.window, platform::message::MciNotify,
                                  platform::MciNotifySuccessful, static_cast<std::intptr_t>(id));
        }
}

bool synthReady() {
    SequencerState& s = sequencer();
    if (s.synth == nullptr) {
        // FluidSynth reports to stderr by default; a missing SoundFont is no error of the show.
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid().fluid_set_log_function(level, nullptr, nullptr);
        s.settings = fluid().new_fluid_settings();
        if (s.settings == nullptr)
            return false;
        fluid().fluid_settings_setnum(s.settings, "synth.sample-rate", s.sampleRate);
        fluid().fluid_settings_setstr(s.settings, "player.timing-source", "sample");
        fluid().fluid_settings_setint(s.settings, "synth.lock-memory", 0);
        // A General MIDI SoundFont holds over a hundred megabytes of samples, of which a tune
        // uses its few instruments': only those are read, when a preset is first chosen.
        fluid().fluid_settings_setint(s.settings, "synth.dynamic-sample-loading", 1);
        // As loud as recorded music, and as showrender renders it (sound/midi_level.h).
        fluid().fluid_settings_setnum(s.settings, "synth.gain", MidiSynthGain);
        s.synth = fluid().new_fluid_synth(s.settings);
        if (s.synth == nullptr)
            return false;
    }
    if (!s.soundFontLoaded)
        s.soundFontLoaded =
            fluid().fluid_synth_sfload(s.synth, s.soundFont.c_str(), 1) != FLUID_FAILED;
    return s.soundFontLoaded;
}

// Opens the output at the first play. The callback uses the synth without checking it; that holds
// because playSequencer asks for a known sequence first, and a sequence exists only after
// synthReady succeeded.
bool outputReady() {
    SequencerState& s = sequencer();
    if (s.output != 0)
        return true;
    if (!audioReady())
        return false;
    SDL_AudioSpec want{};
    want.freq = s.sampleRate;
    // The machine's own byte order, as FluidSynth writes native 16-bit samples.
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &renderSequences;
    s.output = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    return s.output != 0;
}

// Runs `change` with the rendering held off.
template <typename Change> void withOutputLocked(Change change) {
    // With no output open there is no audio thread to hold off, so the change runs without a lock.
    // `change` must not open or close the output itself, or the lock and unlock would no longer
    // pair up.
    SequencerState& s = sequencer();
    if (s.output != 0)
        SDL_LockAudioDevice(s.output);
    change(s);
    if (s.output != 0)
        SDL_UnlockAudioDevice(s.output);
}

} // namespace

// --- Wave output ---

std::uint32_t platform::openWaveOutput(WaveOutput& device, const std::uint8_t* format,
                                       std::size_t formatSize, WaveDoneFunction onDone) {
    device = 0;
    if (format == nullptr || formatSize < 18 || onDone == nullptr)
        return result::BadFormat;
    const SDL_AudioFormat sample = sdl::waveSampleFormat(format, formatSize);
    const std::uint32_t rate = le32(format + 4);
    if (sample == 0 || rate == 0 || rate > 384000)
        return result::BadFormat;
    if (!audioReady())
        return result::NoDriver;
    auto opened = std::make_unique<WaveDevice>();
    opened->onDone = onDone;
    opened->widen24 = le16(format + 14) == 24;
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(rate);
    want.format = sample;
    want.channels = static_cast<Uint8>(le16(format + 2));
    want.samples = 2048;
    want.callback = &takeWaveBytes;
    want.userdata = opened.get();
    SDL_AudioSpec have{};
    opened->id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (opened->id == 0)
        return result::NoDriver;
    opened->silence = have.silence;
    device = reinterpret_cast<WaveOutput>(opened.release());
    return result::Ok;
}

std::uint32_t platform::prepareWaveBuffer(WaveOutput device, WaveHeader& header) {
    if (waveDevice(device) == nullptr)
        return result::InvalidHandle;
    new (header.systemRecord) PreparedMark{PreparedMagic};
    return result::Ok;
}

std::uint32_t platform::unprepareWaveBuffer(WaveOutput device, WaveHeader& header) {
    if (waveDevice(device) == nullptr)
        return result::InvalidHandle;
    // Clearing the mark makes writeWaveBuffer refuse the header until it is prepared again.
    markOf(header)->magic = 0;
    return result::Ok;
}

std::uint32_t platform::writeWaveBuffer(WaveOutput device, WaveHeader& header) {
    WaveDevice* d = waveDevice(device);
    if (d == nullptr)
        return result::InvalidHandle;
    if (markOf(header)->magic != PreparedMagic)
        return result::Unprepared;
    SDL_LockAudioDevice(d->id);
    // Only the address is queued. The header and its data must stay in place and unchanged until
    // the done function gets them back.
    d->queued.push_back(&header);
    SDL_UnlockAudioDevice(d->id);
    if (!d->paused)
        SDL_PauseAudioDevice(d->id, 0);
    return result::Ok;
}

std::uint32_t platform::pauseWaveOutput(WaveOutput device) {
    WaveDevice* d = waveDevice(device);
    if (d == nullptr)
        return result::InvalidHandle;
    d->paused = true;
    // The queue and the position in the front buffer are kept, and later writes only add to the
    // queue.
    SDL_PauseAudioDevice(d->id, 1);
    return result::Ok;
}

std::uint32_t platform::resetWaveOutput(WaveOutput device) {
    WaveDevice* d = waveDevice(device);
    if (d == nullptr)
        return result::InvalidHandle;
    SDL_LockAudioDevice(d->id);
    std::deque<WaveHeader*> returned;
    returned.swap(d->queued);
    d->headTaken = 0;
    d->partialBytes = 0;
    SDL_UnlockAudioDevice(d->id);
    for (WaveHeader* header : returned)
        d->onDone(*header);
    return result::Ok;
}

std::uint32_t platform::closeWaveOutput(WaveOutput device) {
    WaveDevice* d = waveDevice(device);
    if (d == nullptr)
        return result::InvalidHandle;
    // Waits for the audio thread, so no buffer comes back after this.
    SDL_CloseAudioDevice(d->id);
    // Buffers still queued are forgotten without a done call; resetWaveOutput before closing
    // returns them.
    delete d;
    return result::Ok;
}

// --- Committed memory ---

std::uint8_t* platform::allocateBlock(std::size_t size) {
    if (size == 0)
        return nullptr;
    // The block comes zeroed, and is null when memory runs out.
    return static_cast<std::uint8_t*>(std::calloc(size, 1));
}

void platform::releaseBlock(std::uint8_t* block) {
    std::free(block);
}

// --- Sequencer ---

void sdl::setSoundFont(std::string path) {
    SequencerState& s = sequencer();
    // Naming the current font again keeps it loaded.
    if (path != s.soundFont)
        s.soundFontLoaded = false; // loaded at the next open
    s.soundFont = std::move(path);
}

void sdl::shutDownSequencer() {
    SequencerState& s = sequencer();
    if (s.output != 0)
        SDL_CloseAudioDevice(s.output);
    s.output = 0;
    for (auto& [id, sequence] : s.sequences)
        fluid().delete_fluid_player(sequence.player);
    s.sequences.clear();
    if (s.synth != nullptr)
        fluid().delete_fluid_synth(s.synth);
    if (s.settings != nullptr)
        fluid().delete_fluid_settings(s.settings);
    s.synth = nullptr;
    s.settings = nullptr;
    s.soundFontLoaded = false;
}

std::uint32_t platform::openSequencer(const std::string& path, SequencerDevice& device) {
    device = 0;
    if (sdl::fluidSynthLibrary() == nullptr)
        return result::MciCannotLoadDriver;
    if (!fluid().fluid_is_midifile(path.c_str()))
        return result::MciInvalidFile;
    if (!synthReady())
        return result::MciCannotLoadDriver;
    fluid_player_t* player = nullptr;
    withOutputLocked([&](SequencerState& s) { player = fluid().new_fluid_player(s.synth); });
    if (player == nullptr)
        return result::MciCannotLoadDriver;
    if (fluid().fluid_player_add(player, path.c_str()) != FLUID_OK) {
        withOutputLocked([&](SequencerState&) { fluid().delete_fluid_player(player); });
        return result::MciInvalidFile;
    }
    withOutputLocked([&](SequencerState& s) {
        device = s.nextId++;
        s.sequences[device].player = player;
    });
    return 0;
}

std::uint32_t platform::playSequencer(SequencerDevice device, WindowHandle notifyWindow) {
    if (sequencer().sequences.count(device) == 0)
        return result::MciInvalidDevice;
    if (!outputReady())
        return result::MciCannotLoadDriver;
    std::uint32_t result = 0;
    withOutputLocked([&](SequencerState& s) {
        Sequence& sequence = s.sequences[device];
        sequence.window = notifyWindow;
        sequence.notified = false;
        sequence.playing = fluid().fluid_player_play(sequence.player) == FLUID_OK;
        if (!sequence.playing)
            result = result::MciInvalidFile;
    });
    SDL_PauseAudioDevice(sequencer().output, 0);
    return result;
}

std::uint32_t platform::closeSequencer(SequencerDevice device) {
    std::uint32_t result = 0;
    bool anyLeft = false;
    withOutputLocked([&](SequencerState& s) {
        const auto it = s.sequences.find(device);
        if (it == s.sequences.end()) {
            result = result::MciInvalidDevice;
            return;
        }
        Sequence& sequence = it->second;
        if (sequence.playing && !sequence.notified)
            postMessage(sequence.window, message::MciNotify, MciNotifyAborted,
                        static_cast<std::intptr_t>(device));
        fluid().fluid_player_stop(sequence.player);
        fluid().delete_fluid_player(sequence.player);
        s.sequences.erase(it);
        // What the tune left sounding stops with it.
        fluid().fluid_synth_system_reset(s.synth);
        anyLeft = !s.sequences.empty();
    });
    if (!anyLeft && sequencer().output != 0)
        SDL_PauseAudioDevice(sequencer().output, 1);
    return result;
}

// --- Sounds that did not play ---

namespace {
// The offsets of the sounds already named.
std::set<std::uint32_t>& reportedSounds() {
    static std::set<std::uint32_t> offsets;
    return offsets;
}
} // namespace

void sdl::reportUnplayedSound(const ShowEvent& event) {
    if (event.kind != ShowEventKind::Sound || !event.failed ||
        !reportedSounds().insert(event.offset).second)
        return;
    std::fprintf(stderr, "showsaver: %s: picture %d: sound not played: %s\n",
                 platform::modulePath().c_str(), int(event.index),
                 event.problem != nullptr ? event.problem : "it did not start");
}

void sdl::forgetReportedSounds() {
    reportedSounds().clear();
}

// --- Temporary files ---

std::string platform::tempFolder() {
    const char* folder = std::getenv("TMPDIR");
    // A relative or empty TMPDIR is passed over for /tmp, so the text is never empty and back() is
    // valid. "/var/tmp" becomes "/var/tmp/".
    std::string text = folder != nullptr && folder[0] == '/' ? folder : "/tmp";
    if (text.back() != '/')
        text += '/';
    return text;
}

std::string platform::createTempFile(const std::string& folder, const char* prefix) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    // The process id in the name tells a later run whose file it is: one left by a run that was
    // killed outright is deleted at the next start.
    path += std::string(prefix).substr(0, 3) + std::to_string(::getpid()) + "-XXXXXX.tmp";
    // mkstemps makes the file with O_EXCL: an existing file is never reused.
    const int fd = ::mkstemps(path.data(), 4);
    if (fd < 0)
        return {};
    ::close(fd);
    sdl::holdTempFile(path);
    return path;
}

bool platform::deleteFile(const std::string& path) {
    const bool deleted = ::unlink(path.c_str()) == 0;
    if (deleted || errno == ENOENT)
        sdl::releaseTempFile(path);
    return deleted;
}

void sdl::removeStaleTempFiles(const char* prefix) {
    const std::string folder = platform::tempFolder();
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    const std::string_view start(prefix, std::min<std::size_t>(std::strlen(prefix), 3));
    while (const dirent* entry = ::readdir(dir)) {
        // PREFIX PID - six characters .tmp, as createTempFile names them.
        std::string_view name(entry->d_name);
        if (!name.starts_with(start) || !name.ends_with(".tmp"))
            continue;
        name.remove_prefix(start.size());
        const std::size_t dash = name.find('-');
        if (dash == std::string_view::npos || name.size() != dash + 1 + 6 + 4)
            continue;
        int pid = 0;
        const auto [end, error] = std::from_chars(name.data(), name.data() + dash, pid);
        if (error != std::errc{} || end != name.data() + dash || pid <= 0 || pid == ::getpid())
            continue;
        // Only a file of this user's whose run is gone; a live run keeps its own.
        if (::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        const std::string path = folder + entry->d_name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid())
            ::unlink(path.c_str());
    }
    ::closedir(dir);
}

} // namespace showsaver

#include "sound/sound_player.h"

#include "archive/show_archive.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_sound.h"
#include "platform/headless/headless_window.h"
#include "support/byte_builders.h"
#include "support/fixtures.h"
#include "support/memory_ceiling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace showsaver {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Log = std::vector<std::string>;
using headless::SoundOp;
using headless::SoundResources;

constexpr platform::WindowHandle Window = 0x1234;
// The WAVs below play 8000 bytes a second, so one buffer is 16000 bytes.
constexpr std::uint32_t Rate = 8000;
constexpr std::uint32_t Buffer = 2 * Rate;

std::uint8_t sample(std::size_t i) {
    return static_cast<std::uint8_t>(i * 7 + i / 251);
}

// A WAV file image written byte by byte, with every size under the test's control.
struct Wav {
    std::uint32_t bytesPerSecond = Rate;
    std::uint16_t formatTag = 1;
    std::uint16_t channels = 1;
    std::optional<std::uint32_t> sampleRate; // default: bytesPerSecond
    std::uint16_t blockAlign = 1;
    std::uint16_t bits = 8;
    Bytes formatTail;                        // after the 16-byte PCM record: extra size and bytes
    std::optional<std::uint32_t> formatSize; // stored size of "fmt " (default: what it holds)
    std::uint32_t dataBytes = 0;
    std::optional<std::uint32_t> dataSize; // stored size of "data" (default: dataBytes)
    std::optional<std::uint32_t> riffSize; // stored size of "RIFF" (default: what it holds)
    const char* form = "WAVE";
    bool withFormat = true;
    bool withData = true;
    Bytes before; // chunks between the form type and "fmt "

    Bytes bytes() const {
        Bytes body;
        test::putTag(body, form);
        body.insert(body.end(), before.begin(), before.end());
        if (withFormat) {
            Bytes fmt;
            test::put16(fmt, formatTag);
            test::put16(fmt, channels);
            test::put32(fmt, sampleRate.value_or(bytesPerSecond));
            test::put32(fmt, bytesPerSecond);
            test::put16(fmt, blockAlign);
            test::put16(fmt, bits);
            fmt.insert(fmt.end(), formatTail.begin(), formatTail.end());
            test::putTag(body, "fmt ");
            test::put32(body, formatSize.value_or(static_cast<std::uint32_t>(fmt.size())));
            body.insert(body.end(), fmt.begin(), fmt.end());
            if (fmt.size() % 2)
                body.push_back(0);
        }
        if (withData) {
            test::putTag(body, "data");
            test::put32(body, dataSize.value_or(dataBytes));
            for (std::size_t i = 0; i < dataBytes; ++i)
                body.push_back(sample(i));
        }
        Bytes v;
        test::putTag(v, "RIFF");
        test::put32(v, riffSize.value_or(static_cast<std::uint32_t>(body.size())));
        v.insert(v.end(), body.begin(), body.end());
        return v;
    }
};

Bytes samples(std::size_t count, std::size_t from = 0) {
    Bytes v;
    for (std::size_t i = from; i < from + count; ++i)
        v.push_back(sample(i));
    return v;
}

// The entries of the sound log that start with one of `kinds`.
Log logOf(std::initializer_list<const char*> kinds) {
    Log picked;
    for (const std::string& entry : headless::soundLog())
        for (const char* kind : kinds)
            if (entry.rfind(kind, 0) == 0)
                picked.push_back(entry);
    return picked;
}

const Log closeWaveLog = {"reset", "unprepare +16000", "unprepare +0", "waveClose",
                          "release 32000"};

class SoundPlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        headless::reset();
        headless::setTempFolder(tempDir.path().string());
    }

    void TearDown() override {
        player.stop();
        EXPECT_EQ(headless::soundResources(), SoundResources{});
        EXPECT_EQ(headless::tempFiles(), Log{});
        EXPECT_EQ(logOf({"write +? ", "release failed"}), Log{});
    }

    // Writes a program file (`path` unless named) with `sound` at SoundAt and `after` behind it;
    // answers the offset.
    std::uint32_t placeSound(const Bytes& sound, const Bytes& after = Bytes(50, 0x99),
                             const std::string& file = {}) {
        Bytes bytes(SoundAt, 0x90);
        bytes.insert(bytes.end(), sound.begin(), sound.end());
        bytes.insert(bytes.end(), after.begin(), after.end());
        test::writeFile(file.empty() ? path : file, bytes);
        return SoundAt;
    }

    void playWav(const Wav& wav) {
        const Bytes bytes = wav.bytes();
        player.play(Window, path, placeSound(bytes), static_cast<std::uint32_t>(bytes.size()),
                    SoundKind::Wave);
    }

    // Waits until the device and the refill thread have both done all they can for now.
    void settle() {
        do {
            headless::waitWaveIdle();
            player.waitUntilRefilled();
        } while (!headless::waveIdle());
    }

    // Lets the device play `ms` of time, stopping at every buffer that comes back so that the
    // player refills it before time goes on. Answers the time at which the end was reported.
    std::optional<std::uint32_t> playFor(std::uint32_t ms) {
        std::optional<std::uint32_t> endedAt;
        while (ms > 0) {
            const std::optional<std::uint32_t> next = headless::msUntilWaveReturn();
            const std::uint32_t step = next && *next < ms ? *next : ms;
            headless::playWave(step);
            settle();
            ms -= step;
            elapsed += step;
            if (player.waveOver() && !endedAt)
                endedAt = elapsed;
        }
        return endedAt;
    }

    void expectNothingHeld() {
        EXPECT_FALSE(player.waveRunning());
        EXPECT_FALSE(player.waveFileOpen());
        EXPECT_FALSE(player.waveDeviceOpen());
        EXPECT_FALSE(player.bufferAllocated());
        EXPECT_FALSE(player.refillThreadRunning());
        EXPECT_FALSE(player.midiPlaying());
        EXPECT_EQ(headless::soundResources(), SoundResources{});
    }

    static constexpr std::uint32_t SoundAt = 300;
    test::TempDir dir;
    test::TempDir tempDir;
    std::string path = dir.file("show.scr");
    std::uint32_t elapsed = 0;
    SoundPlayer player;
};

// --- WAV streaming ---

TEST_F(SoundPlayerTest, BuffersFillInTurnAndTheEndComesWithTheFinalPiece) {
    struct Case {
        std::uint32_t dataBytes;
        Log traffic; // writes and returns, in order
        std::uint32_t endsAt;
    };
    const std::vector<Case> cases = {
        // Shorter than one buffer: only the first is queued, and it carries the end.
        {8000, {"write +0 8000", "done +0"}, 1000},
        // Exactly one buffer: the second is never queued.
        {Buffer, {"write +0 16000", "done +0"}, 2000},
        // One byte more: the second takes a one-byte final piece.
        {Buffer + 1, {"write +0 16000", "write +16000 1", "done +0", "done +16000"}, 2001},
        // Exactly two buffers: the second carries the end; the first comes back with nothing left.
        {2 * Buffer, {"write +0 16000", "write +16000 16000", "done +0", "done +16000"}, 4000},
        // Five seconds: 2 + 2 + 1; the end is the refilled first buffer, not the second's return.
        {5 * Rate,
         {"write +0 16000", "write +16000 16000", "done +0", "write +0 8000", "done +16000",
          "done +0"},
         5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataBytes);
        headless::reset();
        elapsed = 0;
        Wav wav;
        wav.dataBytes = c.dataBytes;
        playWav(wav);
        ASSERT_TRUE(player.isPlaying());
        EXPECT_EQ(player.bufferSize(), Buffer);
        EXPECT_EQ(logOf({"waveOpen", "allocate", "prepare"}),
                  (Log{"waveOpen", "allocate 32000", "prepare +0", "prepare +16000"}));

        // Whatever came back before the end left the sound playing.
        EXPECT_EQ(playFor(c.endsAt - 1), std::nullopt);
        EXPECT_TRUE(player.isPlaying());
        EXPECT_EQ(playFor(10000), c.endsAt);
        EXPECT_EQ(logOf({"write", "done", "return"}), c.traffic);
        EXPECT_EQ(headless::playedWaveBytes(), samples(c.dataBytes));

        // An ended sound keeps everything until it is asked about.
        EXPECT_TRUE(player.waveRunning());
        EXPECT_EQ(headless::soundResources().waveDevices, 1);
        headless::clearSoundLog();
        EXPECT_FALSE(player.isPlaying());
        EXPECT_EQ(headless::soundLog(), closeWaveLog);
        expectNothingHeld();
    }
}

TEST_F(SoundPlayerTest, TheLengthArgumentDoesNotLimitAWav) {
    // The record claims only the header; the "data" chunk runs on over bytes behind the record,
    // up to the end of the file, and all of them play.
    Wav wav;
    wav.dataBytes = 20000;
    wav.dataSize = 5 * Rate;
    const Bytes bytes = wav.bytes();
    const Bytes behind = samples(20000, 20000);
    player.play(Window, path, placeSound(bytes, behind), 44, SoundKind::Wave);
    EXPECT_EQ(playFor(10000), 5000u);
    EXPECT_EQ(headless::playedWaveBytes(), samples(5 * Rate));
    EXPECT_FALSE(player.isPlaying());
}

TEST_F(SoundPlayerTest, ReadsThatComeUpShortEndTheSound) {
    struct Case {
        const char* what;
        std::uint32_t claimed;
        std::uint32_t present;               // data bytes in the file before it ends
        std::optional<std::uint32_t> endsAt; // none: the start fails
        Log traffic;
    };
    const std::vector<Case> cases = {
        {"second buffer at the start",
         5 * Rate,
         24000,
         std::nullopt,
         {"write +0 16000", "pause", "reset", "return +0"}},
        {"final piece at the first refill",
         5 * Rate,
         36000,
         2000,
         {"write +0 16000", "write +16000 16000", "done +0"}},
        {"full buffer at the first refill",
         6 * Rate,
         40000,
         2000,
         {"write +0 16000", "write +16000 16000", "done +0", "pause"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        headless::reset();
        elapsed = 0;
        Wav wav;
        wav.dataBytes = c.present;
        wav.dataSize = c.claimed;
        const Bytes bytes = wav.bytes();
        player.play(Window, path, placeSound(bytes, {}), 0, SoundKind::Wave);
        if (!c.endsAt) {
            EXPECT_FALSE(player.isPlaying());
            expectNothingHeld();
        } else {
            EXPECT_EQ(playFor(3000), c.endsAt);
            EXPECT_FALSE(player.isPlaying());
        }
        Log expected = c.traffic;
        if (c.endsAt) // the close cuts the buffer still queued
            expected.insert(expected.end(), {"reset", "return +16000"});
        EXPECT_EQ(logOf({"write", "done", "pause", "reset", "return"}), expected);
    }
}

TEST_F(SoundPlayerTest, EveryFailedStartLeavesNothingOpen) {
    struct Case {
        const char* what;
        Wav wav;
        std::optional<SoundOp> fault = std::nullopt;
        unsigned succeedFirst = 0;
        bool badPath = false;
        bool deviceOpened = false; // the device got as far as opening
    };
    const auto wavWith = [](auto change) {
        Wav wav;
        wav.dataBytes = 5 * Rate;
        change(wav);
        return wav;
    };
    const auto same = [](Wav&) {};
    const std::vector<Case> cases = {
        {"file does not open", wavWith(same), std::nullopt, 0, true},
        {"no RIFF chunk", wavWith([](Wav& w) { w.form = "AVI "; })},
        {"no fmt chunk", wavWith([](Wav& w) { w.withFormat = false; })},
        {"fmt chunk above 64 KB", wavWith([](Wav& w) { w.formatSize = 64 * 1024 + 1; })},
        {"fmt chunk cut short by the file", wavWith([](Wav& w) {
             w.formatSize = 5000;
             w.withData = false;
         })},
        {"no data chunk", wavWith([](Wav& w) { w.withData = false; })},
        {"data chunk outside the RIFF chunk", wavWith([](Wav& w) { w.riffSize = 4 + 24; })},
        {"device does not open", wavWith(same), SoundOp::WaveOpen},
        // Formats the system's mapper does not open never reach the device.
        {"rate of nothing", wavWith([](Wav& w) { w.bytesPerSecond = 0; })},
        {"compressed format", wavWith([](Wav& w) { w.formatTag = 2; })},
        {"no channels", wavWith([](Wav& w) { w.channels = 0; })},
        {"byte rate not rate x block", wavWith([](Wav& w) {
             w.sampleRate = 8000;
             w.bytesPerSecond = 0x1FFFFFFF; // once asked for two 1 GB buffers
         })},
        {"block not channels x bits / 8", wavWith([](Wav& w) { w.blockAlign = 3; })},
        {"bits no device takes", wavWith([](Wav& w) {
             w.bits = 12;
             w.blockAlign = 1;
         })},
        {"rate beyond any device", wavWith([](Wav& w) { w.bytesPerSecond = 1u << 30; })},
        {"format record cut short", wavWith([](Wav& w) { w.formatSize = 14; })},
        {"block cannot be had", wavWith(same), SoundOp::BlockAllocate, 0, false, true},
        {"first header cannot be prepared", wavWith(same), SoundOp::WavePrepare, 0, false, true},
        {"second header cannot be prepared", wavWith(same), SoundOp::WavePrepare, 1, false, true},
        {"first buffer cannot be read", wavWith([](Wav& w) {
             w.dataSize = w.dataBytes;
             w.dataBytes = 100;
         }),
         std::nullopt, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        headless::reset();
        if (c.fault)
            headless::failSound(*c.fault, c.succeedFirst);
        const Bytes bytes = c.wav.bytes();
        {
            test::MemoryCeiling ceiling(64u << 20);
            player.play(Window, c.badPath ? dir.file("missing.scr") : path, placeSound(bytes, {}),
                        static_cast<std::uint32_t>(bytes.size()), SoundKind::Wave);
            EXPECT_EQ(ceiling.refused(), 0u) << "largest request " << ceiling.largestRefused();
        }
        EXPECT_FALSE(player.isPlaying());
        expectNothingHeld();
        EXPECT_EQ(logOf({"write"}), Log{});
        EXPECT_EQ(logOf({"waveClose"}).size(), c.deviceOpened ? 1u : 0u);
        // A header that was prepared is released again, even when its partner failed.
        Log prepared = logOf({"prepare"});
        std::erase_if(prepared, [](const std::string& e) { return e.ends_with("failed"); });
        Log unprepared = logOf({"unprepare"});
        for (std::string& e : unprepared)
            e.erase(0, 2);
        std::sort(prepared.begin(), prepared.end());
        std::sort(unprepared.begin(), unprepared.end());
        EXPECT_EQ(prepared, unprepared);
    }
}

TEST_F(SoundPlayerTest, AnEmptyDataChunkHasEndedAtOnce) {
    Wav wav;
    wav.dataBytes = 0;
    playWav(wav);
    EXPECT_TRUE(player.waveOver());
    EXPECT_EQ(logOf({"write"}), Log{});
    EXPECT_FALSE(player.isPlaying());
    expectNothingHeld();
}

TEST_F(SoundPlayerTest, TheDeviceGetsTheFormatChunkWhole) {
    struct Case {
        const char* what;
        Bytes tail;
        Bytes expectedTail; // what follows the 16-byte PCM record in the format handed over
    };
    Bytes extensible = {22, 0};
    for (int i = 0; i < 22; ++i)
        extensible.push_back(static_cast<std::uint8_t>(0xA0 + i));
    Bytes largest = {0xEE, 0xFF};
    largest.resize(64 * 1024 - 16, 0x5A);
    const std::vector<Case> cases = {
        {"plain PCM record, no extra size", {}, {0, 0}},
        {"record with an empty extra", {0, 0}, {0, 0}},
        {"extensible format", extensible, extensible},
        // An extra size larger than the chunk: the rest is held as zeros, never read past.
        {"extra size beyond the chunk", {4, 0}, {4, 0, 0, 0, 0, 0}},
        {"the largest chunk held", largest, largest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        headless::reset();
        Wav wav;
        wav.dataBytes = 100;
        wav.formatTail = c.tail;
        playWav(wav);
        ASSERT_TRUE(player.isPlaying());
        const Bytes format = headless::lastWaveFormat();
        ASSERT_EQ(format.size(), 16 + c.expectedTail.size());
        EXPECT_EQ(Bytes(format.begin() + 16, format.end()), c.expectedTail);
        EXPECT_EQ(format[8], Rate & 0xFF);
        player.stop();
    }
}

TEST_F(SoundPlayerTest, PlayDuringAWavClosesTheOldOutputFirstAndRefillsNothingOfIt) {
    Wav first;
    first.dataBytes = 5 * Rate;
    playWav(first);
    EXPECT_EQ(playFor(2500), std::nullopt);
    headless::clearSoundLog();

    Wav second;
    second.dataBytes = Buffer + 8;
    const std::string secondPath = dir.file("second.scr");
    const std::uint32_t offset = placeSound(second.bytes(), {}, secondPath);
    player.play(Window, secondPath, offset, 0, SoundKind::Wave);
    // The reset hands back both buffers of the first sound; neither is filled again.
    EXPECT_EQ(headless::soundLog(),
              (Log{"reset", "return +16000", "return +0", "unprepare +16000", "unprepare +0",
                   "waveClose", "release 32000", "waveOpen", "allocate 32000", "prepare +0",
                   "prepare +16000", "write +0 16000", "write +16000 8"}));
    EXPECT_EQ(playFor(5000), 2500u + 2001u);
    // The first sound's first buffer, then all of the second.
    Bytes expected = samples(Buffer);
    const Bytes all = samples(Buffer + 8);
    expected.insert(expected.end(), all.begin(), all.end());
    EXPECT_EQ(headless::playedWaveBytes(), expected);
}

TEST_F(SoundPlayerTest, StopEndsAWavAtOnce) {
    Wav wav;
    wav.dataBytes = 5 * Rate;
    playWav(wav);
    playFor(500);
    headless::clearSoundLog();
    player.stop();
    EXPECT_EQ(headless::soundLog(), (Log{"reset", "return +0", "return +16000", "unprepare +16000",
                                         "unprepare +0", "waveClose", "release 32000"}));
    EXPECT_FALSE(player.isPlaying());
    expectNothingHeld();
}

TEST_F(SoundPlayerTest, RefillsGoOnWhileTheGuiThreadIsBusyElsewhere) {
    // The test thread stands for a GUI thread held by a long transition: it does not call the
    // player at all while another thread plays the whole sound through the device.
    Wav wav;
    wav.dataBytes = 12 * Rate + 5;
    playWav(wav);
    std::thread audio([] {
        while (headless::playedWaveBytes().size() < 12 * Rate + 5) {
            headless::playWave(250);
            headless::waitWaveIdle();
            std::this_thread::yield();
        }
    });
    audio.join();
    player.waitUntilRefilled();
    EXPECT_TRUE(player.waveOver());
    EXPECT_EQ(headless::playedWaveBytes(), samples(12 * Rate + 5));
    EXPECT_FALSE(player.isPlaying());
}

TEST_F(SoundPlayerTest, PlaysWhatTheArchiveLocates) {
    const std::string wavPath = dir.file("s.wav");
    Wav wav;
    wav.dataBytes = 3 * Rate;
    test::writeFile(wavPath, wav.bytes());
    const std::string png = dir.file("p.png");
    test::writeFile(png, encodePng(test::rgbGradient(2, 2)));
    ShowContents show;
    show.pictures = {{png, PictureKind::Png, ShowSound{wavPath, false}}};
    test::writeShowFile(path, show);
    ShowArchive archive;
    archive.open(path);
    archive.readTables();
    const SoundRef sound = archive.locateSound(0);
    ASSERT_TRUE(sound.present());
    player.play(Window, archive.modulePath(), sound);
    EXPECT_EQ(playFor(5000), 3000u);
    EXPECT_EQ(headless::playedWaveBytes(), samples(3 * Rate));
}

// --- MIDI through a temporary file ---

class MidiPlayerTest : public SoundPlayerTest {
  protected:
    void playMidi(const Bytes& midi = test::tinyMidi()) {
        player.play(Window, path, placeSound(midi), static_cast<std::uint32_t>(midi.size()),
                    SoundKind::Midi);
    }
};

TEST_F(MidiPlayerTest, CopiesTheSoundToATemporaryFileAndPlaysIt) {
    const Bytes midi = test::tinyMidi();
    playMidi(midi);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_TRUE(player.midiPlaying());
    EXPECT_EQ(player.notifyWindow(), Window);
    EXPECT_EQ(headless::soundLog(), (Log{"tempCreate qtx0001.tmp", "allocate 34", "release 34",
                                         "sequencerOpen qtx0001.tmp", "sequencerPlay 4660"}));
    EXPECT_EQ(headless::tempFiles(), Log{"qtx0001.tmp"});
    EXPECT_EQ(test::readFile(player.tempPath()), midi);
    EXPECT_EQ(player.tempPath().rfind(tempDir.path().string(), 0), 0u);
}

TEST_F(MidiPlayerTest, PlaysUntilTheWindowPassesTheNotificationOn) {
    headless::setSequenceDuration(3000);
    const std::uint32_t start = headless::now();
    playMidi(test::midiLasting(20000));
    headless::setClock(start + 2999);
    EXPECT_EQ(headless::takeMciNotifications(), std::vector<headless::MciNotification>{});
    headless::setClock(start + 3000);
    const platform::SequencerDevice device = player.midiDevice();
    EXPECT_EQ(
        headless::takeMciNotifications(),
        (std::vector<headless::MciNotification>{{Window, platform::MciNotifySuccessful, device}}));
    // The music is over, but only the window's stop makes it so for the player, as long as the
    // tune's own length has not run out.
    headless::advanceClock(10000);
    EXPECT_TRUE(player.isPlaying());
    player.stop();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FALSE(player.tempFileExists());
    EXPECT_EQ(headless::tempFiles(), Log{});
    EXPECT_EQ(headless::takeMciNotifications(), std::vector<headless::MciNotification>{});
}

// A sequencer that never sends its end notice: a timer on the notify window, due a little after
// the length the file gives, ends the tune and releases everything it held.
TEST_F(MidiPlayerTest, ATimerEndsATuneWhoseNoticeIsOverdue) {
    headless::setSequenceDuration(0xFFFFFFFF);
    playMidi(test::midiLasting(1500));
    EXPECT_EQ(player.midiLength(), std::optional<std::uint32_t>(1500));
    EXPECT_EQ(headless::timers(), (std::vector<headless::TimerRecord>{
                                      {Window, MidiEndTimerId, 1500 + MidiEndGraceMs}}));
    headless::clearSoundLog();
    player.onMidiEndTimer();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(headless::soundLog(), (Log{"sequencerClose", "delete qtx0001.tmp"}));
    EXPECT_FALSE(player.tempFileExists());
    EXPECT_EQ(player.midiLength(), std::nullopt);
    EXPECT_EQ(headless::timers(), std::vector<headless::TimerRecord>{});
    // The notice the close brings is an aborted one, which the window ignores.
    EXPECT_EQ(headless::takeMciNotifications().at(0).status, platform::MciNotifyAborted);
}

TEST_F(MidiPlayerTest, TheEndTimerGoesWithTheTune) {
    struct Case {
        const char* what;
        Bytes tune;
        void (*then)(SoundPlayer&);
    };
    const std::vector<Case> cases = {
        {"stopped", test::midiLasting(800), [](SoundPlayer& p) { p.stop(); }},
        {"followed by a WAV", test::midiLasting(800),
         [](SoundPlayer& p) { p.play(Window, "missing", 0, 0, SoundKind::Wave); }},
        // A track whose events cannot be read: the sequencer may still play it, and only its
        // notice ends it.
        {"of unknown length", test::midiFile(0, 96, {{0x00, 60, 100}}), [](SoundPlayer&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        playMidi(c.tune);
        c.then(player);
        EXPECT_EQ(headless::timers(), std::vector<headless::TimerRecord>{});
        // A late timer message finds nothing to end.
        headless::clearSoundLog();
        player.onMidiEndTimer();
        EXPECT_EQ(headless::soundLog(), Log{});
        player.stop();
    }
}

TEST_F(MidiPlayerTest, PlayDuringMidiClosesAndDeletesBeforeTheNextFileIsMade) {
    playMidi();
    const platform::SequencerDevice first = player.midiDevice();
    headless::clearSoundLog();
    playMidi();
    EXPECT_EQ(headless::soundLog(),
              (Log{"sequencerClose", "delete qtx0001.tmp", "tempCreate qtx0002.tmp", "allocate 34",
                   "release 34", "sequencerOpen qtx0002.tmp", "sequencerPlay 4660"}));
    EXPECT_EQ(headless::tempFiles(), Log{"qtx0002.tmp"});
    EXPECT_EQ(headless::takeMciNotifications(), (std::vector<headless::MciNotification>{
                                                    {Window, platform::MciNotifyAborted, first}}));
    EXPECT_TRUE(player.isPlaying());
}

TEST_F(MidiPlayerTest, WavAndMidiNeverPlayTogether) {
    playMidi();
    Wav wav;
    wav.dataBytes = 100;
    headless::clearSoundLog();
    playWav(wav);
    EXPECT_EQ(logOf({"sequencerClose", "delete", "waveOpen"}),
              (Log{"sequencerClose", "delete qtx0001.tmp", "waveOpen"}));
    EXPECT_FALSE(player.midiPlaying());
    EXPECT_TRUE(player.isPlaying());
    headless::clearSoundLog();
    playMidi();
    EXPECT_EQ(logOf({"waveClose", "tempCreate"}), (Log{"waveClose", "tempCreate qtx0002.tmp"}));
    EXPECT_FALSE(player.waveRunning());
    EXPECT_TRUE(player.midiPlaying());
}

TEST_F(MidiPlayerTest, FailuresPlayNothingAndLeaveAtMostTheFileForTheNextStop) {
    struct Case {
        const char* what;
        std::optional<SoundOp> fault;
        bool badPath = false;
        Bytes content = test::tinyMidi();
        bool fileLeft = true;
        const char* lastStep;
    };
    const std::vector<Case> cases = {
        {"no temporary folder", SoundOp::TempFolder, false, test::tinyMidi(), false, nullptr},
        {"temporary file cannot be made", SoundOp::TempCreate, false, test::tinyMidi(), false,
         "tempCreate failed"},
        {"program file does not open", std::nullopt, true, test::tinyMidi(), true,
         "tempCreate qtx0001.tmp"},
        {"block cannot be had", SoundOp::BlockAllocate, false, test::tinyMidi(), true,
         "allocate 34 failed"},
        {"sequencer does not open", SoundOp::SequencerOpen, false, test::tinyMidi(), true,
         "sequencerOpen qtx0001.tmp failed"},
        {"not a MIDI file", std::nullopt, false, Bytes(20, 0x42), true,
         "sequencerOpen qtx0001.tmp failed"},
        {"sequencer does not play", SoundOp::SequencerPlay, false, test::tinyMidi(), true,
         "sequencerClose"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        headless::reset();
        headless::setTempFolder(tempDir.path().string());
        if (c.fault)
            headless::failSound(*c.fault);
        player.play(Window, c.badPath ? dir.file("missing.scr") : path, placeSound(c.content),
                    static_cast<std::uint32_t>(c.content.size()), SoundKind::Midi);
        EXPECT_FALSE(player.isPlaying());
        EXPECT_EQ(headless::soundResources(), SoundResources{});
        const Log log = headless::soundLog();
        EXPECT_EQ(log.empty() ? std::string() : log.back(), c.lastStep ? c.lastStep : "");
        EXPECT_EQ(headless::tempFiles().size(), c.fileLeft ? 1u : 0u);
        EXPECT_EQ(player.tempFileExists(), c.fileLeft);
        player.stop();
        EXPECT_EQ(headless::tempFiles(), Log{});
    }
}

TEST_F(MidiPlayerTest, AFailedDeletionIsTriedAgainByTheNextStop) {
    playMidi();
    headless::failSound(SoundOp::FileDelete, 0, 1);
    player.stop();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_TRUE(player.tempFileExists());
    EXPECT_EQ(headless::tempFiles(), Log{"qtx0001.tmp"});
    headless::clearSoundLog();
    // Nothing plays, yet the leftover goes.
    player.stop();
    EXPECT_EQ(headless::soundLog(), Log{"delete qtx0001.tmp"});
    EXPECT_FALSE(player.tempFileExists());
}

TEST_F(MidiPlayerTest, AFileLeftByAFailedDeletionIsNotForgottenByTheNextSound) {
    playMidi();
    headless::failSound(SoundOp::FileDelete, 0, 1);
    playMidi();
    EXPECT_EQ(headless::tempFiles(), (Log{"qtx0001.tmp", "qtx0002.tmp"}));
    player.stop();
    EXPECT_EQ(headless::tempFiles(), Log{});
}

TEST_F(MidiPlayerTest, TemporaryFilesAreNeverReused) {
    // A file that already has the next name is left alone; the player gets a fresh one.
    test::writeFile((tempDir.path() / "qtx0001.tmp").string(), {1, 2, 3});
    playMidi();
    EXPECT_EQ(std::filesystem::path(player.tempPath()).filename(), "qtx0002.tmp");
    player.stop();
    EXPECT_EQ(headless::tempFiles(), Log{"qtx0001.tmp"});
    EXPECT_EQ(test::readFile((tempDir.path() / "qtx0001.tmp").string()), (Bytes{1, 2, 3}));
    std::filesystem::remove(tempDir.path() / "qtx0001.tmp");
}

TEST_F(SoundPlayerTest, StopWithNothingPlayingChangesNothing) {
    player.stop();
    player.stop();
    EXPECT_EQ(headless::soundLog(), Log{});
    EXPECT_FALSE(player.isPlaying());
    expectNothingHeld();
}

TEST_F(MidiPlayerTest, ResetPutsThePlayerBackToItsStartState) {
    const Bytes midi = test::tinyMidi();
    player.play(Window, path, placeSound(midi), static_cast<std::uint32_t>(midi.size()),
                SoundKind::Midi);
    EXPECT_TRUE(player.isPlaying());
    player.reset();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FALSE(player.tempFileExists());
    EXPECT_EQ(player.notifyWindow(), 0u);
}

// --- Threads ---

// Plays, stops and asks at random moments while another thread drives the device in real time,
// so that buffers come back during refills, resets and closes. Run under ThreadSanitizer this is
// the check that the shared state is properly guarded; here it also checks the rules the log
// makes visible.
TEST_F(SoundPlayerTest, RefillsNeverOverlapAClose) {
    Wav shortWav;
    shortWav.bytesPerSecond = 400; // buffers of 800 bytes, so they come back often
    shortWav.dataBytes = 2000;
    Wav longWav = shortWav;
    longWav.dataBytes = 9000;
    const Bytes a = shortWav.bytes(), b = longWav.bytes();
    Bytes file(SoundAt, 0);
    file.insert(file.end(), a.begin(), a.end());
    const std::uint32_t secondAt = static_cast<std::uint32_t>(file.size());
    file.insert(file.end(), b.begin(), b.end());
    test::writeFile(path, file);

    std::atomic<bool> done = false;
    std::thread audio([&] {
        std::mt19937 grants(11);
        while (!done) {
            headless::playWave(1 + grants() % 700);
            std::this_thread::yield();
        }
    });
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        switch (random() % 4) {
        case 0:
            player.play(Window, path, SoundAt, 0, SoundKind::Wave);
            break;
        case 1:
            player.play(Window, path, secondAt, 0, SoundKind::Wave);
            break;
        case 2:
            player.stop();
            break;
        default:
            (void)player.isPlaying();
            break;
        }
        if (random() % 3 == 0)
            std::this_thread::yield();
    }
    player.stop();
    done = true;
    audio.join();

    // Between a reset and the close that follows it, nothing is written; nothing is ever written
    // while still queued; and every buffer that comes back is refilled before the other one.
    bool closing = false;
    for (const std::string& entry : headless::soundLog()) {
        ASSERT_EQ(entry.find("failed"), std::string::npos) << entry;
        if (entry == "reset")
            closing = true;
        else if (entry == "waveClose")
            closing = false;
        else if (entry.rfind("write", 0) == 0) {
            ASSERT_FALSE(closing) << "a refill overlapped a close";
        }
    }
    expectNothingHeld();
}

} // namespace
} // namespace showsaver

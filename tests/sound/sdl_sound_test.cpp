// The Linux player's sound services under the show's sound player, on SDL's disk audio driver
// (which writes what the device receives to a file, as fast as it is fed) and its dummy video
// driver: WAV samples reach the device unchanged, formats SDL cannot play give no sound, a MIDI
// tune is rendered by FluidSynth and its end reaches the window as the sequencer's notice does.
#include "platform/sdl/sdl_sound.h"
#include "platform/sdl/sdl_system.h"
#include "platform/sdl/sdl_window.h"
#include "platform/sdl/settings_files.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "slideshow/run_context.h"
#include "slideshow/show.h"
#include "sound/sound_player.h"
#include "support/byte_builders.h"
#include "support/fixtures.h"
#include "support/loudness.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

namespace showsaver {
namespace {

namespace msg = platform::message;

struct WaveFormat {
    const char* what;
    std::uint16_t tag;
    std::uint16_t channels;
    std::uint32_t rate;
    std::uint16_t bits;
    // What the player says when it cannot play it; empty when it plays.
    const char* failure = "";
    // For the extensible record (tag 0xFFFE): the sub-format's tag.
    std::uint16_t subFormat = 0;
};

// A WAV image whose data bytes are a pattern that no silence and no sample conversion keeps.
std::vector<std::uint8_t> waveFile(const WaveFormat& f, std::size_t frames,
                                   std::vector<std::uint8_t>& samples) {
    const std::uint16_t blockAlign = static_cast<std::uint16_t>(f.channels * f.bits / 8);
    samples.clear();
    for (std::size_t i = 0; i < frames * blockAlign; ++i)
        samples.push_back(static_cast<std::uint8_t>(i * 37 + 11));
    if (f.tag == 3 || f.subFormat == 3) // a float sample with a NaN or infinity might be changed
        for (std::size_t i = 3; i < samples.size(); i += 4)
            samples[i] = 0x3E;
    const bool extensible = f.tag == 0xFFFE;
    const std::uint32_t formatSize = extensible ? 40 : 16;
    std::vector<std::uint8_t> v = {'R', 'I', 'F', 'F'};
    test::put32(v, static_cast<std::uint32_t>(4 + 8 + formatSize + 8 + samples.size()));
    v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    test::put32(v, formatSize);
    test::put16(v, f.tag);
    test::put16(v, f.channels);
    test::put32(v, f.rate);
    test::put32(v, f.rate * blockAlign);
    test::put16(v, blockAlign);
    test::put16(v, f.bits);
    if (extensible) {
        test::put16(v, 22);
        test::put16(v, f.bits);                                           // valid bits
        test::put32(v, f.channels == 6 ? 0x3F : f.channels == 2 ? 3 : 4); // channel mask
        test::put16(v, f.subFormat); // then the rest of the PCM GUID
        v.insert(v.end(), {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38,
                           0x9B, 0x71});
    }
    v.insert(v.end(), {'d', 'a', 't', 'a'});
    test::put32(v, static_cast<std::uint32_t>(samples.size()));
    v.insert(v.end(), samples.begin(), samples.end());
    return v;
}

// A window procedure that keeps nothing: the tests read the queue themselves.
std::intptr_t quietProcedure(void*, platform::WindowHandle window, std::uint32_t message,
                             std::uintptr_t wParam, std::intptr_t lParam) {
    return platform::defaultWindowProcedure(window, message, wParam, lParam);
}

// Whether the device got every sample unchanged and in order, with nothing but silence before,
// after and between them. SDL feeds a paused device silence, so the samples come after some, and
// silence again until the device closed. The disk driver takes bytes as fast as it can, so it
// may run dry between two buffers (on a loaded machine, before the second is queued) and write
// silence there, as a real device would for an underrun; a byte lost, changed or moved still
// fails. Each sample byte is matched to its earliest place, which finds a match whenever there
// is one.
testing::AssertionResult samplesAmidSilence(const std::vector<std::uint8_t>& samples,
                                            const std::vector<std::uint8_t>& got,
                                            std::uint8_t silence) {
    std::size_t i = 0;
    for (std::size_t j = 0; j < got.size(); ++j) {
        if (i < samples.size() && got[j] == samples[i])
            ++i;
        else if (got[j] != silence)
            return testing::AssertionFailure()
                   << "byte " << j << " of " << got.size() << " is " << int(got[j])
                   << " where sample " << i << " of " << samples.size() << " or silence belongs";
    }
    if (i < samples.size())
        return testing::AssertionFailure()
               << "only " << i << " of " << samples.size() << " sample bytes arrived";
    return testing::AssertionSuccess();
}

class SdlSound : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIODELAY", "0", 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
    }
    void SetUp() override {
        setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
        if (const char* previous = std::getenv("TMPDIR"))
            savedTmpdir = previous;
        setenv("TMPDIR", dir.path().c_str(), 1);
        sdl::setSoundFont(sdl::DefaultSoundFont);
    }
    void TearDown() override {
        player.reset();
        sdl::shutDownSequencer();
        sdl::shutDownWindows();
        if (savedTmpdir.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", savedTmpdir.c_str(), 1);
    }

    // A window for the sequencer's notices, with a timer that ends any wait that would hang.
    platform::WindowHandle noticeWindow() {
        EXPECT_TRUE(sdl::startVideo());
        platform::registerSaverClass(&quietProcedure, nullptr);
        const platform::WindowHandle window =
            platform::createSaverWindow(platform::SaverWindowKind::FullScreen, {0, 0, 64, 48}, 0);
        EXPECT_NE(window, 0u);
        platform::setTimer(window, 1, 10000);
        return window;
    }

    std::vector<std::uint8_t> received() const { return test::readFile(output); }

    test::TempDir dir;
    SoundPlayer player; // fresh for every test
    std::string savedTmpdir;
    std::string output = dir.file("device.raw");
};

TEST_F(SdlSound, TheDeviceReceivesTheWaveFilesSamplesUnchanged) {
    const std::vector<WaveFormat> formats = {
        {"8-bit mono", 1, 1, 8000, 8},
        {"16-bit stereo", 1, 2, 22050, 16},
        {"32-bit PCM", 1, 2, 11025, 32},
        {"32-bit float", 3, 1, 16000, 32},
        {"six channels", 1, 6, 8000, 16},
        {"24-bit PCM", 1, 2, 8000, 24},
        {"extensible 16-bit", 0xFFFE, 2, 8000, 16, "", 1},
        {"extensible 24-bit", 0xFFFE, 2, 8000, 24, "", 1},
        {"extensible float", 0xFFFE, 1, 8000, 32, "", 3},
        {"ADPCM", 2, 1, 8000, 4, "ADPCM, a compressed format"},
        {"mu-law", 7, 1, 8000, 8, "mu-law, a compressed format"},
        {"extensible mu-law", 0xFFFE, 1, 8000, 8, "mu-law, a compressed format", 7},
        {"nine channels", 1, 9, 8000, 16, "9 channels (at most 8 play)"},
    };
    for (const WaveFormat& f : formats) {
        SCOPED_TRACE(f.what);
        const bool playable = f.failure[0] == 0;
        std::filesystem::remove(output);
        std::vector<std::uint8_t> samples;
        // Longer than one buffer of the player, so a refill happens on the way.
        const std::string path = dir.file("sound.wav");
        test::writeFile(path, waveFile(f, f.rate * 5 / 2, samples));

        player.play(0, path, 0, 0, SoundKind::Wave);
        EXPECT_EQ(player.isPlaying(), playable);
        EXPECT_EQ(player.failure(), f.failure);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (player.isPlaying() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_FALSE(player.isPlaying()) << "the sound never ended";
        player.stop();

        const std::vector<std::uint8_t> got = received();
        if (!playable) {
            EXPECT_TRUE(got.empty());
            continue;
        }
        if (f.bits == 24) { // played as 32-bit samples, each moved up a byte
            std::vector<std::uint8_t> wide;
            for (std::size_t i = 0; i + 3 <= samples.size(); i += 3)
                wide.insert(wide.end(), {0, samples[i], samples[i + 1], samples[i + 2]});
            samples = wide;
        }
        EXPECT_TRUE(samplesAmidSilence(samples, got, f.bits == 8 ? 0x80 : 0));
    }
}

// The format the device is opened with decides how the hardware reads the bytes, which the
// disk driver cannot tell: it records whatever it is given.
TEST(SdlWaveFormat, EachWaveFormatPlaysInTheSdlFormatOfTheSameSamples) {
    // tag, channels, bits, block align, then for WAVE_FORMAT_EXTENSIBLE the sub-format's tag.
    struct Case {
        const char* what;
        std::uint16_t tag, channels, bits, blockAlign, subFormat;
        SDL_AudioFormat expected;
    };
    const std::vector<Case> cases = {
        {"8-bit PCM", 1, 1, 8, 1, 0, AUDIO_U8},
        {"16-bit PCM", 1, 2, 16, 4, 0, AUDIO_S16LSB},
        {"32-bit PCM", 1, 2, 32, 8, 0, AUDIO_S32LSB},
        {"32-bit float", 3, 2, 32, 8, 0, AUDIO_F32LSB},
        {"extensible 16-bit", 0xFFFE, 2, 16, 4, 1, AUDIO_S16LSB},
        {"extensible float", 0xFFFE, 1, 32, 4, 3, AUDIO_F32LSB},
        {"extensible 24-bit", 0xFFFE, 2, 24, 6, 1, AUDIO_S32LSB},
        {"64-bit float", 3, 1, 64, 8, 0, 0},
        {"24-bit PCM", 1, 2, 24, 6, 0, AUDIO_S32LSB},
        {"mu-law", 7, 1, 8, 1, 0, 0},
        {"block align that lies", 1, 2, 16, 2, 0, 0},
        {"no channels", 1, 0, 16, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> format;
        test::put16(format, c.tag);
        test::put16(format, c.channels);
        test::put32(format, 8000);
        test::put32(format, 8000u * c.blockAlign);
        test::put16(format, c.blockAlign);
        test::put16(format, c.bits);
        test::put16(format, c.tag == 0xFFFE ? 22 : 0);
        if (c.tag == 0xFFFE) {
            test::put16(format, c.bits); // valid bits
            test::put32(format, 3);      // channel mask
            test::put16(format, c.subFormat);
            format.resize(format.size() + 14, 0x10); // the rest of the GUID
        }
        EXPECT_EQ(sdl::waveSampleFormat(format.data(), format.size()), c.expected);
        if (c.tag == 0xFFFE) { // an extensible record cut short names no sub-format
            EXPECT_EQ(sdl::waveSampleFormat(format.data(), 18), 0);
        }
    }
}

// The frames and sounds of a show run, and the player's own watcher after them.
std::vector<ShowEvent> runEvents;
void watchRun(const ShowEvent& e) {
    runEvents.push_back(e);
    sdl::reportUnplayedSound(e);
}

// A show whose pictures' sounds the player cannot play, from an older show or one packed by
// hand: each is named on stderr by its picture, once however often the show comes back to it,
// and the pictures go on; the sound that can play (six channels of 24 bits in the extensible
// record, as older tools stored them) plays and is not named.
TEST_F(SdlSound, ASoundThatCannotPlayIsNamedByItsPictureOnceAndTheShowGoesOn) {
    std::vector<std::uint8_t> samples;
    std::vector<std::uint8_t> noFormat = {'R', 'I', 'F', 'F', 20,  0,   0, 0, 'W', 'A',
                                          'V', 'E', 'd', 'a', 't', 'a', 8, 0, 0,   0};
    noFormat.resize(noFormat.size() + 8, 0x80);
    // Its data chunk claims ten megabytes: the file ends within the first buffer.
    std::vector<std::uint8_t> cutShort = waveFile({"", 1, 2, 48000, 16}, 4800, samples);
    writeLe32(cutShort.data() + 40, 10'000'000);
    const std::vector<std::vector<std::uint8_t>> sounds = {
        waveFile({"", 2, 1, 8000, 4}, 4000, samples), // ADPCM
        waveFile({"", 7, 1, 8000, 8}, 4000, samples), // mu-law
        noFormat,
        waveFile({"", 0xFFFE, 6, 8000, 24, "", 1}, 800, samples), // plays
        cutShort,
    };
    ShowContents show;
    std::strcpy(show.trailer.showName.data(), "Unplayable sounds");
    show.preset.mode = 2; // plain copies, no effect to wait for
    for (std::size_t i = 0; i < sounds.size(); ++i) {
        const std::string picture = dir.file("picture-" + std::to_string(i) + ".png");
        test::writeFile(picture, encodePng(test::rgbGradient(8, 6)));
        const std::string sound = dir.file("sound-" + std::to_string(i) + ".wav");
        test::writeFile(sound, sounds[i]);
        show.pictures.push_back({picture, PictureKind::Png, ShowSound{sound, false}});
    }
    const std::string showPath = dir.file("show.scr");
    test::writeShowFile(showPath, show);
    sdl::setModulePath(showPath);
    setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    sdl::overrideSetting("delay", 0); // each tick of the show timer brings the next picture
    sdl::forgetReportedSounds();
    runEvents.clear();

    const platform::WindowHandle window = noticeWindow();
    RunContext run;
    run.events = &watchRun;
    testing::internal::CaptureStderr();
    startSlideshow(run, window, Preview::No);
    const auto frames = [] {
        return std::count_if(runEvents.begin(), runEvents.end(),
                             [](const ShowEvent& e) { return e.kind == ShowEventKind::Frame; });
    };
    // Twice round the show.
    for (int tick = 0; tick < 100 && frames() < 2 * std::ptrdiff_t(sounds.size()); ++tick)
        onShowTimer(run, window, ShowTimerId);
    stopSlideshow(run, window);
    // The player's own lines; SDL's disk driver says what it writes to.
    std::string said;
    std::istringstream captured(testing::internal::GetCapturedStderr());
    for (std::string line; std::getline(captured, line);)
        if (!line.starts_with("CRITICAL: "))
            said += line + "\n";
    sdl::clearSettingOverrides();

    EXPECT_EQ(frames(), 2 * std::ptrdiff_t(sounds.size()));
    std::vector<std::int32_t> started, failed;
    for (const ShowEvent& e : runEvents)
        if (e.kind == ShowEventKind::Sound)
            (e.failed ? failed : started).push_back(e.index);
    EXPECT_EQ(started, (std::vector<std::int32_t>{3, 3}));
    EXPECT_EQ(failed, (std::vector<std::int32_t>{0, 1, 2, 4, 0, 1, 2, 4}));
    const std::string prefix = "showsaver: " + showPath + ": picture ";
    EXPECT_EQ(said, prefix + "0: sound not played: ADPCM, a compressed format\n" + prefix +
                        "1: sound not played: mu-law, a compressed format\n" + prefix +
                        "2: sound not played: a WAV file without its format\n" + prefix +
                        "4: sound not played: its data is cut short\n");
}

TEST_F(SdlSound, AResetReturnsEveryQueuedBufferBeforeItReturns) {
    static std::vector<platform::WaveHeader*> done;
    done.clear();
    std::vector<std::uint8_t> samples;
    const std::vector<std::uint8_t> file = waveFile({"", 1, 1, 8000, 16}, 8, samples);
    platform::WaveOutput device = 0;
    ASSERT_EQ(platform::openWaveOutput(device, file.data() + 20, 18,
                                       [](platform::WaveHeader& h) { done.push_back(&h); }),
              0u);
    std::vector<std::uint8_t> a(1 << 20), b(1 << 20);
    platform::WaveHeader first{a.data(), static_cast<std::uint32_t>(a.size())};
    platform::WaveHeader second{b.data(), static_cast<std::uint32_t>(b.size())};
    EXPECT_NE(platform::writeWaveBuffer(device, first), 0u) << "an unprepared buffer is refused";
    ASSERT_EQ(platform::prepareWaveBuffer(device, first), 0u);
    ASSERT_EQ(platform::prepareWaveBuffer(device, second), 0u);
    ASSERT_EQ(platform::pauseWaveOutput(device), 0u); // holds both in the queue
    EXPECT_EQ(platform::writeWaveBuffer(device, first), 0u);
    EXPECT_EQ(platform::writeWaveBuffer(device, second), 0u);
    EXPECT_TRUE(done.empty());

    EXPECT_EQ(platform::resetWaveOutput(device), 0u);
    EXPECT_EQ(done, (std::vector<platform::WaveHeader*>{&first, &second}));
    (void)platform::unprepareWaveBuffer(device, first);
    (void)platform::unprepareWaveBuffer(device, second);
    EXPECT_EQ(platform::closeWaveOutput(device), 0u);
    EXPECT_EQ(done.size(), 2u);
}

TEST_F(SdlSound, AMidiTuneSoundsAndItsEndReachesTheWindow) {
    const platform::WindowHandle window = noticeWindow();
    const std::string path = dir.file("tune.mid");
    test::writeFile(path, test::tinyMidi());

    player.play(window, path, 0, static_cast<std::uint32_t>(test::tinyMidi().size()),
                SoundKind::Midi);
    ASSERT_TRUE(player.isPlaying());
    ASSERT_TRUE(player.tempFileExists());
    const std::string temporary = player.tempPath();
    EXPECT_EQ(temporary.rfind(dir.path().string(), 0), 0u) << temporary;

    platform::WindowMessage message;
    do
        ASSERT_TRUE(platform::getMessage(message));
    while (message.message != msg::MciNotify && message.message != msg::Timer);
    ASSERT_EQ(message.message, msg::MciNotify) << "no end notice within ten seconds";
    EXPECT_EQ(message.window, window);
    EXPECT_EQ(message.wParam, platform::MciNotifySuccessful);
    EXPECT_EQ(static_cast<platform::SequencerDevice>(message.lParam), player.midiDevice());

    player.stop();
    EXPECT_FALSE(std::filesystem::exists(temporary));
    sdl::shutDownSequencer(); // closes the device, so its file is complete

    // Half a second of a piano note at 44.1 kHz in 16-bit stereo: clearly more than silence.
    const std::vector<std::uint8_t> got = received();
    ASSERT_GE(got.size(), 44100u * 4 / 2);
    std::int64_t loud = 0;
    int peak = 0;
    for (std::size_t i = 0; i + 1 < got.size(); i += 2) {
        const int sample = std::abs(int(static_cast<std::int16_t>(got[i] | got[i + 1] << 8)));
        loud += sample > 200;
        peak = std::max(peak, sample);
    }
    EXPECT_GT(loud, 1000) << got.size() << " bytes, peak " << peak;
}

// A tune sounds about as loud as a WAV of the same music: a few instruments at velocity 100 come
// out where mastered music lies (-20 to -14 dB RMS), and the loudest a tune can ask for (many
// voices at velocity 127) still stays clear of full scale.
TEST_F(SdlSound, ATuneIsAsLoudAsRecordedMusicAndTheLoudestDoesNotClip) {
    const platform::WindowHandle window = noticeWindow();
    std::vector<test::Loudness> measured;
    for (const bool dense : {false, true}) {
        SCOPED_TRACE(dense ? "dense" : "a few instruments");
        std::filesystem::remove(output);
        const std::vector<std::uint8_t> tune = test::midiEnsemble(dense);
        const std::string path = dir.file("tune.mid");
        test::writeFile(path, tune);
        player.play(window, path, 0, static_cast<std::uint32_t>(tune.size()), SoundKind::Midi);
        ASSERT_TRUE(player.isPlaying());
        platform::WindowMessage message;
        do
            ASSERT_TRUE(platform::getMessage(message));
        while (message.message != msg::MciNotify && message.message != msg::Timer);
        ASSERT_EQ(message.message, msg::MciNotify) << "no end notice within ten seconds";
        player.stop();
        sdl::shutDownSequencer(); // closes the device, so its file is complete
        const std::vector<std::uint8_t> raw = received();
        std::vector<std::int16_t> samples(raw.size() / 2);
        std::memcpy(samples.data(), raw.data(), samples.size() * 2); // the device's own order
        measured.push_back(test::loudnessOf(samples));
        std::printf("%s: %.1f dB RMS, peak %.1f dB, %zu samples at full scale\n",
                    dense ? "dense" : "a few instruments", measured.back().rms,
                    measured.back().peak, measured.back().atFullScale);
    }
    EXPECT_GE(measured[0].rms, -20.0);
    EXPECT_LE(measured[0].rms, -14.0);
    EXPECT_LT(measured[0].peak, 0.0);
    EXPECT_EQ(measured[1].atFullScale, 0u);
    EXPECT_GT(measured[1].rms, measured[0].rms) << "the loudest is louder still";
}

TEST_F(SdlSound, StoppingATuneThatPlaysPostsAnAbortedNotice) {
    const platform::WindowHandle window = noticeWindow();
    const std::string path = dir.file("tune.mid");
    test::writeFile(path, test::tinyMidi());
    platform::SequencerDevice first = 0, second = 0;
    ASSERT_EQ(platform::openSequencer(path, first), 0u);
    ASSERT_EQ(platform::openSequencer(path, second), 0u);
    EXPECT_NE(first, second);
    ASSERT_EQ(platform::playSequencer(first, window), 0u);
    EXPECT_EQ(platform::closeSequencer(first), 0u);
    EXPECT_EQ(platform::closeSequencer(second), 0u); // never played: no notice
    EXPECT_NE(platform::closeSequencer(first), 0u);

    platform::WindowMessage message;
    ASSERT_TRUE(platform::getMessage(message));
    EXPECT_EQ(message.message, msg::MciNotify);
    EXPECT_EQ(message.wParam, platform::MciNotifyAborted);
    EXPECT_EQ(static_cast<platform::SequencerDevice>(message.lParam), first);
    EXPECT_FALSE(platform::messageWaiting());
}

TEST_F(SdlSound, WithoutASoundFontOrAMidiFileNothingPlaysAndNothingIsLeft) {
    const platform::WindowHandle window = noticeWindow();
    const std::string tune = dir.file("tune.mid");
    test::writeFile(tune, test::tinyMidi());
    const std::string notMidi = dir.file("not.mid");
    test::writeFile(notMidi, test::tinyWav());
    struct Case {
        const char* what;
        std::string soundFont;
        std::string file;
        const char* failure; // what the player says
    };
    for (const Case& c :
         {Case{"no SoundFont", dir.file("none.sf2"), tune, "the MIDI synthesizer cannot start"},
          Case{"not a MIDI file", sdl::DefaultSoundFont, notMidi,
               "not a MIDI file the synthesizer reads"}}) {
        SCOPED_TRACE(c.what);
        sdl::setSoundFont(c.soundFont);
        player.play(window, c.file, 0, 34, SoundKind::Midi);
        EXPECT_FALSE(player.isPlaying());
        EXPECT_EQ(player.failure(), c.failure);
        player.stop(); // the file the sequencer refused goes
        EXPECT_FALSE(player.tempFileExists());
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"not.mid", "tune.mid"}));
}

} // namespace
} // namespace showsaver

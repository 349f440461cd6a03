// The Linux player's sound services under the show's sound player, on SDL's disk audio driver
// (which writes what the device receives to a file, as fast as it is fed) and its dummy video
// driver: WAV samples reach the device unchanged, formats SDL cannot play give no sound, a MIDI
// tune is rendered by FluidSynth and its end reaches the window as the sequencer's notice does.
#include "platform/sdl/sdl_sound.h"
#include "platform/sdl/sdl_window.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "sound/sound_player.h"
#include "support/byte_builders.h"
#include "support/fixtures.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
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
    bool playable;
};

// A WAV image whose data bytes are a pattern that no silence and no sample conversion keeps.
std::vector<std::uint8_t> waveFile(const WaveFormat& f, std::size_t frames,
                                   std::vector<std::uint8_t>& samples) {
    const std::uint16_t blockAlign = static_cast<std::uint16_t>(f.channels * f.bits / 8);
    samples.clear();
    for (std::size_t i = 0; i < frames * blockAlign; ++i)
        samples.push_back(static_cast<std::uint8_t>(i * 37 + 11));
    if (f.tag == 3) // a float sample with a NaN or infinity might be changed on the way
        for (std::size_t i = 3; i < samples.size(); i += 4)
            samples[i] = 0x3E;
    std::vector<std::uint8_t> v = {'R', 'I', 'F', 'F'};
    test::put32(v, static_cast<std::uint32_t>(4 + 8 + 16 + 8 + samples.size()));
    v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    test::put32(v, 16);
    test::put16(v, f.tag);
    test::put16(v, f.channels);
    test::put32(v, f.rate);
    test::put32(v, f.rate * blockAlign);
    test::put16(v, blockAlign);
    test::put16(v, f.bits);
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
        {"8-bit mono", 1, 1, 8000, 8, true},    {"16-bit stereo", 1, 2, 22050, 16, true},
        {"32-bit PCM", 1, 2, 11025, 32, true},  {"32-bit float", 3, 1, 16000, 32, true},
        {"six channels", 1, 6, 8000, 16, true}, {"24-bit PCM", 1, 2, 8000, 24, true},
        {"ADPCM", 2, 1, 8000, 4, false},        {"nine channels", 1, 9, 8000, 16, false},
    };
    for (const WaveFormat& f : formats) {
        SCOPED_TRACE(f.what);
        std::filesystem::remove(output);
        std::vector<std::uint8_t> samples;
        // Longer than one buffer of the player, so a refill happens on the way.
        const std::string path = dir.file("sound.wav");
        test::writeFile(path, waveFile(f, f.rate * 5 / 2, samples));

        player.play(0, path, 0, 0, SoundKind::Wave);
        EXPECT_EQ(player.isPlaying(), f.playable);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (player.isPlaying() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_FALSE(player.isPlaying()) << "the sound never ended";
        player.stop();

        const std::vector<std::uint8_t> got = received();
        if (!f.playable) {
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

TEST_F(SdlSound, AResetReturnsEveryQueuedBufferBeforeItReturns) {
    static std::vector<platform::WaveHeader*> done;
    done.clear();
    std::vector<std::uint8_t> samples;
    const std::vector<std::uint8_t> file = waveFile({"", 1, 1, 8000, 16, true}, 8, samples);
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
    };
    for (const Case& c : {Case{"no SoundFont", dir.file("none.sf2"), tune},
                          Case{"not a MIDI file", sdl::DefaultSoundFont, notMidi}}) {
        SCOPED_TRACE(c.what);
        sdl::setSoundFont(c.soundFont);
        player.play(window, c.file, 0, 34, SoundKind::Midi);
        EXPECT_FALSE(player.isPlaying());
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

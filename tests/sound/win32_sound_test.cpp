// The Win32 sound adapter under Windows (or Wine): temporary files and a real wave-output device.
#include "archive/show_archive.h"
#include "platform/sound.h"
#include "sound/sound_player.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>

namespace showsaver {
namespace {

TEST(Win32Sound, TemporaryFilesAreUniqueAndDeleted) {
    const std::string folder = platform::tempFolder();
    ASSERT_FALSE(folder.empty());
    const std::string first = platform::createTempFile(folder, "qtx");
    const std::string second = platform::createTempFile(folder, "qtx");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_TRUE(std::filesystem::exists(first));
    EXPECT_TRUE(platform::deleteFile(first));
    EXPECT_TRUE(platform::deleteFile(second));
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_FALSE(std::filesystem::exists(second));
}

// A WAV of five seconds (three buffers, so one comes back to be refilled) streams through the
// system's wave output and ends by itself. Under Wine the device is ALSA's null device
// (scripts/wine-session.sh), which may take the samples faster than they would play.
TEST(Win32Sound, WaveSoundPlaysToItsEnd) {
    test::TempDir dir;
    const std::string path = dir.file("sound.bin");
    std::vector<std::uint8_t> file(100, 0);
    const std::vector<std::uint8_t> wav = test::tinyWav(40000); // 8000 bytes a second
    file.insert(file.end(), wav.begin(), wav.end());
    test::writeFile(path, file);

    SoundPlayer& player = soundPlayer();
    player.reset();
    player.play(0, path, 100, static_cast<std::uint32_t>(wav.size()), SoundKind::Wave);
    ASSERT_TRUE(player.isPlaying()) << "the wave output did not open";
    const auto start = std::chrono::steady_clock::now();
    while (player.isPlaying() &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(player.isPlaying());
    player.reset();
}

// A MIDI tune through the system's sequencer ends by itself a little after its length even when
// no end notice reaches a window (none is given here; under Wine without a synthesizer none would
// come anyway).
TEST(Win32Sound, MidiTuneEndsAfterItsLengthWithoutANotice) {
    test::TempDir dir;
    const std::string path = dir.file("tune.bin");
    std::vector<std::uint8_t> file(100, 0);
    const std::vector<std::uint8_t> midi = test::midiLasting(1000);
    file.insert(file.end(), midi.begin(), midi.end());
    test::writeFile(path, file);

    SoundPlayer& player = soundPlayer();
    player.reset();
    const auto start = std::chrono::steady_clock::now();
    player.play(0, path, 100, static_cast<std::uint32_t>(midi.size()), SoundKind::Midi);
    ASSERT_TRUE(player.isPlaying()) << "the sequencer did not take the tune";
    EXPECT_EQ(player.midiLength(), std::optional<std::uint32_t>(1000));
    const auto limit = std::chrono::milliseconds(1000 + MidiEndGraceMs + 3000);
    while (player.isPlaying() && std::chrono::steady_clock::now() - start < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
    EXPECT_FALSE(player.isPlaying()) << "still playing after " << took << " ms";
    EXPECT_GE(took, 1000 + static_cast<long long>(MidiEndGraceMs));
    EXPECT_FALSE(player.tempFileExists());
    std::printf("the tune of 1000 ms counted as ended after %lld ms\n", took);
    player.reset();
}

} // namespace
} // namespace showsaver

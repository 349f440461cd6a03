// The Win32 sound adapter under Windows (or Wine): temporary files and a real wave-output device.
#include "archive/show_archive.h"
#include "platform/sound.h"
#include "sound/sound_player.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <mmsystem.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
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

    SoundPlayer player;
    player.play(0, path, 100, static_cast<std::uint32_t>(wav.size()), SoundKind::Wave);
    ASSERT_TRUE(player.isPlaying()) << "the wave output did not open";
    const auto start = std::chrono::steady_clock::now();
    while (player.isPlaying() &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(player.isPlaying());
    player.reset();
}

// The sounds are read from the program file by its path, which names a folder in any script: a
// WAV streams and a MIDI tune is copied out (its length read from the copy) from a folder named
// in Chinese, whatever the system's code page.
TEST(Win32Sound, SoundsAreReadFromAFolderNamedInAnyScript) {
    test::TempDir dir;
    const std::filesystem::path folder = dir.path() / std::filesystem::path(u8"声音 文件");
    std::filesystem::create_directory(folder);
    const std::filesystem::path file = folder / std::filesystem::path(u8"节目.scr");
    const std::vector<std::uint8_t> wav = test::tinyWav(8000), midi = test::midiLasting(1000);
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
        out.write(reinterpret_cast<const char*>(midi.data()), std::streamsize(midi.size()));
    }
    const std::u8string name = file.u8string();
    const std::string path(name.begin(), name.end()); // UTF-8, as the platform holds paths

    SoundPlayer player;
    player.play(0, path, 0, static_cast<std::uint32_t>(wav.size()), SoundKind::Wave);
    EXPECT_TRUE(player.waveFileOpen()) << "the WAV was not opened by its wide path";
    player.play(0, path, static_cast<std::uint32_t>(wav.size()),
                static_cast<std::uint32_t>(midi.size()), SoundKind::Midi);
    EXPECT_EQ(test::readFile(player.tempPath()), midi) << "the tune was not copied out";
    EXPECT_EQ(player.midiLength(), std::optional<std::uint32_t>(1000));
    player.reset();
}

// A window that hands the player's end timer on, as the saver window does, and counts the
// sequencer's notices (none is expected under Wine without a synthesizer).
int endNotices = 0, abortNotices = 0;
SoundPlayer* tunePlayer = nullptr; // the player the test's window works for
LRESULT CALLBACK tuneWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && wParam == MidiEndTimerId)
        tunePlayer->onMidiEndTimer();
    if (message == MM_MCINOTIFY) {
        if (wParam == MCI_NOTIFY_ABORTED) {
            ++abortNotices;
        } else {
            ++endNotices;
            tunePlayer->stop();
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// A MIDI tune through the system's sequencer ends by itself, through the end notice or, when
// that never comes, through the player's timer a little after the tune's length.
TEST(Win32Sound, MidiTuneEndsEvenWithoutANotice) {
    test::TempDir dir;
    const std::string path = dir.file("tune.bin");
    std::vector<std::uint8_t> file(100, 0);
    const std::vector<std::uint8_t> midi = test::midiLasting(1000);
    file.insert(file.end(), midi.begin(), midi.end());
    test::writeFile(path, file);

    WNDCLASSA c{};
    c.lpfnWndProc = tuneWindowProc;
    c.hInstance = GetModuleHandleA(nullptr);
    c.lpszClassName = "TuneTest";
    RegisterClassA(&c);
    HWND window = CreateWindowExA(0, "TuneTest", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  c.hInstance, nullptr);
    ASSERT_NE(window, nullptr);

    SoundPlayer player;
    tunePlayer = &player;
    endNotices = abortNotices = 0;
    const auto start = std::chrono::steady_clock::now();
    player.play(reinterpret_cast<platform::WindowHandle>(window), path, 100,
                static_cast<std::uint32_t>(midi.size()), SoundKind::Midi);
    ASSERT_TRUE(player.isPlaying()) << "the sequencer did not take the tune";
    EXPECT_EQ(player.midiLength(), std::optional<std::uint32_t>(1000));
    const auto limit = std::chrono::milliseconds(1000 + MidiEndGraceMs + 3000);
    while (player.isPlaying() && std::chrono::steady_clock::now() - start < limit) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
        Sleep(10);
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
    EXPECT_FALSE(player.isPlaying()) << "still playing after " << took << " ms";
    EXPECT_GE(took, endNotices ? 1000 : 1000 + static_cast<long long>(MidiEndGraceMs));
    EXPECT_FALSE(player.tempFileExists());
    std::printf("the tune of 1000 ms ended after %lld ms; end notices %d, aborted notices %d\n",
                took, endNotices, abortNotices);
    player.reset();
    DestroyWindow(window);
    tunePlayer = nullptr;
}

} // namespace
} // namespace showsaver

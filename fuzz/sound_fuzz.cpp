// One sound as the player gets it from the archive, on the headless devices: a RIFF image plays
// as a WAV (streamed, refilled as buffers come back, for up to a minute of device time), anything
// else as MIDI (copied to a temporary file for the sequencer). After the stop nothing may be held:
// no device, no buffer, no block, no temporary file.
#include "fuzz_support.h"
#include "sandbox.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_sound.h"
#include "sound/sound_player.h"

#include <cstring>

namespace {

constexpr showsaver::platform::WindowHandle Window = 0x5A;

void settle(showsaver::SoundPlayer& player) {
    do {
        showsaver::headless::waitWaveIdle();
        player.waitUntilRefilled();
    } while (!showsaver::headless::waveIdle());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace showsaver;
    static fuzz::MemoryFile file("sound");
    // The sound devices are all the player uses: the rest of the simulated system (its screen
    // above all) stays as it is from input to input.
    headless::resetSound();
    headless::keepPlayedWaveBytes(false);
    // The MIDI copies go to memory-backed storage: on a disk each costs a flush and an unlink.
    static const fuzz::Sandbox temporary;
    headless::setTempFolder(temporary.path().string());
    SoundPlayer player;
    const std::string& path = file.write(data, size);
    const bool riff = size >= 4 && std::memcmp(data, "RIFF", 4) == 0;
    player.play(Window, path, 0, static_cast<std::uint32_t>(size),
                riff ? SoundKind::Wave : SoundKind::Midi);
    if (riff) {
        // Up to a minute of playing, a returned buffer at a time.
        for (std::uint32_t played = 0; played < 60000 && player.isPlaying();) {
            const std::optional<std::uint32_t> next = headless::msUntilWaveReturn();
            if (!next)
                break;
            const std::uint32_t step = std::max<std::uint32_t>(*next, 1);
            headless::playWave(step);
            settle(player);
            played += step;
        }
    } else {
        (void)player.isPlaying();
    }
    player.stop();
    fuzz::check(!player.isPlaying(), "still playing after the stop");
    fuzz::check(headless::soundResources() == headless::SoundResources{},
                "sound resources held after the stop");
    fuzz::check(headless::tempFiles().empty(), "a temporary file left after the stop");
    return 0;
}

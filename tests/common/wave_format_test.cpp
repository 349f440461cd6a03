// The formats a sound may have, and the headless devices refusing what the home platform's
// mapper and sequencer refuse.
#include "common/wave_format.h"

#include "platform/headless/headless.h"
#include "platform/headless/headless_sound.h"
#include "platform/sound.h"
#include "support/byte_builders.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace showsaver {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds the bytes of a wave format record from a valid default, 16-bit stereo PCM at 44100 Hz, so
// that a case states only what it changes. Sizes left unset are computed from the other fields and
// therefore agree with them.
struct Format {
    std::uint16_t tag = WaveFormatPcm;
    std::uint16_t channels = 2;
    std::uint32_t rate = 44100;
    std::optional<std::uint32_t> byteRate; // default: rate x block
    std::optional<std::uint16_t> block;    // default: channels x bits / 8
    std::uint16_t bits = 16;
    // Extensible records only.
    std::uint16_t extraSize = 22;
    std::uint16_t validBits = 16;
    std::uint8_t subFormatFirst = 1; // 1: PCM, 3: floating point
    std::size_t cutTo = 0;           // keep only this many bytes, when set

    Bytes bytes() const {
        // An overridden block also enters the default byte rate. With a block of 3 the rate
        // becomes 44100 × 3, so the only disagreement left is with 2 × 16 / 8 = 4.
        const std::uint16_t b = block.value_or(static_cast<std::uint16_t>(channels * bits / 8));
        Bytes v;
        test::put16(v, tag);
        test::put16(v, channels);
        test::put32(v, rate);
        test::put32(v, byteRate.value_or(rate * b));
        test::put16(v, b);
        test::put16(v, bits);
        if (tag == WaveFormatExtensible) {
            test::put16(v, extraSize);
            test::put16(v, validBits);
            test::put32(v, 3); // channel mask
            // Apart from its first byte this is the fixed tail shared by the wave sub-format
            // identifiers; the leading value is the plain format tag, 1 or 3.
            const std::uint8_t guid[16] = {subFormatFirst, 0, 0, 0,    0, 0,    0x10, 0,
                                           0x80,           0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
            v.insert(v.end(), guid, guid + 16);
        } else {
            // A plain record ends with an extra size of 0, which makes it 18 bytes long; the
            // extensible one has 40.
            test::put16(v, 0);
        }
        // The cut comes after the whole record is built, so the fields that remain keep their
        // valid values.
        if (cutTo != 0)
            v.resize(cutTo);
        return v;
    }
};

// `change` edits a fresh default Format, and `playable` is the answer expected from both the
// format check and the headless device.
struct FormatCase {
    const char* what;
    std::function<void(Format&)> change;
    bool playable;
};

// Refused cases mostly change one thing and let the derived sizes follow. Twelve bits, for
// example, give a block of 2 × 12 / 8 = 3 that agrees with itself, so the refusal must come from
// the bit depth. A cut at 15 bytes splits the bit count, which occupies bytes 14 and 15, and a cut
// at 30 leaves 6 of the sub-format's 16 bytes.
const std::vector<FormatCase> formatCases = {
    {"CD-quality PCM", [](Format&) {}, true},
    {"8-bit mono at 8 kHz",
     [](Format& f) {
         f.channels = 1;
         f.bits = 8;
         f.rate = 8000;
     },
     true},
    {"highest rate", [](Format& f) { f.rate = MaxWaveSampleRate; }, true},
    {"rate above any device", [](Format& f) { f.rate = MaxWaveSampleRate + 1; }, false},
    {"rate of nothing", [](Format& f) { f.rate = 0; }, false},
    {"no channels", [](Format& f) { f.channels = 0; }, false},
    {"six channels of 24 bits in a plain record",
     [](Format& f) {
         f.channels = 6;
         f.bits = 24;
     },
     true},
    {"nine channels", [](Format& f) { f.channels = 9; }, false},
    {"12 bits", [](Format& f) { f.bits = 12; }, false},
    {"32-bit floating point",
     [](Format& f) {
         f.tag = WaveFormatFloat;
         f.bits = 32;
     },
     true},
    {"16-bit floating point", [](Format& f) { f.tag = WaveFormatFloat; }, false},
    {"byte rate that disagrees", [](Format& f) { f.byteRate = 0x3FFFFFFF; }, false},
    {"block that disagrees", [](Format& f) { f.block = 3; }, false},
    {"compressed (ADPCM)", [](Format& f) { f.tag = 2; }, false},
    {"record cut before the bit count", [](Format& f) { f.cutTo = 15; }, false},
    {"extensible PCM, six channels of 24 bits",
     [](Format& f) {
         f.tag = WaveFormatExtensible;
         f.channels = 6;
         f.bits = 24;
         f.validBits = 24;
     },
     true},
    {"extensible floating point",
     [](Format& f) {
         f.tag = WaveFormatExtensible;
         f.subFormatFirst = 3;
         f.bits = 32;
         f.validBits = 32;
     },
     true},
    {"extensible with an unknown sub-format",
     [](Format& f) {
         f.tag = WaveFormatExtensible;
         f.subFormatFirst = 2;
     },
     false},
    {"extensible with more valid bits than stored",
     [](Format& f) {
         f.tag = WaveFormatExtensible;
         f.validBits = 20;
     },
     false},
    {"extensible record without its sub-format",
     [](Format& f) {
         f.tag = WaveFormatExtensible;
         f.cutTo = 30;
     },
     false},
    {"extensible with too small an extra size",
     [](Format& f) {
         f.tag = WaveFormatExtensible;
         f.extraSize = 10;
     },
     false},
    {"nine extensible channels",
     [](Format& f) {
         f.tag = WaveFormatExtensible;
         f.channels = 9;
     },
     false},
};

// Opening a device takes a callback for finished buffers. This test queues none, so there is
// nothing to do in it.
void noteDone(platform::WaveHeader&) {}

TEST(WaveFormat, OnlyPcmWhoseSizesAgreePlaysOnThePlayerAndTheHeadlessDevice) {
    for (const FormatCase& c : formatCases) {
        SCOPED_TRACE(c.what);
        Format f;
        c.change(f);
        const Bytes bytes = f.bytes();
        EXPECT_EQ(playableWaveFormat(bytes.data(), bytes.size()), c.playable);

        // The device starts from a clean state in each round, so an earlier case cannot influence
        // whether this one opens.
        headless::reset();
        platform::WaveOutput device = 0;
        const std::uint32_t result =
            platform::openWaveOutput(device, bytes.data(), bytes.size(), &noteDone);
        EXPECT_EQ(result == 0, c.playable) << "result " << result;
        if (result == 0)
            EXPECT_EQ(platform::closeWaveOutput(device), 0u);
        else
            EXPECT_EQ(result, 32u); // WAVERR_BADFORMAT, as the system answers
    }
}

TEST(HeadlessSequencer, OpensOnlyWhatTheSystemsSequencerPlays) {
    const Bytes good = test::tinyMidi(); // type 0, one track, 96 ticks a quarter
    // Overwrites bytes in a copy of the valid file and leaves its length alone. In a MIDI file the
    // header length is at 4, the type at 8, the track count at 10, the time base at 12 and the
    // first track chunk at 14, with numbers stored high byte first.
    const auto with = [&](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
        Bytes b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<long>(at));
        return b;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        bool opens;
    };
    const Case cases[] = {
        {"type 0 with its track", good, true},
        {"type 1 with one track", with(8, {0, 1}), true},
        {"longer header of a later version",
         [&] {
             // The header now claims 8 bytes instead of 6, so two more are inserted at 14 to push
             // the track chunk to where that length says it starts. The reader must follow the
             // stated length and not assume 14.
             Bytes b = with(4, {0, 0, 0, 8});
             b.insert(b.begin() + 14, {0, 0});
             return b;
         }(),
         true},
        {"type 2 (independent sequences)", with(8, {0, 2}), false},
        {"no tracks", with(10, {0, 0}), false},
        {"type 0 with two tracks", with(10, {0, 2}), false},
        {"time base of nothing", with(12, {0, 0}), false},
        {"header shorter than its fields", with(4, {0, 0, 0, 5}), false},
        {"no track chunk after the header", with(14, {'J', 'U', 'N', 'K'}), false},
        {"header cut short", Bytes(good.begin(), good.begin() + 12), false},
        {"not a MIDI file", test::tinyWav(), false},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        headless::reset();
        // The sequencer opens a file by path, unlike the wave device, which is handed its format
        // in memory, so the bytes are written out first. The same name is reused from case to
        // case.
        const std::string path = dir.file("song.mid");
        test::writeFile(path, c.bytes);
        platform::SequencerDevice device = 0;
        const std::uint32_t result = platform::openSequencer(path, device);
        EXPECT_EQ(result == 0, c.opens) << "result " << result;
        if (result == 0)
            EXPECT_EQ(platform::closeSequencer(device), 0u);
        else
            EXPECT_EQ(result, 296u); // MCIERR_INVALID_FILE
    }
}

} // namespace
} // namespace showsaver

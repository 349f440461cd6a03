/*
 * Checks midiLengthMs, which works out how many milliseconds a MIDI file plays, or answers no
 * value when the bytes do not tell. Small helpers build single events as bytes, cat joins them
 * into a track, and test::midiFile wraps tracks with a format and a division before the result
 * goes to midiLengthMs. The tests cover known lengths, data byte counts, files without an answer,
 * and a length too large for 32 bits.
 */
#include "sound/midi_length.h"

#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace showsaver {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::midiFile;

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Ticks since the previous event, not since the start of the track, as a MIDI variable-length
// number: seven bits a byte, the top bit set on all but the last. So 240 becomes 0x81 0x70.
Bytes delta(std::uint32_t ticks) {
    return test::midiNumber(ticks);
}

// A tempo meta event: microseconds per quarter note.
Bytes tempo(std::uint32_t ticks, std::uint32_t us) {
    // The meta event holds three bytes, highest first, so a tempo of 1000000 is written 0F 42 40;
    // the casts drop bits above the 24th.
    return cat(
        {delta(ticks),
         {0xFF, 0x51, 0x03, std::uint8_t(us >> 16), std::uint8_t(us >> 8), std::uint8_t(us)}});
}

Bytes noteOn(std::uint32_t ticks) {
    return cat({delta(ticks), {0x90, 60, 100}});
}

Bytes noteOff(std::uint32_t ticks) {
    return cat({delta(ticks), {0x80, 60, 0}});
}

Bytes endOfTrack(std::uint32_t ticks) {
    return cat({delta(ticks), {0xFF, 0x2F, 0x00}});
}

// An unknown chunk between the header and the first track.
Bytes withChunkBeforeTracks(Bytes file) {
    // The chunk claims two data bytes, and both look like note-on statuses, so a reader must skip
    // them by the length.
    const Bytes chunk = {'X', 'Y', 'Z', 'W', 0, 0, 0, 2, 0x90, 0x90};
    // 14 is the eight-byte chunk header of MThd plus its six data bytes, so the new chunk lands
    // just ahead of the first track.
    file.insert(file.begin() + 14, chunk.begin(), chunk.end());
    return file;
}

// The file without its last `bytes` bytes; chunk lengths stay as they were.
Bytes cut(Bytes file, std::size_t bytes) {
    // Needs bytes to be no larger than the file, or the unsigned subtraction wraps.
    file.resize(file.size() - bytes);
    return file;
}

TEST(MidiLength, IsTheTimeOfTheLastEventUnderTheTempoMap) {
    struct Case {
        const char* what;
        Bytes file;
        std::uint32_t ms;
    };
    // With no tempo event a quarter lasts 500 ms, so a division of 500 makes one tick one
    // millisecond. A division with its top bit set is SMPTE: negated frame rate, then ticks a
    // frame, so 0xE728 is 25 times 40, or 1000 ticks a second. In the running status case 0x81
    // 0x40 is 192 ticks; 192 + 64 + 96 = 352 ticks at 96 a quarter is 1833.3 ms, and the + 1
    // rounds up to 1834.
    const std::vector<Case> cases = {
        {"one quarter at the default tempo", test::tinyMidi(), 500},
        {"a tempo change halfway",
         midiFile(0, 480,
                  {cat({tempo(0, 1000000), noteOn(0), tempo(480, 250000), noteOff(480),
                        endOfTrack(0)})}),
         1000 + 250},
        {"the end-of-track event's own delta counts",
         midiFile(0, 480, {cat({noteOn(0), noteOff(480), endOfTrack(960)})}), 1500},
        {"format 1: the conductor track's tempo governs the other tracks",
         midiFile(1, 480,
                  {cat({tempo(0, 250000), endOfTrack(0)}),
                   cat({noteOn(0), noteOff(960), endOfTrack(0)})}),
         500},
        {"format 1: the longest track decides",
         midiFile(1, 480,
                  {cat({noteOn(0), noteOff(480), endOfTrack(0)}),
                   cat({noteOn(0), noteOff(1440), endOfTrack(0)})}),
         1500},
        {"format 2: tracks play one after the other, each with its tempo",
         midiFile(2, 480,
                  {cat({tempo(0, 1000000), noteOn(0), noteOff(480), endOfTrack(0)}),
                   cat({noteOn(0), noteOff(480), endOfTrack(0)})}),
         1000 + 500},
        {"running status, long deltas and a one-byte program change",
         midiFile(0, 96,
                  {cat({{0x00, 0xC0, 5},
                        noteOn(0),
                        {0x81, 0x40, 60, 0},
                        {0x40, 62, 100},
                        {0x60, 62, 0},
                        endOfTrack(0)})}),
         (192 + 64 + 96) * 500 / 96 + 1},
        {"system exclusive and other meta events have lengths to skip",
         midiFile(0, 500,
                  {cat({{0x00, 0xF0, 0x03, 0x7E, 0x09, 0xF7},
                        {0x00, 0xFF, 0x03, 0x02, 'h', 'i'},
                        noteOn(0),
                        noteOff(700),
                        endOfTrack(0)})}),
         700},
        {"no end-of-track event: the last event counts",
         midiFile(0, 500, {cat({noteOn(0), noteOff(250)})}), 250},
        {"SMPTE: 25 frames of 40 ticks, tempo ignored",
         midiFile(0, 0xE728, {cat({tempo(0, 100000), noteOn(0), noteOff(2500), endOfTrack(0)})}),
         2500},
        {"SMPTE: 24 frames of 10 ticks",
         midiFile(0, 0xE80A, {cat({noteOn(0), noteOff(2400), endOfTrack(0)})}), 10000},
        {"SMPTE: 29.97 frames of 10 ticks",
         midiFile(0, 0xE30A, {cat({noteOn(0), noteOff(2997), endOfTrack(0)})}), 10000},
        {"SMPTE: 30 frames of 10 ticks",
         midiFile(0, 0xE20A, {cat({noteOn(0), noteOff(3000), endOfTrack(0)})}), 10000},
        {"SMPTE, format 2: tracks one after the other",
         midiFile(2, 0xE728,
                  {cat({noteOn(0), noteOff(1000), endOfTrack(0)}),
                   cat({noteOn(0), noteOff(1000), endOfTrack(0)})}),
         2000},
        {"rounded up to the next millisecond", midiFile(0, 3, {cat({noteOn(0), endOfTrack(1)})}),
         167},
        {"chunks of other kinds are skipped",
         withChunkBeforeTracks(midiFile(0, 500, {cat({noteOn(0), endOfTrack(300)})})), 300},
        {"a track cut off by the end of the file: its last complete event counts",
         cut(midiFile(0, 500, {cat({noteOn(0), noteOff(400), noteOn(0), noteOff(900)})}), 2), 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(midiLengthMs(c.file), std::optional<std::uint32_t>(c.ms));
    }
}

// Each kind of channel event with its own number of data bytes, given with its status and again
// under running status: one byte too many or too few would take the next delta for data (or the
// other way round) and put the last event elsewhere.
TEST(MidiLength, EveryChannelEventTakesItsOwnNumberOfDataBytes) {
    // The low four bits give each status a different channel, 3 to 9, so the kind has to be told
    // from the high four bits.
    const struct Kind {
        const char* what;
        std::uint8_t status;
        int dataBytes;
    } kinds[] = {
        {"note off", 0x83, 2},       {"note on", 0x94, 2},        {"key pressure", 0xA5, 2},
        {"control change", 0xB6, 2}, {"program change", 0xC7, 1}, {"channel pressure", 0xD8, 1},
        {"pitch bend", 0xE9, 2},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.what);
        const Bytes data = k.dataBytes == 1 ? Bytes{0x40} : Bytes{0x40, 0x40};
        // 240 ticks after the start, then the event again on its running status 240 ticks on,
        // then a note off 480 ticks after that: 960 ticks at 480 a quarter, one second.
        const Bytes track = cat({delta(240),
                                 {k.status},
                                 data,
                                 delta(240),
                                 data,
                                 delta(480),
                                 {0x80, 60, 0},
                                 endOfTrack(0)});
        EXPECT_EQ(midiLengthMs(midiFile(0, 480, {track})), std::optional<std::uint32_t>(1000));
    }
}

TEST(MidiLength, IsUnknownWhenTheFileCannotTellIt) {
    // The header cases share this well-formed track, so the changed field alone makes the length
    // unknown.
    const Bytes track = cat({noteOn(0), noteOff(100), endOfTrack(0)});
    Bytes noHeader = midiFile(0, 500, {track});
    noHeader[1] = 'X';
    Bytes shortHeader = midiFile(0, 500, {track});
    // Bytes 4 to 7 hold the header length, highest first: this turns 6 into 5, and the next change
    // turns 6 into 0x7F06, more than the file holds.
    shortHeader[7] = 5;
    Bytes headerPastEnd = midiFile(0, 500, {track});
    headerPastEnd[6] = 0x7F;
    // In the last two cases 0x10 is a delta and 60 comes where a status is due, with the earlier
    // 0x90 no longer in force. A delta cut off at the end of its track leaves the length unknown
    // even after a complete event, unlike the track cut off by the end of the file in the first
    // test.
    const struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"empty", {}},
        {"no MThd", noHeader},
        {"a header shorter than 6 bytes", shortHeader},
        {"a header longer than the file", headerPastEnd},
        {"header only", midiFile(0, 500, {})},
        {"division 0", midiFile(0, 0, {track})},
        {"SMPTE with no ticks a frame", midiFile(0, 0xE700, {track})},
        {"a data byte with no status to run on", midiFile(0, 500, {{0x00, 60, 100}})},
        {"a delta of five bytes", midiFile(0, 500, {{0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 1}})},
        {"a delta cut off", midiFile(0, 500, {{0x00, 0x90, 60, 1, 0x81}})},
        {"a meta event cut off in its type", midiFile(0, 500, {{0x00, 0xFF}})},
        {"a status byte that has no place in a file", midiFile(0, 500, {{0x00, 0xF8}})},
        {"a meta event ends running status",
         midiFile(0, 500, {{0x00, 0x90, 60, 100, 0x00, 0xFF, 0x01, 0x00, 0x10, 60, 0}})},
        {"system exclusive ends running status",
         midiFile(0, 500, {{0x00, 0x90, 60, 100, 0x00, 0xF0, 0x01, 0xF7, 0x10, 60, 0}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(midiLengthMs(c.file), std::nullopt);
    }
}

TEST(MidiLength, AHugeLengthAnswersTheLargestValue) {
    // 2^28 - 1 ticks of one tick a quarter at the slowest tempo, 16.7 s a quarter.
    const Bytes file = midiFile(0, 1, {cat({tempo(0, 0xFFFFFF), noteOn(0x0FFFFFFF)})});
    // The true length is about 4.5 * 10^12 ms, past the 4294967295 that 32 bits hold, so the
    // answer must stop at the top instead of wrapping.
    EXPECT_EQ(midiLengthMs(file), std::optional<std::uint32_t>(0xFFFFFFFF));
}

} // namespace
} // namespace showsaver

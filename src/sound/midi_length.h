// How long a Standard MIDI File plays, read from the file itself: its timing division, the tempo
// changes of its tempo map and the time of its last event.
//
// The sequencer's end notice is the usual way to learn that a tune is over, but some systems never
// send it (a sequencer without a synthesizer accepts the tune and then stops silently), so the
// player also needs to know when the notice is overdue.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace showsaver {

// Milliseconds from the start of the tune to its last event (an end-of-track event counts),
// rounded up. Format 0 and 1 files play their tracks together, with the tempo changes of any
// track applying to all; format 2 files play their tracks one after the other, each with its own
// tempo. Without a tempo change the tempo is 120 quarter notes a minute; SMPTE divisions ignore
// tempo changes. Lengths beyond 2^32 - 1 ms answer that value.
//
// No answer (std::nullopt) when the bytes are not a MIDI file whose length can be told: no
// "MThd" header of at least 6 bytes, a timing division of 0, no "MTrk" chunk, or a track whose
// events cannot be read (a data byte with no status to run on, a number of more than four bytes,
// an event cut off inside its status or length). A track chunk that claims more bytes than the
// file holds is read as far as the file goes; the last complete event counts.
std::optional<std::uint32_t> midiLengthMs(std::span<const std::uint8_t> file);

} // namespace showsaver

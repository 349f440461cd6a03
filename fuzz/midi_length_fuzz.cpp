// The length of a MIDI tune, read from any bytes: an answer or none, within the fuzzer's time and
// memory limits; bytes that do not start with the header's magic never have one.
#include "fuzz_support.h"
#include "sound/midi_length.h"

#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace showsaver;
    const std::optional<std::uint32_t> length = midiLengthMs({data, size});
    // Without the header's magic there is no tune.
    if (size < 4 || data[0] != 'M' || data[1] != 'T' || data[2] != 'h' || data[3] != 'd')
        fuzz::check(!length, "a length for bytes that are no MIDI file");
    return 0;
}

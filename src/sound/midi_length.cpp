#include "sound/midi_length.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace showsaver {
namespace {

constexpr std::uint32_t DefaultTempo = 500000; // microseconds per quarter note: 120 a minute

std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
           std::uint32_t(p[3]);
}

std::uint16_t be16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

struct TempoChange {
    std::uint64_t tick = 0;
    std::uint32_t tempo = DefaultTempo;
};

struct Track {
    std::uint64_t lastTick = 0; // tick of the last complete event
    std::vector<TempoChange> tempos;
};

// Reads a variable-length quantity of at most four bytes.
bool readNumber(std::span<const std::uint8_t> data, std::size_t& at, std::uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
        if (at >= data.size())
            return false;
        const std::uint8_t b = data[at++];
        value = value << 7 | (b & 0x7F);
        if ((b & 0x80) == 0)
            return true;
    }
    return false;
}

// The events of one track, up to its end-of-track event or the end of its data. An event whose
// data bytes are cut off by the end of the data does not count; one whose status or length is
// cut off, or that cannot be read at all, makes the track unreadable.
std::optional<Track> readTrack(std::span<const std::uint8_t> data) {
    Track track;
    std::uint64_t tick = 0;
    std::uint8_t runningStatus = 0;
    std::size_t at = 0;
    while (at < data.size()) {
        std::uint32_t delta = 0;
        if (!readNumber(data, at, delta))
            return std::nullopt;
        tick += delta;
        if (at >= data.size())
            return std::nullopt;
        std::uint8_t status = data[at];
        if (status & 0x80) {
            ++at;
        } else if (runningStatus != 0) {
            status = runningStatus;
        } else {
            return std::nullopt;
        }
        if (status == 0xFF) {
            if (at >= data.size())
                return std::nullopt;
            const std::uint8_t type = data[at++];
            std::uint32_t length = 0;
            if (!readNumber(data, at, length))
                return std::nullopt;
            if (length > data.size() - at)
                break;
            if (type == 0x51 && length == 3) {
                const std::uint32_t tempo =
                    std::uint32_t(data[at]) << 16 | std::uint32_t(data[at + 1]) << 8 | data[at + 2];
                if (tempo != 0)
                    track.tempos.push_back({tick, tempo});
            }
            at += length;
            track.lastTick = tick;
            if (type == 0x2F)
                break;
            // Meta events cancel running status, as system exclusive events do.
            runningStatus = 0;
        } else if (status == 0xF0 || status == 0xF7) {
            std::uint32_t length = 0;
            if (!readNumber(data, at, length))
                return std::nullopt;
            if (length > data.size() - at)
                break;
            at += length;
            track.lastTick = tick;
            runningStatus = 0;
        } else if (status >= 0xF0) {
            // Other system messages have no place in a file.
            return std::nullopt;
        } else {
            runningStatus = status;
            const std::size_t length = (status & 0xE0) == 0xC0 ? 1 : 2;
            if (length > data.size() - at)
                break;
            at += length;
            track.lastTick = tick;
        }
    }
    return track;
}

// Microseconds from tick 0 to `end` under the tempo changes (sorted by tick).
double microseconds(std::uint64_t end, const std::vector<TempoChange>& tempos,
                    std::uint16_t ticksPerQuarter) {
    double total = 0;
    std::uint64_t tick = 0;
    std::uint32_t tempo = DefaultTempo;
    for (const TempoChange& change : tempos) {
        if (change.tick >= end)
            break;
        total += double(change.tick - tick) * tempo / ticksPerQuarter;
        tick = change.tick;
        tempo = change.tempo;
    }
    return total + double(end - tick) * tempo / ticksPerQuarter;
}

} // namespace

std::optional<std::uint32_t> midiLengthMs(std::span<const std::uint8_t> file) {
    if (file.size() < 14 || std::memcmp(file.data(), "MThd", 4) != 0)
        return std::nullopt;
    const std::uint32_t headerLength = be32(file.data() + 4);
    if (headerLength < 6 || headerLength > file.size() - 8)
        return std::nullopt;
    const std::uint16_t format = be16(file.data() + 8);
    const std::uint16_t division = be16(file.data() + 12);
    if (division == 0)
        return std::nullopt;

    std::vector<Track> tracks;
    std::size_t at = 8 + std::size_t(headerLength);
    while (file.size() - at >= 8) {
        const std::uint8_t* chunk = file.data() + at;
        const std::size_t length = std::min<std::size_t>(be32(chunk + 4), file.size() - at - 8);
        if (std::memcmp(chunk, "MTrk", 4) == 0) {
            auto track = readTrack(file.subspan(at + 8, length));
            if (!track)
                return std::nullopt;
            tracks.push_back(std::move(*track));
        }
        at += 8 + length;
    }
    if (tracks.empty())
        return std::nullopt;

    double us = 0;
    if (division & 0x8000) {
        // SMPTE time: frames a second (29 stands for 29.97) and ticks a frame; no tempo.
        const int frames = -static_cast<std::int8_t>(division >> 8);
        const int ticksPerFrame = division & 0xFF;
        if (frames <= 0 || ticksPerFrame == 0)
            return std::nullopt;
        const double framesPerSecond = frames == 29 ? 29.97 : frames;
        const double usPerTick = 1e6 / (framesPerSecond * ticksPerFrame);
        if (format == 2) {
            for (const Track& t : tracks)
                us += double(t.lastTick) * usPerTick;
        } else {
            std::uint64_t last = 0;
            for (const Track& t : tracks)
                last = std::max(last, t.lastTick);
            us = double(last) * usPerTick;
        }
    } else if (format == 2) {
        for (Track& t : tracks) {
            std::stable_sort(t.tempos.begin(), t.tempos.end(),
                             [](const auto& a, const auto& b) { return a.tick < b.tick; });
            us += microseconds(t.lastTick, t.tempos, division);
        }
    } else {
        std::vector<TempoChange> tempos;
        std::uint64_t last = 0;
        for (const Track& t : tracks) {
            tempos.insert(tempos.end(), t.tempos.begin(), t.tempos.end());
            last = std::max(last, t.lastTick);
        }
        std::stable_sort(tempos.begin(), tempos.end(),
                         [](const auto& a, const auto& b) { return a.tick < b.tick; });
        us = microseconds(last, tempos, division);
    }
    // Rounded up, but not for the last bits of a product that is a whole number of milliseconds.
    const double ms = std::ceil(us / 1000 - 1e-6);
    if (!(ms < double(std::numeric_limits<std::uint32_t>::max())))
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(ms);
}

} // namespace showsaver

// The loudness of a stretch of 16-bit stereo sound, as the sound tests measure what a device or a
// track received.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace showsaver::test {

struct Loudness {
    double rms = -200;           // dB below full scale
    double peak = -200;          // dB below full scale
    std::size_t atFullScale = 0; // samples at the highest or lowest value: clipped
};

// Over the first second (at 44.1 kHz) from the first sample that is not silence.
inline Loudness loudnessOf(const std::vector<std::int16_t>& samples) {
    const auto first =
        std::find_if(samples.begin(), samples.end(), [](std::int16_t v) { return v != 0; });
    const std::size_t from = std::size_t(first - samples.begin()) & ~std::size_t(1);
    const std::size_t to = std::min(samples.size(), from + 2 * 44100);
    Loudness l;
    double sum = 0, peak = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double v = samples[i] / 32768.0;
        sum += v * v;
        peak = std::max(peak, std::abs(v));
        l.atFullScale += samples[i] == 32767 || samples[i] == -32768;
    }
    if (to > from && sum > 0) {
        l.rms = 10 * std::log10(sum / double(to - from));
        l.peak = 20 * std::log10(peak);
    }
    return l;
}

} // namespace showsaver::test

// How loud MIDI tunes come out of the synthesizer that the Linux player and showrender share
// (FluidSynth with the General MIDI SoundFont), so that the two agree and a tune sounds about as
// loud as a WAV of the same music would.
//
// A few instruments at velocity 100 (a piano chord, a bass note, a flute) come out near -16 dB
// RMS at MidiSynthGain, where mastered music lies (-20 to -14 dB RMS). Many voices at velocity
// 127 would then pass full scale by over ten decibels, and the synthesizer's own conversion to
// 16 bits would clip them, so its output goes through MidiLimiter on the way: quiet and moderate
// passages pass unchanged, loud ones are turned down just enough to stay below full scale.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace showsaver {

// FluidSynth's "synth.gain" (its own default is 0.2).
inline constexpr double MidiSynthGain = 1.5;

// A stereo peak limiter: the gain follows the louder channel's peak at once when it passes the
// ceiling (so no sample ever does) and recovers with a time constant of ReleaseSeconds.
class MidiLimiter {
  public:
    // The highest level let through, -1 dB below full scale.
    static constexpr float Ceiling = 0.891f;
    static constexpr double ReleaseSeconds = 0.2;

    explicit MidiLimiter(int sampleRate)
        : release_(float(std::exp(-1.0 / (ReleaseSeconds * std::max(sampleRate, 1))))) {}

    // `frames` frames of interleaved stereo samples in -1..1 (beyond, before limiting) to
    // interleaved 16-bit ones.
    void toInt16(const float* in, std::size_t frames, std::int16_t* out) {
        for (std::size_t f = 0; f < frames; ++f) {
            const float left = in[2 * f], right = in[2 * f + 1];
            // A sample that is not a number never enters the envelope; it becomes silence.
            envelope_ *= release_;
            for (const float v : {std::fabs(left), std::fabs(right)})
                if (v > envelope_ && std::isfinite(v))
                    envelope_ = v;
            const float gain = envelope_ > Ceiling ? Ceiling / envelope_ : 1.0f;
            out[2 * f] = toSample(left * gain);
            out[2 * f + 1] = toSample(right * gain);
        }
    }

  private:
    static std::int16_t toSample(float v) {
        if (!std::isfinite(v))
            return 0;
        return std::int16_t(std::lrint(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
    }

    float release_;
    float envelope_ = 0;
};

} // namespace showsaver

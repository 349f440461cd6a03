// How a sound of more than two channels becomes stereo where the system converts one itself
// (showpack's conversion of a sound, showrender's sound track), so that both mix it the same way.
#pragma once

namespace showsaver {

// One frame of `channels` samples (2 or more) mixed down to two: front left and right keep their
// side, the other channels (centre, surround, ...) reach both at -3 dB, and the sum is scaled back
// so that full scale on every channel stays in range. Two channels pass unchanged.
inline void mixToStereo(const float* frame, int channels, float& left, float& right) {
    constexpr float Shared = 0.70710678f;
    if (channels <= 2) {
        left = frame[0];
        right = frame[1];
        return;
    }
    const float scale = 1.0f / (1.0f + Shared * float(channels - 2));
    float rest = 0;
    for (int c = 2; c < channels; ++c)
        rest += frame[c];
    left = (frame[0] + Shared * rest) * scale;
    right = (frame[1] + Shared * rest) * scale;
}

} // namespace showsaver

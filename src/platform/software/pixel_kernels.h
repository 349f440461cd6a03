// The row conversions the software canvas draws 24-bit picture rows with: B, G, R bytes into a
// 32-bit surface's B, G, R, 0 and into a 16-bit surface's 5-6-5 or 5-5-5 words (the high bits of
// each channel kept). Each has a plain loop, which every build has, and on x86 forms in SSE2,
// SSSE3 and AVX2 vectors that give the same bytes (as WebAssembly, one in its 128-bit vectors);
// the one to use is chosen once, for the processor the program runs on.
#pragma once

#include <cstdint>
#include <vector>

namespace showsaver::software {

enum class PixelKernelForm { Plain, Sse2, Ssse3, Avx2, Simd128 };

// Each converts `width` pixels from `from` (3 bytes each) to `to`; the rows do not overlap.
using RowConversion = void (*)(std::uint8_t* to, const std::uint8_t* from, std::int32_t width);

// Palette indices through `table` into an 8-bit surface's indices, where the first `kept` entries
// of the table give each index back (table[i] == i for every i below `kept`, 0 to 256): a run of
// such indices is copied as it is, the rest looked up. A picture drawn in palette mode repeats
// the screen's palette, so its every index is kept.
using IndexedConversion = void (*)(std::uint8_t* to, const std::uint8_t* from, std::int32_t width,
                                   const std::uint8_t* table, std::uint32_t kept);

struct PixelKernels {
    RowConversion bgr24ToBgrx32;
    RowConversion bgr24To565;
    RowConversion bgr24To555;
    IndexedConversion indexedToIndexed;
};

// The forms this build has that the processor can run, plain first, the fastest last.
[[nodiscard]] std::vector<PixelKernelForm> pixelKernelForms();
[[nodiscard]] const PixelKernels& pixelKernelsOf(PixelKernelForm form);
// The form in use: the last of pixelKernelForms(), chosen at the first call.
[[nodiscard]] const PixelKernels& pixelKernels();

} // namespace showsaver::software

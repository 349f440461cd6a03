// The vector forms take whole groups of pixels and leave the rest of a row to the plain loop,
// and never read past a row's last pixel: a load of 16 bytes takes 4 pixels and is only made
// where at least 6 remain. Each SSSE3 and AVX2 function is compiled for that instruction set
// alone (a target attribute) and called only when the processor has it.
#include "platform/software/pixel_kernels.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#include <tmmintrin.h>
#define SHOWSAVER_SSE2 1
#define SHOWSAVER_SSSE3 __attribute__((target("ssse3")))
#define SHOWSAVER_AVX2 __attribute__((target("avx2")))
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define SHOWSAVER_SIMD128 1
#endif

namespace showsaver::software {
namespace {

std::uint32_t pixelAt(const std::uint8_t* from) {
    return std::uint32_t(from[0]) | std::uint32_t(from[1]) << 8 | std::uint32_t(from[2]) << 16;
}

template <bool green6> std::uint16_t pack16(std::uint32_t bgr) {
    return green6 ? std::uint16_t((bgr >> 8 & 0xF800) | (bgr >> 5 & 0x07E0) | (bgr >> 3 & 0x1F))
                  : std::uint16_t((bgr >> 9 & 0x7C00) | (bgr >> 6 & 0x03E0) | (bgr >> 3 & 0x1F));
}

namespace plain {

// Four at a time: two little-endian 8-byte reads, at the first and the third pixel, hold two
// pixels each in their low six bytes, which are spread into 32-bit pixels with the unused byte 0.
// The second read takes two bytes of the pixel after the four, so the fast loop stops while there
// is one; the rest go one by one.
void bgr24ToBgrx32(std::uint8_t* to, const std::uint8_t* from, std::int32_t width) {
    constexpr std::uint64_t Pixel = 0xFFFFFF;
    std::int32_t x = 0;
    for (; x + 5 <= width; x += 4, from += 12, to += 16) {
        std::uint64_t in[2];
        std::memcpy(&in[0], from, 8);
        std::memcpy(&in[1], from + 6, 8);
        const std::uint64_t out[2] = {(in[0] & Pixel) | (in[0] >> 24 & Pixel) << 32,
                                      (in[1] & Pixel) | (in[1] >> 24 & Pixel) << 32};
        std::memcpy(to, out, 16);
    }
    for (; x < width; ++x, from += 3, to += 4) {
        const std::uint32_t v = pixelAt(from);
        std::memcpy(to, &v, 4);
    }
}

// Four at a time, each read as the little-endian word that starts at it (the last one as the
// word that ends with it, so nothing past the four is read).
template <bool green6>
void bgr24To16(std::uint8_t* to, const std::uint8_t* from, std::int32_t width, std::int32_t x) {
    for (; x + 4 <= width; x += 4, from += 12, to += 8) {
        std::uint32_t in[4];
        std::memcpy(&in[0], from, 4);
        std::memcpy(&in[1], from + 3, 4);
        std::memcpy(&in[2], from + 6, 4);
        std::memcpy(&in[3], from + 8, 4);
        const std::uint16_t out[4] = {pack16<green6>(in[0]), pack16<green6>(in[1]),
                                      pack16<green6>(in[2]), pack16<green6>(in[3] >> 8)};
        std::memcpy(to, out, 8);
    }
    for (; x < width; ++x, from += 3, to += 2) {
        const std::uint16_t v = pack16<green6>(pixelAt(from));
        std::memcpy(to, &v, 2);
    }
}

template <bool green6>
void bgr24To16(std::uint8_t* to, const std::uint8_t* from, std::int32_t width) {
    bgr24To16<green6>(to, from, width, 0);
}

void indexedToIndexed(std::uint8_t* to, const std::uint8_t* from, std::int32_t width,
                      const std::uint8_t* table, std::uint32_t) {
    for (std::int32_t x = 0; x < width; ++x)
        to[x] = table[from[x]];
}

} // namespace plain

#ifdef SHOWSAVER_SSE2

// 32-bit lanes of 0x??RRGGBB (the top byte is ignored) into 16-bit words, in the low half of each
// lane; the same masks and shifts as pack16.
template <bool green6> __m128i pack16Lanes(__m128i p) {
    if (green6)
        return _mm_or_si128(
            _mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, 8), _mm_set1_epi32(0xF800)),
                         _mm_and_si128(_mm_srli_epi32(p, 5), _mm_set1_epi32(0x07E0))),
            _mm_and_si128(_mm_srli_epi32(p, 3), _mm_set1_epi32(0x1F)));
    return _mm_or_si128(
        _mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, 9), _mm_set1_epi32(0x7C00)),
                     _mm_and_si128(_mm_srli_epi32(p, 6), _mm_set1_epi32(0x03E0))),
        _mm_and_si128(_mm_srli_epi32(p, 3), _mm_set1_epi32(0x1F)));
}

// Eight 16-bit words from two vectors of four lanes each: SSE2 packs with signed saturation, so
// each word is first sign-extended from its own 16 bits, which it then keeps.
__m128i packWords(__m128i low, __m128i high) {
    return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(low, 16), 16),
                           _mm_srai_epi32(_mm_slli_epi32(high, 16), 16));
}

namespace sse2 {

// Sixteen at a time where all sixteen are kept (none above the last kept index), else one by one.
void indexedToIndexed(std::uint8_t* to, const std::uint8_t* from, std::int32_t width,
                      const std::uint8_t* table, std::uint32_t kept) {
    std::int32_t x = 0;
    if (kept > 0) {
        const __m128i last = _mm_set1_epi8(char(std::uint8_t(kept - 1)));
        for (; x + 16 <= width; x += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, last), last)) == 0xFFFF) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), v);
                continue;
            }
            for (std::int32_t i = x; i < x + 16; ++i)
                to[i] = table[from[i]];
        }
    }
    plain::indexedToIndexed(to + x, from + x, width - x, table, kept);
}

// Without a byte shuffle, the four pixels of a group come in as four words, as in the plain loop.
__m128i fourPixels(const std::uint8_t* from) {
    std::int32_t in[4];
    std::memcpy(&in[0], from, 4);
    std::memcpy(&in[1], from + 3, 4);
    std::memcpy(&in[2], from + 6, 4);
    std::memcpy(&in[3], from + 8, 4);
    in[3] = std::int32_t(std::uint32_t(in[3]) >> 8);
    return _mm_set_epi32(in[3], in[2], in[1], in[0]);
}

template <bool green6>
void bgr24To16(std::uint8_t* to, const std::uint8_t* from, std::int32_t width) {
    std::int32_t x = 0;
    for (; x + 8 <= width; x += 8, from += 24, to += 16) {
        const __m128i words = packWords(pack16Lanes<green6>(fourPixels(from)),
                                        pack16Lanes<green6>(fourPixels(from + 12)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), words);
    }
    plain::bgr24To16<green6>(to, from, width - x, 0);
}

} // namespace sse2

namespace ssse3 {

// Bytes 0 .. 11 of a 16-byte load as four lanes of B, G, R, 0.
SHOWSAVER_SSSE3 __m128i spreadPixels(__m128i bytes) {
    const __m128i order = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    return _mm_shuffle_epi8(bytes, order);
}

SHOWSAVER_SSSE3 __m128i load16(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

SHOWSAVER_SSSE3 void bgr24ToBgrx32(std::uint8_t* to, const std::uint8_t* from,
                                   std::int32_t width) {
    std::int32_t x = 0;
    for (; x + 10 <= width; x += 8, from += 24, to += 32) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), spreadPixels(load16(from)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), spreadPixels(load16(from + 12)));
    }
    plain::bgr24ToBgrx32(to, from, width - x);
}

template <bool green6>
SHOWSAVER_SSSE3 void bgr24To16(std::uint8_t* to, const std::uint8_t* from, std::int32_t width) {
    std::int32_t x = 0;
    for (; x + 10 <= width; x += 8, from += 24, to += 16) {
        const __m128i words = packWords(pack16Lanes<green6>(spreadPixels(load16(from))),
                                        pack16Lanes<green6>(spreadPixels(load16(from + 12))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), words);
    }
    plain::bgr24To16<green6>(to, from, width - x, 0);
}

} // namespace ssse3

namespace avx2 {

// Eight pixels: four from each 16-byte load, one load in each half of the vector.
SHOWSAVER_AVX2 __m256i eightPixels(const std::uint8_t* from) {
    const __m256i bytes =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(
                                    reinterpret_cast<const __m128i*>(from))),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 12)), 1);
    const __m256i order =
        _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3, 4,
                         5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    return _mm256_shuffle_epi8(bytes, order);
}

template <bool green6> SHOWSAVER_AVX2 __m256i pack16Lanes(__m256i p) {
    if (green6)
        return _mm256_or_si256(
            _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(p, 8), _mm256_set1_epi32(0xF800)),
                            _mm256_and_si256(_mm256_srli_epi32(p, 5), _mm256_set1_epi32(0x07E0))),
            _mm256_and_si256(_mm256_srli_epi32(p, 3), _mm256_set1_epi32(0x1F)));
    return _mm256_or_si256(
        _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(p, 9), _mm256_set1_epi32(0x7C00)),
                        _mm256_and_si256(_mm256_srli_epi32(p, 6), _mm256_set1_epi32(0x03E0))),
        _mm256_and_si256(_mm256_srli_epi32(p, 3), _mm256_set1_epi32(0x1F)));
}

SHOWSAVER_AVX2 void bgr24ToBgrx32(std::uint8_t* to, const std::uint8_t* from,
                                  std::int32_t width) {
    std::int32_t x = 0;
    for (; x + 10 <= width; x += 8, from += 24, to += 32)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), eightPixels(from));
    plain::bgr24ToBgrx32(to, from, width - x);
    // Left dirty, the upper halves would slow the SSE code that runs next.
    _mm256_zeroupper();
}

template <bool green6>
SHOWSAVER_AVX2 void bgr24To16(std::uint8_t* to, const std::uint8_t* from, std::int32_t width) {
    std::int32_t x = 0;
    for (; x + 18 <= width; x += 16, from += 48, to += 32) {
        // The pack takes each half on its own, so its quarters come out as 0, 2, 1, 3.
        const __m256i words = _mm256_packus_epi32(pack16Lanes<green6>(eightPixels(from)),
                                                  pack16Lanes<green6>(eightPixels(from + 24)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to),
                            _mm256_permute4x64_epi64(words, 0xD8));
    }
    plain::bgr24To16<green6>(to, from, width - x, 0);
    _mm256_zeroupper();
}

} // namespace avx2

#endif

#ifdef SHOWSAVER_SIMD128

namespace simd128 {

// Bytes 0 .. 11 of a 16-byte load as four lanes of B, G, R, 0 (a lane index of 16 or more gives
// a zero byte).
v128_t spreadPixels(const std::uint8_t* from) {
    const v128_t order =
        wasm_i8x16_make(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128);
    return wasm_i8x16_swizzle(wasm_v128_load(from), order);
}

void bgr24ToBgrx32(std::uint8_t* to, const std::uint8_t* from, std::int32_t width) {
    std::int32_t x = 0;
    for (; x + 10 <= width; x += 8, from += 24, to += 32) {
        wasm_v128_store(to, spreadPixels(from));
        wasm_v128_store(to + 16, spreadPixels(from + 12));
    }
    plain::bgr24ToBgrx32(to, from, width - x);
}

void indexedToIndexed(std::uint8_t* to, const std::uint8_t* from, std::int32_t width,
                      const std::uint8_t* table, std::uint32_t kept) {
    std::int32_t x = 0;
    if (kept > 0) {
        const v128_t last = wasm_u8x16_splat(std::uint8_t(kept - 1));
        for (; x + 16 <= width; x += 16) {
            const v128_t v = wasm_v128_load(from + x);
            if (wasm_i8x16_all_true(wasm_u8x16_le(v, last))) {
                wasm_v128_store(to + x, v);
                continue;
            }
            for (std::int32_t i = x; i < x + 16; ++i)
                to[i] = table[from[i]];
        }
    }
    plain::indexedToIndexed(to + x, from + x, width - x, table, kept);
}

// Eight pixels, their 24 bytes read by two loads (bytes 0 .. 15 and 8 .. 23), as 16-bit lanes:
// blue in the low byte and red in the high one, and green in the low byte of the other (its high
// byte any value: the shifts below leave it out).
struct Channels16 {
    v128_t blueRed, green;
};

Channels16 eightPixels(const std::uint8_t* from) {
    // Each byte from whichever load holds it; a lane index of 16 or more gives 0, so the two
    // halves of each channel vector are put together by OR.
    constexpr std::int8_t No = -128;
    const v128_t a = wasm_v128_load(from), b = wasm_v128_load(from + 8);
    const v128_t blueRed =
        wasm_v128_or(wasm_i8x16_swizzle(a, wasm_i8x16_make(0, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, No,
                                                           No, No, No, No)),
                     wasm_i8x16_swizzle(b, wasm_i8x16_make(No, No, No, No, No, No, No, No, No, No,
                                                           No, 9, 10, 12, 13, 15)));
    const v128_t green =
        wasm_v128_or(wasm_i8x16_swizzle(a, wasm_i8x16_make(1, No, 4, No, 7, No, 10, No, 13, No, No,
                                                           No, No, No, No, No)),
                     wasm_i8x16_swizzle(b, wasm_i8x16_make(No, No, No, No, No, No, No, No, No, No, 8,
                                                           No, 11, No, 14, No)));
    return {blueRed, green};
}

// The high bits of each channel, as pack16 keeps them.
template <bool green6> v128_t pack16(const Channels16& c) {
    const v128_t blue = wasm_v128_and(wasm_u16x8_shr(c.blueRed, 3), wasm_i16x8_splat(0x1F));
    if (green6)
        return wasm_v128_or(
            wasm_v128_or(wasm_v128_and(c.blueRed, wasm_i16x8_splat(std::int16_t(0xF800))),
                         wasm_v128_and(wasm_i16x8_shl(c.green, 3), wasm_i16x8_splat(0x07E0))),
            blue);
    return wasm_v128_or(
        wasm_v128_or(wasm_v128_and(wasm_u16x8_shr(c.blueRed, 1), wasm_i16x8_splat(0x7C00)),
                     wasm_v128_and(wasm_i16x8_shl(c.green, 2), wasm_i16x8_splat(0x03E0))),
        blue);
}

template <bool green6>
void bgr24To16(std::uint8_t* to, const std::uint8_t* from, std::int32_t width) {
    std::int32_t x = 0;
    for (; x + 8 <= width; x += 8, from += 24, to += 16)
        wasm_v128_store(to, pack16<green6>(eightPixels(from)));
    plain::bgr24To16<green6>(to, from, width - x, 0);
}

} // namespace simd128

#endif

constexpr PixelKernels PlainKernels = {plain::bgr24ToBgrx32, plain::bgr24To16<true>,
                                       plain::bgr24To16<false>, plain::indexedToIndexed};
#ifdef SHOWSAVER_SSE2
// SSE2 has no byte shuffle to spread pixels with, so its 32-bit form is the plain one, which
// already moves two pixels a word.
constexpr PixelKernels Sse2Kernels = {plain::bgr24ToBgrx32, sse2::bgr24To16<true>,
                                      sse2::bgr24To16<false>, sse2::indexedToIndexed};
constexpr PixelKernels Ssse3Kernels = {ssse3::bgr24ToBgrx32, ssse3::bgr24To16<true>,
                                       ssse3::bgr24To16<false>, sse2::indexedToIndexed};
constexpr PixelKernels Avx2Kernels = {avx2::bgr24ToBgrx32, avx2::bgr24To16<true>,
                                      avx2::bgr24To16<false>, sse2::indexedToIndexed};
#endif
#ifdef SHOWSAVER_SIMD128
constexpr PixelKernels Simd128Kernels = {simd128::bgr24ToBgrx32, simd128::bgr24To16<true>,
                                         simd128::bgr24To16<false>, simd128::indexedToIndexed};
#endif

} // namespace

std::vector<PixelKernelForm> pixelKernelForms() {
    std::vector<PixelKernelForm> forms = {PixelKernelForm::Plain};
#ifdef SHOWSAVER_SSE2
    forms.push_back(PixelKernelForm::Sse2);
    __builtin_cpu_init();
    if (__builtin_cpu_supports("ssse3"))
        forms.push_back(PixelKernelForm::Ssse3);
    if (__builtin_cpu_supports("avx2"))
        forms.push_back(PixelKernelForm::Avx2);
#endif
#ifdef SHOWSAVER_SIMD128
    forms.push_back(PixelKernelForm::Simd128);
#endif
    return forms;
}

const PixelKernels& pixelKernelsOf(PixelKernelForm form) {
    switch (form) {
#ifdef SHOWSAVER_SSE2
    case PixelKernelForm::Sse2:
        return Sse2Kernels;
    case PixelKernelForm::Ssse3:
        return Ssse3Kernels;
    case PixelKernelForm::Avx2:
        return Avx2Kernels;
#endif
#ifdef SHOWSAVER_SIMD128
    case PixelKernelForm::Simd128:
        return Simd128Kernels;
#endif
    default:
        return PlainKernels;
    }
}

const PixelKernels& pixelKernels() {
    static const PixelKernels& kernels = pixelKernelsOf(pixelKernelForms().back());
    return kernels;
}

} // namespace showsaver::software

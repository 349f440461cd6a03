// The row kernels of Half and Fit. Each has a plain loop, which every build has, and on x86 forms
// in SSE2, SSSE3 and AVX2 vectors that give the same bytes: the arithmetic is the same integer
// arithmetic, only done on 8, 16 or 32 lanes at once, and what a vector form cannot take in whole
// steps (the last pixels of a row, reads that would pass a row's end) is left to the plain loop.
// Every x86 build has SSE2; the SSSE3 and AVX2 forms are compiled for those instruction sets alone
// (a target attribute on each function) and used when the processor running the program has them.
#include "picture/row_kernels.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#include <tmmintrin.h>
#define SHOWSAVER_SSE2 1
#endif

namespace showsaver {

namespace {

constexpr std::uint64_t MaxBlock = std::uint64_t(std::numeric_limits<std::int32_t>::max());

#ifdef SHOWSAVER_SSE2
__m128i loadBytes16(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

__m128i loadBytes8(const std::uint8_t* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

__m128i loadBytes4(const std::uint8_t* p) {
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}

// Stores the low 12 bytes of v.
void storeBytes12(std::uint8_t* p, __m128i v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
    const std::int32_t high = _mm_cvtsi128_si32(_mm_srli_si128(v, 8));
    std::memcpy(p + 8, &high, 4);
}

// The 4 bytes at one of the offsets (`first` or `second`) of each of four taps, a tap a 32-bit
// lane.
inline __m128i loadTapPixels(const std::uint8_t* from, const Tap* c,
                             std::uint32_t Tap::*offset) {
    return _mm_unpacklo_epi64(
        _mm_unpacklo_epi32(loadBytes4(from + c[0].*offset), loadBytes4(from + c[1].*offset)),
        _mm_unpacklo_epi32(loadBytes4(from + c[2].*offset), loadBytes4(from + c[3].*offset)));
}

// (a × wa + b × wb) >> 8 in each 16-bit lane: two bytes weighed by weights that add up to at
// most 256, so that a × wa + b × wb <= 255 × 256 fits the lane.
inline __m128i weighLanes(__m128i a, __m128i wa, __m128i b, __m128i wb) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, wa), _mm_mullo_epi16(b, wb)), 8);
}

// A mask of bytes first .. first + 2.
__m128i threeBytesAt(int first) {
    alignas(16) std::uint8_t bytes[16] = {};
    for (int k = first; k < first + 3; ++k)
        bytes[k] = 0xff;
    return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
}
#endif

} // namespace

namespace plain {

void halveRows(const std::uint8_t* SHOWSAVER_RESTRICT a, const std::uint8_t* SHOWSAVER_RESTRICT b,
               std::uint8_t* SHOWSAVER_RESTRICT out, std::uint8_t* SHOWSAVER_RESTRICT scratch,
               std::size_t newWidth) {
    if (newWidth == 0)
        return;
    // Every byte k gets the average of its square with byte k + 3, the same channel of the next
    // pixel: one straight loop over the row. The bytes of the even pixels are the output; the odd
    // pixels' bytes are made and dropped.
    const std::size_t span = 6 * newWidth - 3;
    for (std::size_t k = 0; k < span; ++k)
        scratch[k] = static_cast<std::uint8_t>(
            static_cast<std::uint16_t>(a[k] + a[k + 3] + b[k] + b[k + 3]) >> 2);
    // Four bytes at a time; the fourth is overwritten by the next pixel.
    for (std::size_t x = 0; x + 1 < newWidth; ++x)
        std::memcpy(out + 3 * x, scratch + 6 * x, 4);
    std::memcpy(out + 3 * (newWidth - 1), scratch + 6 * (newWidth - 1), 3);
}

void interpolateRow(const std::uint8_t* SHOWSAVER_RESTRICT from,
                    std::uint8_t* SHOWSAVER_RESTRICT out, const Tap* columns, std::size_t count) {
    for (const Tap* c = columns; c != columns + count; ++c, out += 3) {
        const std::uint8_t* a = from + c->first;
        const std::uint8_t* b = from + c->second;
        const std::uint32_t w1 = c->firstWeight, w2 = c->secondWeight;
        out[0] = static_cast<std::uint8_t>((a[0] * w1 + b[0] * w2) >> 8);
        out[1] = static_cast<std::uint8_t>((a[1] * w1 + b[1] * w2) >> 8);
        out[2] = static_cast<std::uint8_t>((a[2] * w1 + b[2] * w2) >> 8);
    }
}

void blendRows(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* SHOWSAVER_RESTRICT out,
               std::size_t n, std::uint32_t w1, std::uint32_t w2) {
    const auto v1 = static_cast<std::uint16_t>(w1), v2 = static_cast<std::uint16_t>(w2);
    for (std::size_t k = 0; k < n; ++k)
        out[k] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(a[k] * v1 + b[k] * v2) >> 8);
}

} // namespace plain

#ifdef SHOWSAVER_SSE2

// The vector forms, whose names the dispatch below hands out.
namespace {
namespace sse2 {

void halveRows(const std::uint8_t* SHOWSAVER_RESTRICT a, const std::uint8_t* SHOWSAVER_RESTRICT b,
               std::uint8_t* SHOWSAVER_RESTRICT out, std::uint8_t* SHOWSAVER_RESTRICT scratch,
               std::size_t newWidth) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i keep0 = threeBytesAt(0), keep3 = threeBytesAt(3), keep6 = threeBytesAt(6),
                  keep9 = threeBytesAt(9);
    const std::size_t whole = newWidth / 4 * 4;
    // Row a is first asked for as a whole, one cache line after another, so that it comes in
    // while the loop below waits for row b: pictures come from far memory, and one stream
    // through it at a time is read about twice as fast as two side by side.
    for (std::size_t k = 0; k < 6 * whole; k += 64)
        _mm_prefetch(reinterpret_cast<const char*>(a + k), _MM_HINT_T0);
    // Four output pixels a step, from 24 bytes of each row: the sums of the two rows in 16-bit
    // lanes, each lane plus the lane 3 on (the same channel of the next pixel), >> 2, and then
    // the bytes of the even pixels gathered into 12.
    for (std::size_t x = 0; x < whole; x += 4) {
        const std::uint8_t* pa = a + 6 * x;
        const std::uint8_t* pb = b + 6 * x;
        const __m128i a0 = loadBytes16(pa), a1 = loadBytes8(pa + 16);
        const __m128i b0 = loadBytes16(pb), b1 = loadBytes8(pb + 16);
        const __m128i v0 = _mm_add_epi16(_mm_unpacklo_epi8(a0, zero), _mm_unpacklo_epi8(b0, zero));
        const __m128i v1 = _mm_add_epi16(_mm_unpackhi_epi8(a0, zero), _mm_unpackhi_epi8(b0, zero));
        const __m128i v2 = _mm_add_epi16(_mm_unpacklo_epi8(a1, zero), _mm_unpacklo_epi8(b1, zero));
        __m128i h0 = _mm_add_epi16(v0, _mm_or_si128(_mm_srli_si128(v0, 6), _mm_slli_si128(v1, 10)));
        __m128i h1 = _mm_add_epi16(v1, _mm_or_si128(_mm_srli_si128(v1, 6), _mm_slli_si128(v2, 10)));
        __m128i h2 = _mm_add_epi16(v2, _mm_srli_si128(v2, 6));
        h0 = _mm_srli_epi16(h0, 2);
        h1 = _mm_srli_epi16(h1, 2);
        h2 = _mm_srli_epi16(h2, 2);
        const __m128i low = _mm_packus_epi16(h0, h1);  // bytes 0 .. 15 of the step
        const __m128i high = _mm_packus_epi16(h2, h2); // bytes 16 .. 23
        // The even pixels' bytes: 0-2, 6-8, 12-14 and 18-20.
        const __m128i packed = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(low, keep0), _mm_and_si128(_mm_srli_si128(low, 3), keep3)),
            _mm_or_si128(_mm_and_si128(_mm_srli_si128(low, 6), keep6),
                         _mm_and_si128(_mm_slli_si128(high, 7), keep9)));
        storeBytes12(out + 3 * x, packed);
    }
    const std::size_t x = whole;
    plain::halveRows(a + 6 * x, b + 6 * x, out + 3 * x, scratch, newWidth - x);
}

void interpolateRow(const std::uint8_t* SHOWSAVER_RESTRICT from, std::size_t fromBytes,
                    std::uint8_t* SHOWSAVER_RESTRICT out, const Tap* columns,
                    const std::uint16_t* lanes, std::size_t count) {
    // Each pixel is read as 4 bytes; the columns whose fourth byte would pass the row's end (the
    // last ones, as the offsets only grow) go to the plain loop.
    std::size_t whole = count;
    while (whole > 0 &&
           std::max(columns[whole - 1].first, columns[whole - 1].second) + 4 > fromBytes)
        --whole;
    const __m128i zero = _mm_setzero_si128();
    const __m128i keep0 = threeBytesAt(0), keep3 = threeBytesAt(3), keep6 = threeBytesAt(6),
                  keep9 = threeBytesAt(9);
    std::size_t i = 0;
    for (; i + 4 <= whole; i += 4) {
        const Tap* c = columns + i;
        const __m128i a = loadTapPixels(from, c, &Tap::first);
        const __m128i b = loadTapPixels(from, c, &Tap::second);
        const __m128i* w = reinterpret_cast<const __m128i*>(lanes + 8 * i);
        const __m128i firstLow = _mm_loadu_si128(w), firstHigh = _mm_loadu_si128(w + 1);
        const __m128i secondLow = _mm_loadu_si128(w + 2), secondHigh = _mm_loadu_si128(w + 3);
        const __m128i low = weighLanes(_mm_unpacklo_epi8(a, zero), firstLow,
                                       _mm_unpacklo_epi8(b, zero), secondLow);
        const __m128i high = weighLanes(_mm_unpackhi_epi8(a, zero), firstHigh,
                                        _mm_unpackhi_epi8(b, zero), secondHigh);
        const __m128i pixels = _mm_packus_epi16(low, high); // four pixels of 4 bytes
        const __m128i packed =
            _mm_or_si128(_mm_or_si128(_mm_and_si128(pixels, keep0),
                                      _mm_and_si128(_mm_srli_si128(pixels, 1), keep3)),
                         _mm_or_si128(_mm_and_si128(_mm_srli_si128(pixels, 2), keep6),
                                      _mm_and_si128(_mm_srli_si128(pixels, 3), keep9)));
        storeBytes12(out + 3 * i, packed);
    }
    plain::interpolateRow(from, out + 3 * i, columns + i, count - i);
}

void blendRows(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* SHOWSAVER_RESTRICT out,
               std::size_t n, std::uint32_t w1, std::uint32_t w2) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i v1 = _mm_set1_epi16(static_cast<short>(w1));
    const __m128i v2 = _mm_set1_epi16(static_cast<short>(w2));
    std::size_t k = 0;
    for (; k + 16 <= n; k += 16) {
        const __m128i x = loadBytes16(a + k), y = loadBytes16(b + k);
        const __m128i low =
            weighLanes(_mm_unpacklo_epi8(x, zero), v1, _mm_unpacklo_epi8(y, zero), v2);
        const __m128i high =
            weighLanes(_mm_unpackhi_epi8(x, zero), v1, _mm_unpackhi_epi8(y, zero), v2);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(low, high));
    }
    plain::blendRows(a + k, b + k, out + k, n - k, w1, w2);
}

} // namespace sse2

// The SSSE3 forms: a byte shuffle puts each byte beside the byte it is summed or weighed with, so
// the 3-byte pixels need neither the shifts and masks of the SSE2 forms nor their wasted lanes.
namespace ssse3 {

#define SHOWSAVER_SSSE3 __attribute__((target("ssse3")))
// For the helpers of a step, which the compiler would not always inline into the loops.
#define SHOWSAVER_STEP inline __attribute__((always_inline))

// Shuffle masks: byte i of the result is byte mask[i] of the source, or zero where it is -1.
SHOWSAVER_STEP SHOWSAVER_SSSE3 __m128i shuffleMask(const std::int8_t (&bytes)[16]) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

// Output bytes 0 .. 11 of four halved pixels, from 24 bytes of each row: each output byte's two
// bytes of a row (k and k + 3, the same channel of two neighbours) side by side, summed in a
// 16-bit lane by a multiply-add with ones; the two rows' sums added, >> 2, and gathered.
SHOWSAVER_STEP SHOWSAVER_SSSE3 __m128i halveStep(const std::uint8_t* pa, const std::uint8_t* pb,
                                                 __m128i ones, __m128i pairsLow, __m128i pairsHigh,
                                                 __m128i gather) {
    // Output bytes 0 .. 5 come from bytes 0 .. 11, bytes 6 .. 11 from bytes 12 .. 23, read at 8.
    const __m128i low =
        _mm_add_epi16(_mm_maddubs_epi16(_mm_shuffle_epi8(loadBytes16(pa), pairsLow), ones),
                      _mm_maddubs_epi16(_mm_shuffle_epi8(loadBytes16(pb), pairsLow), ones));
    const __m128i high =
        _mm_add_epi16(_mm_maddubs_epi16(_mm_shuffle_epi8(loadBytes16(pa + 8), pairsHigh), ones),
                      _mm_maddubs_epi16(_mm_shuffle_epi8(loadBytes16(pb + 8), pairsHigh), ones));
    return _mm_shuffle_epi8(_mm_packus_epi16(_mm_srli_epi16(low, 2), _mm_srli_epi16(high, 2)),
                            gather);
}

// How far ahead of the halving both rows are fetched, in bytes. Halving a 6000 x 4000 picture
// took, against 2048 ahead on row b alone, 0.83 of the time at 4096 ahead on both rows; 8192 on
// both did worse than 4096, and 1024 on row b worse than 2048.
constexpr std::size_t PrefetchAhead = 4096;

SHOWSAVER_STEP void prefetchAhead(const std::uint8_t* p) {
    // The address may pass the row's end (where it reaches the rows after, which are often next
    // in memory): a prefetch never faults, and the address is made as an integer.
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(p) + PrefetchAhead),
                 _MM_HINT_T0);
}

SHOWSAVER_SSSE3 void halveRows(const std::uint8_t* SHOWSAVER_RESTRICT a,
                               const std::uint8_t* SHOWSAVER_RESTRICT b,
                               std::uint8_t* SHOWSAVER_RESTRICT out,
                               std::uint8_t* SHOWSAVER_RESTRICT scratch, std::size_t newWidth) {
    static constexpr std::int8_t PairsLow[16] = {0, 3,  1, 4,  2,  5,  6,  9,
                                                 7, 10, 8, 11, -1, -1, -1, -1};
    static constexpr std::int8_t PairsHigh[16] = {4,  7,  5,  8,  6,  9,  10, 13,
                                                  11, 14, 12, 15, -1, -1, -1, -1};
    static constexpr std::int8_t Gather[16] = {0,  1,  2,  3,  4,  5,  8,  9,
                                               10, 11, 12, 13, -1, -1, -1, -1};
    const __m128i ones = _mm_set1_epi8(1);
    const __m128i pairsLow = shuffleMask(PairsLow), pairsHigh = shuffleMask(PairsHigh),
                  gather = shuffleMask(Gather);
    const std::size_t whole = newWidth / 4 * 4;
    // As in the SSE2 form, row a is asked for first as a whole, so that the two rows do not stream
    // in side by side.
    for (std::size_t k = 0; k < 6 * whole; k += 64)
        _mm_prefetch(reinterpret_cast<const char*>(a + k), _MM_HINT_T0);
    std::size_t x = 0;
    // Eight pixels a step, stored as 16 bytes and 8; then four, stored as 12.
    for (; x + 8 <= newWidth; x += 8) {
        // Both rows are asked for ahead of the loop as well, which keeps more reads on the way at
        // once than the processor's own prefetching does.
        prefetchAhead(a + 6 * x);
        prefetchAhead(b + 6 * x);
        const __m128i first = halveStep(a + 6 * x, b + 6 * x, ones, pairsLow, pairsHigh, gather);
        const __m128i second =
            halveStep(a + 6 * x + 24, b + 6 * x + 24, ones, pairsLow, pairsHigh, gather);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x),
                         _mm_or_si128(first, _mm_slli_si128(second, 12)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 3 * x + 16), _mm_srli_si128(second, 4));
    }
    for (; x < whole; x += 4)
        storeBytes12(out + 3 * x,
                     halveStep(a + 6 * x, b + 6 * x, ones, pairsLow, pairsHigh, gather));
    plain::halveRows(a + 6 * x, b + 6 * x, out + 3 * x, scratch, newWidth - x);
}

// Whether each of the n taps at c has its second pixel right after its first, so that both are
// read as the 8 bytes at the first, and the last of them ends within the row.
SHOWSAVER_STEP bool neighbourTaps(const Tap* c, std::size_t n, std::size_t fromBytes) {
    std::uint32_t apart = 0;
    for (std::size_t k = 0; k < n; ++k)
        apart |= (c[k].second - c[k].first) ^ 3u;
    return apart == 0 && std::size_t(c[n - 1].first) + 8 <= fromBytes;
}

// Bytes of two pixels read as 8 bytes each into one register, zero-extended to 16-bit lanes: the
// first three bytes (a tap's first pixel), and the three after (its second pixel, when it is the
// next one, as for every tap but those at a row's end).
constexpr std::int8_t FirstOfPair[16] = {0, -1, 1, -1, 2, -1, -1, -1, 8, -1, 9, -1, 10, -1, -1, -1};
constexpr std::int8_t SecondOfPair[16] = {3,  -1, 4,  -1, 5,  -1, -1, -1,
                                          11, -1, 12, -1, 13, -1, -1, -1};
// The three colour bytes of each of four 4-byte pixels.
constexpr std::int8_t PixelGather[16] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1};

// (a × w1 + b × w2) >> 8 for the four taps at c, whose weights are at w (laid out by laneWeights):
// 12 bytes, in the low bytes of the result.
SHOWSAVER_STEP SHOWSAVER_SSSE3 __m128i interpolateStep(const std::uint8_t* from,
                                                       std::size_t fromBytes, const Tap* c,
                                                       const __m128i* w) {
    __m128i aLow, aHigh, bLow, bHigh; // pixels 0, 1 and 2, 3 of the step, in 16-bit lanes
    if (neighbourTaps(c, 4, fromBytes)) {
        const __m128i firstOfPair = shuffleMask(FirstOfPair),
                      secondOfPair = shuffleMask(SecondOfPair);
        const __m128i pairs01 =
            _mm_unpacklo_epi64(loadBytes8(from + c[0].first), loadBytes8(from + c[1].first));
        const __m128i pairs23 =
            _mm_unpacklo_epi64(loadBytes8(from + c[2].first), loadBytes8(from + c[3].first));
        aLow = _mm_shuffle_epi8(pairs01, firstOfPair);
        bLow = _mm_shuffle_epi8(pairs01, secondOfPair);
        aHigh = _mm_shuffle_epi8(pairs23, firstOfPair);
        bHigh = _mm_shuffle_epi8(pairs23, secondOfPair);
    } else {
        const __m128i zero = _mm_setzero_si128();
        const __m128i a = loadTapPixels(from, c, &Tap::first);
        const __m128i b = loadTapPixels(from, c, &Tap::second);
        aLow = _mm_unpacklo_epi8(a, zero);
        aHigh = _mm_unpackhi_epi8(a, zero);
        bLow = _mm_unpacklo_epi8(b, zero);
        bHigh = _mm_unpackhi_epi8(b, zero);
    }
    const __m128i low = weighLanes(aLow, _mm_loadu_si128(w), bLow, _mm_loadu_si128(w + 2));
    const __m128i high = weighLanes(aHigh, _mm_loadu_si128(w + 1), bHigh, _mm_loadu_si128(w + 3));
    return _mm_shuffle_epi8(_mm_packus_epi16(low, high), shuffleMask(PixelGather));
}

// The taps the vector forms can take: each pixel is read as at least 4 bytes, and the columns
// whose reads would pass the row's end (the last ones, as the offsets only grow) are left out.
std::size_t vectorTaps(std::size_t fromBytes, const Tap* columns, std::size_t count) {
    std::size_t whole = count;
    while (whole > 0 &&
           std::max(columns[whole - 1].first, columns[whole - 1].second) + 4 > fromBytes)
        --whole;
    return whole;
}

// Interpolates taps i .. count - 1 (those up to `whole` four at a time), as interpolateRow.
SHOWSAVER_SSSE3 void interpolateFrom(const std::uint8_t* SHOWSAVER_RESTRICT from,
                                     std::size_t fromBytes, std::uint8_t* SHOWSAVER_RESTRICT out,
                                     const Tap* columns, const std::uint16_t* lanes,
                                     std::size_t count, std::size_t i, std::size_t whole) {
    for (; i + 4 <= whole; i += 4) {
        const __m128i packed = interpolateStep(from, fromBytes, columns + i,
                                               reinterpret_cast<const __m128i*>(lanes + 8 * i));
        if (i + 6 <= count) // room for 16 bytes: what follows writes over the last four
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * i), packed);
        else
            storeBytes12(out + 3 * i, packed);
    }
    plain::interpolateRow(from, out + 3 * i, columns + i, count - i);
}

SHOWSAVER_SSSE3 void interpolateRow(const std::uint8_t* SHOWSAVER_RESTRICT from,
                                    std::size_t fromBytes, std::uint8_t* SHOWSAVER_RESTRICT out,
                                    const Tap* columns, const std::uint16_t* lanes,
                                    std::size_t count) {
    interpolateFrom(from, fromBytes, out, columns, lanes, count, 0,
                    vectorTaps(fromBytes, columns, count));
}

#undef SHOWSAVER_SSSE3

} // namespace ssse3

// The AVX2 forms of interpolation (eight taps a step, two SSSE3 steps side by side in the two
// halves of a 256-bit register) and of blending (16 bytes a step in 16-bit lanes). Halving stays
// the SSSE3 form's: it waits on memory, not on arithmetic.
namespace avx2 {

#define SHOWSAVER_AVX2 __attribute__((target("avx2")))

SHOWSAVER_STEP SHOWSAVER_AVX2 __m256i bothHalves(__m128i low, __m128i high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

SHOWSAVER_STEP SHOWSAVER_AVX2 __m256i sameInBoth(const std::int8_t (&bytes)[16]) {
    const __m128i mask = ssse3::shuffleMask(bytes);
    return bothHalves(mask, mask);
}

SHOWSAVER_AVX2 void interpolateRow(const std::uint8_t* SHOWSAVER_RESTRICT from,
                                   std::size_t fromBytes, std::uint8_t* SHOWSAVER_RESTRICT out,
                                   const Tap* columns, const std::uint16_t* lanes,
                                   std::size_t count) {
    const __m256i firstOfPair = sameInBoth(ssse3::FirstOfPair),
                  secondOfPair = sameInBoth(ssse3::SecondOfPair),
                  gather = sameInBoth(ssse3::PixelGather);
    const std::size_t whole = ssse3::vectorTaps(fromBytes, columns, count);
    std::size_t i = 0;
    for (; i + 8 <= whole; i += 8) {
        const Tap* c = columns + i;
        const __m128i* w = reinterpret_cast<const __m128i*>(lanes + 8 * i); // taps 0 .. 3
        const __m128i* v = w + 4;                                           // taps 4 .. 7
        __m128i first, second; // the bytes of taps 0 .. 3 and 4 .. 7
        if (ssse3::neighbourTaps(c, 8, fromBytes)) {
            // Taps 0, 1 | 4, 5 in one register, 2, 3 | 6, 7 in the other; the weights likewise.
            const __m256i pairsLow = bothHalves(
                _mm_unpacklo_epi64(loadBytes8(from + c[0].first), loadBytes8(from + c[1].first)),
                _mm_unpacklo_epi64(loadBytes8(from + c[4].first), loadBytes8(from + c[5].first)));
            const __m256i pairsHigh = bothHalves(
                _mm_unpacklo_epi64(loadBytes8(from + c[2].first), loadBytes8(from + c[3].first)),
                _mm_unpacklo_epi64(loadBytes8(from + c[6].first), loadBytes8(from + c[7].first)));
            const __m256i firstLow = bothHalves(_mm_loadu_si128(w), _mm_loadu_si128(v));
            const __m256i firstHigh = bothHalves(_mm_loadu_si128(w + 1), _mm_loadu_si128(v + 1));
            const __m256i secondLow = bothHalves(_mm_loadu_si128(w + 2), _mm_loadu_si128(v + 2));
            const __m256i secondHigh = bothHalves(_mm_loadu_si128(w + 3), _mm_loadu_si128(v + 3));
            // a × w1 + b × w2 <= 255 × 256 fits a 16-bit lane.
            const __m256i low = _mm256_srli_epi16(
                _mm256_add_epi16(
                    _mm256_mullo_epi16(_mm256_shuffle_epi8(pairsLow, firstOfPair), firstLow),
                    _mm256_mullo_epi16(_mm256_shuffle_epi8(pairsLow, secondOfPair), secondLow)),
                8);
            const __m256i high = _mm256_srli_epi16(
                _mm256_add_epi16(
                    _mm256_mullo_epi16(_mm256_shuffle_epi8(pairsHigh, firstOfPair), firstHigh),
                    _mm256_mullo_epi16(_mm256_shuffle_epi8(pairsHigh, secondOfPair), secondHigh)),
                8);
            const __m256i packed = _mm256_shuffle_epi8(_mm256_packus_epi16(low, high), gather);
            first = _mm256_castsi256_si128(packed);
            second = _mm256_extracti128_si256(packed, 1);
        } else {
            first = ssse3::interpolateStep(from, fromBytes, c, w);
            second = ssse3::interpolateStep(from, fromBytes, c + 4, v);
        }
        // 16 bytes and then 12, or 16 where there is room: what follows writes over the last
        // four of each.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * i), first);
        if (i + 10 <= count)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * i + 12), second);
        else
            storeBytes12(out + 3 * i + 12, second);
    }
    // The 256-bit registers' upper halves are cleared before any SSE code runs: the compiler did
    // not do it in this function with its target attribute, and left dirty they slowed the SSE
    // kernels that follow (Fit's halving and blending): Fit took about 1.7 times as long.
    _mm256_zeroupper();
    ssse3::interpolateFrom(from, fromBytes, out, columns, lanes, count, i, whole);
}

SHOWSAVER_AVX2 void blendRows(const std::uint8_t* a, const std::uint8_t* b,
                              std::uint8_t* SHOWSAVER_RESTRICT out, std::size_t n, std::uint32_t w1,
                              std::uint32_t w2) {
    const __m256i v1 = _mm256_set1_epi16(static_cast<short>(w1));
    const __m256i v2 = _mm256_set1_epi16(static_cast<short>(w2));
    std::size_t k = 0;
    // 16 bytes a step, widened to 16-bit lanes as they are read.
    for (; k + 16 <= n; k += 16) {
        const __m256i x = _mm256_cvtepu8_epi16(loadBytes16(a + k));
        const __m256i y = _mm256_cvtepu8_epi16(loadBytes16(b + k));
        const __m256i sum = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_mullo_epi16(x, v1), _mm256_mullo_epi16(y, v2)), 8);
        // Packing works within each half: the bytes of lanes 0 .. 7 and 8 .. 15 are put side by
        // side by taking the first 8 bytes of each half.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(sum, sum), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm256_castsi256_si128(packed));
    }
    _mm256_zeroupper(); // as in interpolateRow
    plain::blendRows(a + k, b + k, out + k, n - k, w1, w2);
}

#undef SHOWSAVER_AVX2
#undef SHOWSAVER_STEP

} // namespace avx2
} // namespace

#endif // SHOWSAVER_SSE2

namespace {

void plainInterpolateRow(const std::uint8_t* SHOWSAVER_RESTRICT from, std::size_t,
                         std::uint8_t* SHOWSAVER_RESTRICT out, const Tap* columns,
                         const std::uint16_t*, std::size_t count) {
    plain::interpolateRow(from, out, columns, count);
}

constexpr RowKernels PlainKernels = {plain::halveRows, plainInterpolateRow, plain::blendRows};
#ifdef SHOWSAVER_SSE2
constexpr RowKernels Sse2Kernels = {sse2::halveRows, sse2::interpolateRow, sse2::blendRows};
// Blending has no use for a shuffle: it is the SSE2 form's.
constexpr RowKernels Ssse3Kernels = {ssse3::halveRows, ssse3::interpolateRow, sse2::blendRows};
constexpr RowKernels Avx2Kernels = {ssse3::halveRows, avx2::interpolateRow, avx2::blendRows};
#endif

// Chosen once, at the first call of a kernel.
const RowKernels& kernelsInUse() {
    static const RowKernels& kernels = rowKernelsOf(rowKernelForms().back());
    return kernels;
}

} // namespace

std::vector<RowKernelForm> rowKernelForms() {
    std::vector<RowKernelForm> forms = {RowKernelForm::Plain};
#ifdef SHOWSAVER_SSE2
    forms.push_back(RowKernelForm::Sse2);
    // The processor's features are read here, not by a constructor that may run later.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("ssse3"))
        forms.push_back(RowKernelForm::Ssse3);
    if (__builtin_cpu_supports("avx2"))
        forms.push_back(RowKernelForm::Avx2);
#endif
    return forms;
}

const RowKernels& rowKernelsOf(RowKernelForm form) {
    switch (form) {
#ifdef SHOWSAVER_SSE2
    case RowKernelForm::Sse2:
        return Sse2Kernels;
    case RowKernelForm::Ssse3:
        return Ssse3Kernels;
    case RowKernelForm::Avx2:
        return Avx2Kernels;
#endif
    default:
        return PlainKernels;
    }
}

RowKernelForm rowKernelForm() {
    const RowKernels& kernels = kernelsInUse();
#ifdef SHOWSAVER_SSE2
    if (&kernels == &Avx2Kernels)
        return RowKernelForm::Avx2;
    if (&kernels == &Ssse3Kernels)
        return RowKernelForm::Ssse3;
    if (&kernels == &Sse2Kernels)
        return RowKernelForm::Sse2;
#endif
    (void)kernels;
    return RowKernelForm::Plain;
}

const char* rowKernelFormName(RowKernelForm form) {
    switch (form) {
    case RowKernelForm::Plain:
        return "plain";
    case RowKernelForm::Sse2:
        return "SSE2";
    case RowKernelForm::Ssse3:
        return "SSSE3";
    case RowKernelForm::Avx2:
        return "AVX2";
    }
    return "?";
}

bool vectorRowKernels() {
    return rowKernelForm() != RowKernelForm::Plain;
}

void halveRows(const std::uint8_t* SHOWSAVER_RESTRICT a, const std::uint8_t* SHOWSAVER_RESTRICT b,
               std::uint8_t* SHOWSAVER_RESTRICT out, std::uint8_t* SHOWSAVER_RESTRICT scratch,
               std::size_t newWidth) {
    kernelsInUse().halveRows(a, b, out, scratch, newWidth);
}

void interpolateRow(const std::uint8_t* SHOWSAVER_RESTRICT from, std::size_t fromBytes,
                    std::uint8_t* SHOWSAVER_RESTRICT out, const Tap* columns,
                    const std::uint16_t* lanes, std::size_t count) {
    kernelsInUse().interpolateRow(from, fromBytes, out, columns, lanes, count);
}

void blendRows(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* SHOWSAVER_RESTRICT out,
               std::size_t n, std::uint32_t w1, std::uint32_t w2) {
    kernelsInUse().blendRows(a, b, out, n, w1, w2);
}

std::unique_ptr<std::uint16_t[]> laneWeights(const Tap* columns, std::size_t count) {
    std::unique_ptr<std::uint16_t[]> lanes(new (std::nothrow) std::uint16_t[8 * count + 1]);
    if (!lanes)
        return nullptr;
    for (std::size_t group = 0; group + 4 <= count; group += 4)
        for (std::size_t k = 0; k < 4; ++k)
            for (std::size_t lane = 0; lane < 4; ++lane) {
                lanes[8 * group + 4 * k + lane] =
                    static_cast<std::uint16_t>(columns[group + k].firstWeight);
                lanes[8 * group + 16 + 4 * k + lane] =
                    static_cast<std::uint16_t>(columns[group + k].secondWeight);
            }
    return lanes;
}

std::unique_ptr<Tap[]> makeTaps(std::int64_t size, std::int64_t newSize, std::uint32_t unit) {
    if (std::uint64_t(newSize) * sizeof(Tap) > MaxBlock)
        return nullptr;
    std::unique_ptr<Tap[]> taps(new (std::nothrow) Tap[static_cast<std::size_t>(newSize)]);
    if (!taps)
        return nullptr;
    for (std::int64_t i = 0; i < newSize; ++i) {
        const std::int64_t q = size * i / newSize;
        const std::int64_t r = size * i % newSize;
        const std::int64_t second = q < size - 1 ? q + 1 : q;
        taps[static_cast<std::size_t>(i)] = {
            static_cast<std::uint32_t>(q) * unit,
            static_cast<std::uint32_t>(second) * unit,
            static_cast<std::uint32_t>(256 * (newSize - r) / newSize),
            static_cast<std::uint32_t>(256 * r / newSize),
        };
    }
    return taps;
}

} // namespace showsaver

// The row kernels of Half and Fit. Each has a plain loop, which every build has, and on x86 a
// form in SSE2 vectors that gives the same bytes: the arithmetic is the same integer arithmetic,
// only done on 8 or 16 lanes at once, and what the vector form cannot take in whole steps (the
// last pixels of a row, reads that would pass a row's end) is left to the plain loop.
#include "picture/row_kernels.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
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
        const __m128i a = _mm_unpacklo_epi64(
            _mm_unpacklo_epi32(loadBytes4(from + c[0].first), loadBytes4(from + c[1].first)),
            _mm_unpacklo_epi32(loadBytes4(from + c[2].first), loadBytes4(from + c[3].first)));
        const __m128i b = _mm_unpacklo_epi64(
            _mm_unpacklo_epi32(loadBytes4(from + c[0].second), loadBytes4(from + c[1].second)),
            _mm_unpacklo_epi32(loadBytes4(from + c[2].second), loadBytes4(from + c[3].second)));
        const __m128i* w = reinterpret_cast<const __m128i*>(lanes + 8 * i);
        const __m128i firstLow = _mm_loadu_si128(w), firstHigh = _mm_loadu_si128(w + 1);
        const __m128i secondLow = _mm_loadu_si128(w + 2), secondHigh = _mm_loadu_si128(w + 3);
        // a × w1 + b × w2 <= 255 × 256 fits a 16-bit lane.
        const __m128i low =
            _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), firstLow),
                                         _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), secondLow)),
                           8);
        const __m128i high =
            _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), firstHigh),
                                         _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), secondHigh)),
                           8);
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
            _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(x, zero), v1),
                                         _mm_mullo_epi16(_mm_unpacklo_epi8(y, zero), v2)),
                           8);
        const __m128i high =
            _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(x, zero), v1),
                                         _mm_mullo_epi16(_mm_unpackhi_epi8(y, zero), v2)),
                           8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(low, high));
    }
    plain::blendRows(a + k, b + k, out + k, n - k, w1, w2);
}

#else

void halveRows(const std::uint8_t* SHOWSAVER_RESTRICT a, const std::uint8_t* SHOWSAVER_RESTRICT b,
               std::uint8_t* SHOWSAVER_RESTRICT out, std::uint8_t* SHOWSAVER_RESTRICT scratch,
               std::size_t newWidth) {
    plain::halveRows(a, b, out, scratch, newWidth);
}

void interpolateRow(const std::uint8_t* SHOWSAVER_RESTRICT from, std::size_t,
                    std::uint8_t* SHOWSAVER_RESTRICT out, const Tap* columns, const std::uint16_t*,
                    std::size_t count) {
    plain::interpolateRow(from, out, columns, count);
}

void blendRows(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* SHOWSAVER_RESTRICT out,
               std::size_t n, std::uint32_t w1, std::uint32_t w2) {
    plain::blendRows(a, b, out, n, w1, w2);
}

#endif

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

bool vectorRowKernels() {
#ifdef SHOWSAVER_SSE2
    return true;
#else
    return false;
#endif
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

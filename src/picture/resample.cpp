// Resizing the picture in place: 2 x 2 averaging down to at most twice the target, then
// separable linear interpolation with 8-bit fixed-point weights.
//
// The arithmetic is the system's own and fixed, down to its truncations, so every result is
// reproducible to the bit. Only the way through memory is free: the weights and source offsets
// are worked out once per output column and once per output row (the only divisions), and the
// interpolation makes each horizontally interpolated row only when an output row first needs it,
// keeping the two latest in a pair of lines instead of a block the size of the picture. The
// fitted block is then the only large block the interpolation writes. Sizes and products that the
// pictures' 32-bit fields cannot hold are formed in 64 bits, which gives the same results wherever
// 32 bits would do.
#include "picture/picture.h"
#include "picture/row_kernels.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace showsaver {

namespace {

constexpr std::uint64_t MaxBlock = std::uint64_t(std::numeric_limits<std::int32_t>::max());

void markFailed(Picture& picture) {
    picture.clear();
    picture.loaded = 1;
    picture.failed = 1;
}

// One output column or row: its two source columns (as byte offsets into a source row) or rows,
// and their weights out of 256.
struct Tap {
    std::uint32_t first;
    std::uint32_t second;
    std::uint32_t firstWeight;
    std::uint32_t secondWeight;
};

// The taps for resizing `size` source columns or rows to `newSize` (> 0), each source index
// multiplied by `unit`. Null when the table cannot be had.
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

// One source row interpolated to the output columns, packed.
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

// (a × w1 + b × w2) >> 8 for whole rows of bytes. w1 + w2 <= 256, so every sum fits 16 bits.
// a and b may be the same row; neither overlaps out.
void blendRows(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* SHOWSAVER_RESTRICT out,
               std::size_t n, std::uint32_t w1, std::uint32_t w2) {
    const auto v1 = static_cast<std::uint16_t>(w1), v2 = static_cast<std::uint16_t>(w2);
    for (std::size_t k = 0; k < n; ++k)
        out[k] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(a[k] * v1 + b[k] * v2) >> 8);
}

// The latest two horizontally interpolated source rows.
class InterpolatedLines {
  public:
    InterpolatedLines(const Picture& source, const Tap* columns, std::size_t count,
                      std::uint8_t* lines)
        : source_(source), columns_(columns), count_(count), lines_(lines) {}

    // Row y interpolated, made now unless it is one of the two kept; `keep` names a row whose
    // line must not be reused for it (-1 for none).
    const std::uint8_t* line(std::int64_t y, std::int64_t keep) {
        for (int s = 0; s < 2; ++s)
            if (held_[s] == y)
                return lines_ + std::size_t(s) * 3 * count_;
        // Rows are asked for top to bottom, so the older line is the one to give up.
        int s = held_[0] <= held_[1] ? 0 : 1;
        if (keep >= 0 && held_[s] == keep)
            s = 1 - s;
        std::uint8_t* out = lines_ + std::size_t(s) * 3 * count_;
        interpolateRow(source_.row(static_cast<std::int32_t>(y)), out, columns_, count_);
        held_[s] = y;
        return out;
    }

  private:
    const Picture& source_;
    const Tap* columns_;
    std::size_t count_;
    std::uint8_t* lines_;
    std::int64_t held_[2] = {-1, -1};
};

} // namespace

void halveRows(const std::uint8_t* SHOWSAVER_RESTRICT a, const std::uint8_t* SHOWSAVER_RESTRICT b,
               std::uint8_t* SHOWSAVER_RESTRICT out, std::uint8_t* SHOWSAVER_RESTRICT scratch,
               std::size_t newWidth) {
    if (newWidth == 0)
        return;
    // Every byte k gets the average of its square with byte k + 3, the same channel of the next
    // pixel: one straight loop over the row, which vectorises. The bytes of the even pixels are
    // the output; the odd pixels' bytes are made and dropped.
    const std::size_t span = 6 * newWidth - 3;
    for (std::size_t k = 0; k < span; ++k)
        scratch[k] = static_cast<std::uint8_t>(
            static_cast<std::uint16_t>(a[k] + a[k + 3] + b[k] + b[k + 3]) >> 2);
    // Four bytes at a time; the fourth is overwritten by the next pixel.
    for (std::size_t x = 0; x + 1 < newWidth; ++x)
        std::memcpy(out + 3 * x, scratch + 6 * x, 4);
    std::memcpy(out + 3 * (newWidth - 1), scratch + 6 * (newWidth - 1), 3);
}

int fitHalvings(std::int64_t width, std::int64_t height, std::int64_t targetWidth,
                std::int64_t targetHeight) {
    int halvings = 0;
    while ((height > 2 * targetHeight || width > 2 * targetWidth) && height > 4 && width > 4) {
        width /= 2;
        height /= 2;
        ++halvings;
    }
    return halvings;
}

void Picture::resample(std::int32_t targetWidth, std::int32_t targetHeight) {
    if (loaded == 0 || !pixels || failed != 0)
        return;
    Fit(targetWidth, targetHeight);
    indexedPixels.reset();
    buildHeader();
}

void Picture::Half() {
    if (!pixels) {
        markFailed(*this);
        return;
    }
    const std::int32_t newWidth = width / 2, newHeight = height / 2;
    const std::int32_t newStride = strideFor(newWidth);
    PixelBlock block =
        takePixelBlock(std::uint64_t(newStride) * std::uint64_t(std::max(newHeight, 0)));
    std::unique_ptr<std::uint8_t[]> scratch =
        allocatePixelBlock(6 * std::uint64_t(std::max(newWidth, 0)));
    if (!block || !scratch) {
        markFailed(*this);
        return;
    }
    for (std::int32_t y = 0; y < newHeight; ++y)
        halveRows(row(2 * y), row(2 * y + 1), block.get() + std::size_t(y) * std::size_t(newStride),
                  scratch.get(), std::size_t(newWidth));
    pixels = std::move(block);
    width = newWidth;
    height = newHeight;
    stride = newStride;
}

void Picture::Fit(std::int32_t targetWidth, std::int32_t targetHeight) {
    if (!pixels) {
        markFailed(*this);
        return;
    }
    const std::int64_t tw = targetWidth, th = targetHeight;
    while ((height > 2 * th || width > 2 * tw) && height > 4 && width > 4) {
        Half();
        if (failed != 0)
            return;
    }
    if (width < 1 || height < 1) {
        markFailed(*this);
        return;
    }

    std::int64_t newWidth = tw;
    std::int64_t newHeight = std::int64_t(height) * tw / width;
    if (newHeight > th) {
        newWidth = std::int64_t(width) * th / height;
        newHeight = th;
    }
    // Only a negative target gets here with a negative size; no picture has one.
    const std::uint64_t newStride =
        (3 * std::uint64_t(std::max<std::int64_t>(newWidth, 0)) + 3) & ~std::uint64_t(3);
    if (newWidth < 0 || newHeight < 0 || newStride > MaxBlock) {
        markFailed(*this);
        return;
    }

    // The new block is obtained before any field changes, so a picture whose block cannot be had
    // is Failed rather than resized without pixels. The blocks and tables are obtained
    // largest-bound first, so that an absurd target fails on the block that cannot be had before
    // any table of its size is made.
    PixelBlock block = takePixelBlock(newStride * std::uint64_t(newHeight));
    if (!block) {
        markFailed(*this);
        return;
    }
    if (newHeight > 0 && newWidth > 0) {
        const std::size_t interRow = std::size_t(3 * newWidth);
        const std::unique_ptr<std::uint8_t[]> lines =
            allocatePixelBlock(std::uint64_t(interRow) * std::uint64_t(std::min(height, 2)));
        if (!lines) {
            markFailed(*this);
            return;
        }
        const std::unique_ptr<Tap[]> columns = makeTaps(width, newWidth, 3);
        const std::unique_ptr<Tap[]> rows =
            columns ? makeTaps(height, newHeight, 1) : std::unique_ptr<Tap[]>();
        if (!rows) {
            markFailed(*this);
            return;
        }
        // Each output row blends two interpolated source rows; a row with no weight is not
        // needed, since its bytes are multiplied by zero.
        InterpolatedLines source(*this, columns.get(), std::size_t(newWidth), lines.get());
        for (std::int64_t j = 0; j < newHeight; ++j) {
            const Tap& t = rows[static_cast<std::size_t>(j)];
            const std::int64_t first = t.firstWeight != 0 ? t.first : t.second;
            const std::int64_t second = t.secondWeight != 0 ? t.second : first;
            const std::uint8_t* a = source.line(first, -1);
            const std::uint8_t* b = source.line(second, first);
            blendRows(a, b, block.get() + std::size_t(j) * std::size_t(newStride), interRow,
                      t.firstWeight, t.secondWeight);
        }
    }

    pixels = std::move(block);
    width = static_cast<std::int32_t>(newWidth);
    height = static_cast<std::int32_t>(newHeight);
    stride = static_cast<std::int32_t>(newStride);
}

} // namespace showsaver

// Resizing the picture in place: 2 x 2 averaging down to at most twice the target, then
// separable linear interpolation with 8-bit fixed-point weights.
//
// The arithmetic is the system's own and fixed, down to its truncations, so every result is
// reproducible to the bit. Only the way through memory is free: each pass walks its source and
// target row by row, the weights and source offsets are worked out once per output column and
// once per output row (the only divisions), and the vertical pass runs over whole rows of bytes,
// which the compiler turns into vector code. Sizes and products that the pictures' 32-bit fields
// cannot hold are formed in 64 bits, which gives the same results wherever 32 bits would do.
#include "picture/picture.h"

#include <algorithm>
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

// (a × w1 + b × w2) >> 8 for whole rows of bytes. w1 + w2 <= 256, so every sum fits 16 bits.
void blendRows(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::size_t n,
               std::uint32_t w1, std::uint32_t w2) {
    const auto v1 = static_cast<std::uint16_t>(w1), v2 = static_cast<std::uint16_t>(w2);
    for (std::size_t k = 0; k < n; ++k)
        out[k] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(a[k] * v1 + b[k] * v2) >> 8);
}

} // namespace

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
    std::unique_ptr<std::uint8_t[]> block =
        allocatePixelBlock(std::uint64_t(newStride) * std::uint64_t(std::max(newHeight, 0)));
    if (!block) {
        markFailed(*this);
        return;
    }
    for (std::int32_t y = 0; y < newHeight; ++y) {
        const std::uint8_t* a = row(2 * y);
        const std::uint8_t* b = row(2 * y + 1);
        std::uint8_t* out = block.get() + std::size_t(y) * std::size_t(newStride);
        for (std::int32_t x = 0; x < newWidth; ++x, a += 6, b += 6, out += 3) {
            out[0] = static_cast<std::uint8_t>((a[0] + a[3] + b[0] + b[3]) >> 2);
            out[1] = static_cast<std::uint8_t>((a[1] + a[4] + b[1] + b[4]) >> 2);
            out[2] = static_cast<std::uint8_t>((a[2] + a[5] + b[2] + b[5]) >> 2);
        }
    }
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

    // Horizontal pass: every source row into a packed row of the intermediate block. The blocks
    // and tables are obtained smallest-bound first, so that an absurd target fails on the block
    // that cannot be had before any table of its size is made.
    const std::size_t interRow = std::size_t(3 * newWidth);
    const std::unique_ptr<std::uint8_t[]> intermediate =
        allocatePixelBlock(std::uint64_t(interRow) * std::uint64_t(height));
    if (!intermediate) {
        markFailed(*this);
        return;
    }
    if (newWidth > 0) {
        const std::unique_ptr<Tap[]> columns = makeTaps(width, newWidth, 3);
        if (!columns) {
            markFailed(*this);
            return;
        }
        const Tap* const columnsEnd = columns.get() + newWidth;
        for (std::int32_t y = 0; y < height; ++y) {
            const std::uint8_t* from = row(y);
            std::uint8_t* out = intermediate.get() + std::size_t(y) * interRow;
            for (const Tap* c = columns.get(); c != columnsEnd; ++c, out += 3) {
                const std::uint8_t* a = from + c->first;
                const std::uint8_t* b = from + c->second;
                const std::uint32_t w1 = c->firstWeight, w2 = c->secondWeight;
                out[0] = static_cast<std::uint8_t>((a[0] * w1 + b[0] * w2) >> 8);
                out[1] = static_cast<std::uint8_t>((a[1] * w1 + b[1] * w2) >> 8);
                out[2] = static_cast<std::uint8_t>((a[2] * w1 + b[2] * w2) >> 8);
            }
        }
    }

    // The old block is no longer needed; the new one is obtained before any field changes, so a
    // picture whose block cannot be had is Failed rather than resized without pixels.
    const std::int32_t sourceRows = height;
    pixels.reset();
    std::unique_ptr<std::uint8_t[]> block =
        allocatePixelBlock(newStride * std::uint64_t(newHeight));
    if (!block) {
        markFailed(*this);
        return;
    }

    // Vertical pass: each output row blends two rows of the intermediate block.
    if (newHeight > 0 && newWidth > 0) {
        const std::unique_ptr<Tap[]> rows = makeTaps(sourceRows, newHeight, 1);
        if (!rows) {
            markFailed(*this);
            return;
        }
        for (std::int64_t j = 0; j < newHeight; ++j) {
            const Tap& t = rows[static_cast<std::size_t>(j)];
            blendRows(intermediate.get() + std::size_t(t.first) * interRow,
                      intermediate.get() + std::size_t(t.second) * interRow,
                      block.get() + std::size_t(j) * std::size_t(newStride), interRow,
                      t.firstWeight, t.secondWeight);
        }
    }

    pixels = std::move(block);
    width = static_cast<std::int32_t>(newWidth);
    height = static_cast<std::int32_t>(newHeight);
    stride = static_cast<std::int32_t>(newStride);
}

} // namespace showsaver

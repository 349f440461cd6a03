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

FitSize fitSize(std::int64_t width, std::int64_t height, std::int64_t targetWidth,
                std::int64_t targetHeight) {
    FitSize size{targetWidth, height * targetWidth / width};
    if (size.height > targetHeight) {
        size.width = width * targetHeight / height;
        size.height = targetHeight;
    }
    return size;
}

bool FitRows::start(std::int64_t width, std::int64_t height, std::int64_t newWidth,
                    std::int64_t newHeight, std::uint8_t* block, std::size_t stride) {
    newWidth_ = newWidth;
    newHeight_ = newHeight;
    block_ = block;
    stride_ = stride;
    pushed_ = emitted_ = 0;
    lines_ = allocatePixelBlock(3 * std::uint64_t(newWidth) *
                                std::uint64_t(std::min<std::int64_t>(height, 2)));
    if (!lines_)
        return false;
    columns_ = makeTaps(width, newWidth, 3);
    rows_ = columns_ ? makeTaps(height, newHeight, 1) : nullptr;
    needed_ = rows_ ? allocatePixelBlock(std::uint64_t(height)) : nullptr;
    if (!needed_)
        return false;
    std::memset(needed_.get(), 0, std::size_t(height));
    for (std::int64_t j = 0; j < newHeight; ++j) {
        const Tap& t = rows_[std::size_t(j)];
        needed_[std::size_t(firstRow(t))] = 1;
        needed_[std::size_t(secondRow(t))] = 1;
    }
    return true;
}

void FitRows::push(const std::uint8_t* row) {
    const std::int64_t y = pushed_++;
    const std::size_t lineBytes = 3 * std::size_t(newWidth_);
    if (needed_[std::size_t(y)] != 0)
        interpolateRow(row, lines_.get() + std::size_t(y & 1) * lineBytes, columns_.get(),
                       std::size_t(newWidth_));
    // Every output row not yet made needs row y or a later one; those whose later row is y are
    // made now, from rows y - 1 and y.
    for (; emitted_ < newHeight_; ++emitted_) {
        const Tap& t = rows_[std::size_t(emitted_)];
        const std::int64_t first = firstRow(t), second = secondRow(t);
        if (second > y)
            break;
        blendRows(lines_.get() + std::size_t(first & 1) * lineBytes,
                  lines_.get() + std::size_t(second & 1) * lineBytes,
                  block_ + std::size_t(emitted_) * stride_, lineBytes, t.firstWeight,
                  t.secondWeight);
    }
}

void Picture::resample(std::int32_t targetWidth, std::int32_t targetHeight) {
    if (loaded == 0 || !pixels || failed != 0)
        return;
    Fit(targetWidth, targetHeight);
    indexedPixels.reset();
    buildHeader();
}

void Picture::Half() {
    fittedTo.reset();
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
    // Fitting a fitted picture into the same target again changes nothing, to the bit: the size
    // it works out is its own and every weight pair is 256 and 0.
    const bool alreadyFitted =
        fittedTo && fittedTo->width == targetWidth && fittedTo->height == targetHeight;
    fittedTo.reset();
    if (alreadyFitted)
        return;
    const std::int64_t tw = targetWidth, th = targetHeight;

    // A picture that is halved on the way to a size with pixels goes through the halvings and
    // the interpolation row by row, as a decode does, without the halved blocks between them.
    if (const int halvings = fitHalvings(width, height, tw, th); halvings > 0 && tw > 0 && th > 0) {
        std::int64_t halvedWidth = width, halvedHeight = height;
        for (int i = 0; i < halvings; ++i) {
            halvedWidth /= 2;
            halvedHeight /= 2;
        }
        const FitSize size = fitSize(halvedWidth, halvedHeight, tw, th);
        if (size.width >= 1 && size.height >= 1) {
            const PixelBlock source = std::move(pixels);
            const std::size_t sourceStride = std::size_t(stride);
            const std::int32_t sourceHeight = height;
            RowHalver rows;
            if (!rows.start(*this, width, height, halvings, FitTarget{targetWidth, targetHeight})) {
                markFailed(*this);
                return;
            }
            for (std::int32_t y = 0; y < sourceHeight; ++y)
                rows.takeRow(source.get() + std::size_t(y) * sourceStride);
            fittedTo.reset();
            return;
        }
    }
    while ((height > 2 * th || width > 2 * tw) && height > 4 && width > 4) {
        Half();
        if (failed != 0)
            return;
    }
    if (width < 1 || height < 1) {
        markFailed(*this);
        return;
    }

    const auto [newWidth, newHeight] = fitSize(width, height, tw, th);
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
        FitRows interpolation;
        if (!interpolation.start(width, height, newWidth, newHeight, block.get(),
                                 std::size_t(newStride))) {
            markFailed(*this);
            return;
        }
        for (std::int32_t y = 0; y < height; ++y)
            interpolation.push(row(y));
    }

    pixels = std::move(block);
    width = static_cast<std::int32_t>(newWidth);
    height = static_cast<std::int32_t>(newHeight);
    stride = static_cast<std::int32_t>(newStride);
}

} // namespace showsaver

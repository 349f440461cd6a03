#include "picture/picture.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <limits>
#include <mutex>
#include <new>

namespace showsaver {

namespace {

// Blocks smaller than this come and go through the heap: their pages are few and usually
// recycled by the heap itself.
constexpr std::uint64_t SpareMinimum = 256 * 1024;

// A spare-store block starts with its capacity; the picture sees the bytes after the header.
constexpr std::size_t HeaderBytes = 16;

std::uint64_t& capacityOf(std::uint8_t* block) {
    return *reinterpret_cast<std::uint64_t*>(block - HeaderBytes);
}

// The spare blocks: as many as the picture cycle holds at once (the picture's block, the block
// it is resized into, and the former picture's fitted block), so that a steady show reuses all
// of them.
class SpareStore {
  public:
    std::uint8_t* take(std::uint64_t size) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            std::size_t best = Slots;
            for (std::size_t i = 0; i < Slots; ++i)
                if (spares_[i] != nullptr && capacityOf(spares_[i]) >= size &&
                    (best == Slots || capacityOf(spares_[i]) < capacityOf(spares_[best])))
                    best = i;
            if (best != Slots) {
                std::uint8_t* block = spares_[best];
                spares_[best] = nullptr;
                return block;
            }
        }
        auto* raw = new (std::nothrow) std::uint8_t[HeaderBytes + std::size_t(size)];
        if (raw == nullptr)
            return nullptr;
        std::uint8_t* block = raw + HeaderBytes;
        capacityOf(block) = size;
        return block;
    }

    // Keeps the block in a free slot, or in place of a smaller spare, or frees it.
    void give(std::uint8_t* block) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            std::size_t slot = Slots;
            for (std::size_t i = 0; i < Slots; ++i) {
                if (spares_[i] == nullptr) {
                    slot = i;
                    break;
                }
                if (capacityOf(spares_[i]) < capacityOf(block) &&
                    (slot == Slots || capacityOf(spares_[i]) < capacityOf(spares_[slot])))
                    slot = i;
            }
            if (slot != Slots)
                std::swap(block, spares_[slot]);
        }
        free(block);
    }

    void releaseAll() {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (std::uint8_t*& spare : spares_) {
            free(spare);
            spare = nullptr;
        }
    }

    static void free(std::uint8_t* block) {
        if (block != nullptr)
            delete[](block - HeaderBytes);
    }

  private:
    static constexpr std::size_t Slots = 3;
    std::mutex mutex_;
    std::uint8_t* spares_[Slots] = {};
};

// Never destroyed: pictures with static lifetime give their blocks back during exit.
SpareStore& spares() {
    static SpareStore* store = new SpareStore;
    return *store;
}

} // namespace

void PixelBlockRelease::operator()(std::uint8_t* block) const noexcept {
    if (!spareStore)
        delete[] block;
    else if (block != nullptr)
        spares().give(block);
}

std::unique_ptr<std::uint8_t[]> allocatePixelBlock(std::uint64_t size) {
    if (size > std::uint64_t(std::numeric_limits<std::int32_t>::max()))
        return nullptr;
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow)
                                               std::uint8_t[static_cast<std::size_t>(size)]);
}

PixelBlock takePixelBlock(std::uint64_t size) {
    if (size > std::uint64_t(std::numeric_limits<std::int32_t>::max()))
        return nullptr;
    if (size < SpareMinimum)
        return PixelBlock(allocatePixelBlock(size).release());
    return PixelBlock(spares().take(size), PixelBlockRelease(true));
}

void releaseSparePixelBlocks() {
    spares().releaseAll();
}

namespace {
std::atomic<std::uint64_t> decodedPixels{MaxPicturePixels};
} // namespace

void limitDecodedPixels(std::uint64_t pixels) {
    decodedPixels.store(std::min(pixels, MaxPicturePixels), std::memory_order_relaxed);
}
std::uint64_t decodedPixelLimit() {
    return decodedPixels.load(std::memory_order_relaxed);
}
bool pictureSizeDecodable(std::uint64_t width, std::uint64_t height) {
    return pictureSizeAllowed(width, height) && width * height <= decodedPixelLimit();
}

void Picture::load(PictureKind kind, std::FILE* stream, std::optional<FitTarget> fit) {
    switch (kind) {
    case PictureKind::Png:
        loadPng(stream, fit);
        return;
    case PictureKind::Jpeg:
        loadJpeg(stream, fit);
        return;
    }
}

void Picture::clear() {
    pixels.reset();
    indexedPixels.reset();
    dibHeader.reset();
    loaded = 0;
    failed = 0;
    dithered = 0;
    fittedTo.reset();
}

void Picture::buildHeader() {
    if (!dibHeader) {
        dibHeader.reset(new (std::nothrow) BitmapInfo{});
        if (!dibHeader)
            return;
    }
    BitmapInfoHeader& h = dibHeader->bmiHeader;
    h.biSize = sizeof(BitmapInfoHeader);
    h.biWidth = width;
    h.biHeight = -height;
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biCompression = 0;
    h.biSizeImage = 0;
    h.biXPelsPerMeter = 1000;
    h.biYPelsPerMeter = 1000;
    h.biClrUsed = 0;
    h.biClrImportant = 0;
}

} // namespace showsaver

// The one decoded picture of the running show: 24-bit pixels in B, G, R order, rows top first,
// each row padded to a multiple of 4 bytes, with the derived 8-bit copy and DIB header that the
// display side keeps with it.
//
// States: Empty (nothing loaded), Ready (loaded, pixels present) and Failed (loaded, failed;
// pixels may be null). Every load starts from Empty. Only Ready pictures are resized or drawn.
#pragma once

#include "picture/dib_header.h"
#include "picture/picture_kind.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

namespace showsaver {

// Releases a picture's pixel block. Blocks from takePixelBlock go back to a small store of spare
// blocks that the next pictures reuse; any other block (plain new[]) is deleted.
struct PixelBlockRelease {
    PixelBlockRelease() = default;
    PixelBlockRelease(std::default_delete<std::uint8_t[]>) {} // a plain block
    explicit PixelBlockRelease(bool spareStore) : spareStore(spareStore) {}
    void operator()(std::uint8_t* block) const noexcept;
    bool spareStore = false;
};
using PixelBlock = std::unique_ptr<std::uint8_t[], PixelBlockRelease>;

// The size a picture is fitted into right after it is decoded. When Fit would halve the picture,
// a loader that knows the target does the halvings and the interpolation while the rows arrive,
// so that neither the full-size nor a halved picture is ever held: the picture arrives fitted
// (`fittedTo` says so) with exactly the pixels of a full-size decode and Fit, and the Fit that
// follows leaves it as it is. Where the fit leaves no pixels the picture arrives halved only, and
// Fit goes on from there.
struct FitTarget {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

class Picture {
  public:
    Picture() = default;
    ~Picture() = default;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    // Releases the three blocks and resets the three flags; sizes and dominant colour stay.
    void clear();

    // Decodes the picture of `kind` at the stream's position, with the decoder for that kind.
    // Every show entry, the tools and the fuzz target decode through this one door. Given the
    // target that the picture is fitted into next, the decoder may fit it as the rows arrive
    // (see FitTarget).
    void load(PictureKind kind, std::FILE* stream, std::optional<FitTarget> fit = std::nullopt);

    // Decodes the PNG stream at the stream's position at its full size, or fitted (or halved)
    // as above; the caller then fits the picture into `fit`. `sourceWidth` and `sourceHeight`
    // are the full size either way. Outcome: `failed`.
    void loadPng(std::FILE* stream, std::optional<FitTarget> fit = std::nullopt);

    // Decodes the JPEG stream at the stream's position as loadPng does: grey files give
    // channels 1, colour files 3, and four-component (CMYK, YCCK) files 4, converted to colour.
    // Outcome: `failed`.
    void loadJpeg(std::FILE* stream, std::optional<FitTarget> fit = std::nullopt);

    // Fits a Ready picture into the target with its aspect ratio kept (Fit), drops the 8-bit
    // copy that no longer matches and rebuilds the header. Any other picture is left alone.
    void resample(std::int32_t targetWidth, std::int32_t targetHeight);

    // Halves the picture while it is more than twice the target and both sides exceed 4 pixels,
    // then interpolates to the largest size that keeps the aspect ratio and touches the target
    // on one side. Integer arithmetic with 8-bit weights whose pairs may add up to 255, so an
    // interpolated pixel can come out one step darker per pass. A picture with no pixels, an
    // empty one, or one whose new blocks cannot be had becomes Failed, never half-replaced.
    void Fit(std::int32_t targetWidth, std::int32_t targetHeight);

    // Averages each 2 x 2 square into one pixel; a last odd row or column is dropped. Becomes
    // Failed when the new block cannot be had.
    void Half();

    // Makes dibHeader describe the current pixels as a top-down 24-bit bitmap.
    void buildHeader();

    static constexpr std::int32_t strideFor(std::int32_t width) { return (3 * width + 3) & ~3; }

    // Row y of the pixel block.
    std::uint8_t* row(std::int32_t y) {
        return pixels.get() + std::size_t(y) * std::size_t(stride);
    }
    const std::uint8_t* row(std::int32_t y) const {
        return pixels.get() + std::size_t(y) * std::size_t(stride);
    }

    std::int32_t sourceHeight = 0;
    std::int32_t sourceWidth = 0;
    std::int32_t height = 0;
    std::int32_t width = 0;
    std::int32_t stride = 0;
    std::int32_t channels = 0;
    std::int32_t loaded = 0;
    std::int32_t failed = 0;
    std::int32_t dominantRed = 0;
    std::int32_t dominantGreen = 0;
    std::int32_t dominantBlue = 0;
    std::int32_t dithered = 0;
    // Set when a loader has already fitted the pixels into this target (see FitTarget).
    std::optional<FitTarget> fittedTo;
    PixelBlock pixels;
    std::unique_ptr<std::uint8_t[]> indexedPixels;
    std::unique_ptr<BitmapInfo> dibHeader;
};

// The largest picture the player decodes, in pixels, and the longest side. The largest single-shot
// camera on sale (a 150-megapixel medium-format back, 14204 x 10652) fits with room to spare, and
// so does every smaller camera; larger pictures are multi-shot composites or stitched panoramas,
// whose 24-bit block alone (over 480 MB) would not fit a 32-bit player beside its other buffers and
// would hold the one thread for seconds. libjpeg stops at 65500 pixels a side, and the same side
// bounds the rows libpng holds for a very wide picture.
inline constexpr std::uint64_t MaxPicturePixels = 160'000'000;
inline constexpr std::uint32_t MaxPictureSide = 65535;

// Whether the player takes a picture of this stored size at all.
constexpr bool pictureSizeAllowed(std::uint64_t width, std::uint64_t height) {
    return width > 0 && height > 0 && width <= MaxPictureSide && height <= MaxPictureSide &&
           width * height <= MaxPicturePixels;
}

// The most pixels the loaders of this process decode: MaxPicturePixels unless lowered. A program
// that decodes untrusted pictures by the thousand and needs none of a camera's size (a fuzz
// target) lowers it once, so that a small file whose header claims millions of pixels costs no
// more than a small picture. It cannot be raised above MaxPicturePixels.
void limitDecodedPixels(std::uint64_t pixels);
[[nodiscard]] std::uint64_t decodedPixelLimit();

// What each loader checks from the file's header, before anything is obtained for its pixels:
// a size the player takes, within the process's limit.
[[nodiscard]] bool pictureSizeDecodable(std::uint64_t width, std::uint64_t height);

// A heap block of `size` bytes, or null when it cannot be had. Blocks larger than the 32-bit
// signed sizes the picture records can describe are refused, so that stride x height and the
// offsets derived from it never overflow on any platform.
std::unique_ptr<std::uint8_t[]> allocatePixelBlock(std::uint64_t size);

// A block as allocatePixelBlock gives, for the large blocks of the picture cycle: a spare block
// that a former picture gave back is reused when it is large enough, so that the pages of the
// picture, intermediate and fitted blocks are written fresh once, not once per picture. Its
// contents are undefined, as a new block's are.
PixelBlock takePixelBlock(std::uint64_t size);

// Frees the spare blocks, as the show's stop does.
void releaseSparePixelBlocks();

} // namespace showsaver

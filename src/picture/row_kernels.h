// The row kernels that Half and Fit share with the loaders, and the halving that a loader can do
// while rows arrive, so that a picture Fit would halve never exists at its full size.
//
// Rows are B, G, R bytes. Every kernel takes restrict-qualified rows: no output row overlaps an
// input row, which lets the compiler vectorise the loops without a run-time overlap check.
#pragma once

#include "picture/picture.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#if defined(__GNUC__) || defined(__clang__)
#define SHOWSAVER_RESTRICT __restrict__
#else
#define SHOWSAVER_RESTRICT
#endif

namespace showsaver {

// How many times Fit into targetWidth x targetHeight halves a picture of width x height before
// it interpolates.
int fitHalvings(std::int64_t width, std::int64_t height, std::int64_t targetWidth,
                std::int64_t targetHeight);

// The size Fit interpolates a width x height picture (both at least 1) to: the largest that keeps
// the aspect ratio and touches the target on one side. Negative only for a negative target.
struct FitSize {
    std::int64_t width;
    std::int64_t height;
};
FitSize fitSize(std::int64_t width, std::int64_t height, std::int64_t targetWidth,
                std::int64_t targetHeight);

// One output column or row of the interpolation: its two source columns (as byte offsets into a
// source row) or rows, and their weights out of 256.
struct Tap {
    std::uint32_t first;
    std::uint32_t second;
    std::uint32_t firstWeight;
    std::uint32_t secondWeight;
};

// Averages each 2 x 2 square of rows a and b (each at least 6 × newWidth bytes) into newWidth
// pixels of out: (four samples) >> 2 per channel. `scratch` holds 6 × newWidth bytes.
void halveRows(const std::uint8_t* SHOWSAVER_RESTRICT a, const std::uint8_t* SHOWSAVER_RESTRICT b,
               std::uint8_t* SHOWSAVER_RESTRICT out, std::uint8_t* SHOWSAVER_RESTRICT scratch,
               std::size_t newWidth);

// The weights of `count` taps laid out for the vector form of interpolateRow: for every four
// taps, each tap's first weight in the four 16-bit lanes of its pixel, then its second weight.
// 8 × count values (the taps after the last whole four have none). Null when it cannot be had.
std::unique_ptr<std::uint16_t[]> laneWeights(const Tap* columns, std::size_t count);

// Interpolates a source row of `fromBytes` bytes to `count` packed output pixels, one per tap:
// (a × w1 + b × w2) >> 8 per channel. The taps' weights add up to at most 256 and their offsets
// never decrease along the row, as those of makeTaps; `lanes` holds their laneWeights.
void interpolateRow(const std::uint8_t* SHOWSAVER_RESTRICT from, std::size_t fromBytes,
                    std::uint8_t* SHOWSAVER_RESTRICT out, const Tap* columns,
                    const std::uint16_t* lanes, std::size_t count);

// (a × w1 + b × w2) >> 8 for n bytes, in 16 bits: w1 + w2 <= 256, so every sum fits.
// a and b may be the same row; neither overlaps out.
void blendRows(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* SHOWSAVER_RESTRICT out,
               std::size_t n, std::uint32_t w1, std::uint32_t w2);

// The same kernels as plain loops. Where the processor has vector registers (on x86) the kernels
// above use them, and give the same bytes as these; elsewhere they are these.
namespace plain {
void halveRows(const std::uint8_t* SHOWSAVER_RESTRICT a, const std::uint8_t* SHOWSAVER_RESTRICT b,
               std::uint8_t* SHOWSAVER_RESTRICT out, std::uint8_t* SHOWSAVER_RESTRICT scratch,
               std::size_t newWidth);
void interpolateRow(const std::uint8_t* SHOWSAVER_RESTRICT from,
                    std::uint8_t* SHOWSAVER_RESTRICT out, const Tap* columns, std::size_t count);
void blendRows(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* SHOWSAVER_RESTRICT out,
               std::size_t n, std::uint32_t w1, std::uint32_t w2);
} // namespace plain

// The forms the kernels come in, each giving the same bytes: the plain loops, and on x86 the SSE2
// vectors (which every x86 build has) and the SSSE3 and AVX2 vectors (used where the processor
// has them).
enum class RowKernelForm { Plain, Sse2, Ssse3, Avx2 };

// One form's kernels, with the signatures of those above.
struct RowKernels {
    void (*halveRows)(const std::uint8_t* SHOWSAVER_RESTRICT a,
                      const std::uint8_t* SHOWSAVER_RESTRICT b,
                      std::uint8_t* SHOWSAVER_RESTRICT out,
                      std::uint8_t* SHOWSAVER_RESTRICT scratch, std::size_t newWidth);
    void (*interpolateRow)(const std::uint8_t* SHOWSAVER_RESTRICT from, std::size_t fromBytes,
                           std::uint8_t* SHOWSAVER_RESTRICT out, const Tap* columns,
                           const std::uint16_t* lanes, std::size_t count);
    void (*blendRows)(const std::uint8_t* a, const std::uint8_t* b,
                      std::uint8_t* SHOWSAVER_RESTRICT out, std::size_t n, std::uint32_t w1,
                      std::uint32_t w2);
};

// The forms this build has that the running processor can run, slowest first: the kernels above
// are the last, chosen once at their first call.
std::vector<RowKernelForm> rowKernelForms();

// The kernels of a form (one of rowKernelForms(), or the plain loops for any other).
const RowKernels& rowKernelsOf(RowKernelForm form);

// The form the kernels above are, and a name for it.
RowKernelForm rowKernelForm();
const char* rowKernelFormName(RowKernelForm form);

// Whether the kernels above are a vector form.
bool vectorRowKernels();

// The taps for resizing `size` source columns or rows to `newSize` (> 0), each source index
// multiplied by `unit`. Null when the table cannot be had.
std::unique_ptr<Tap[]> makeTaps(std::int64_t size, std::int64_t newSize, std::uint32_t unit);

// The interpolation of Fit, fed the source rows top first: each row an output row needs is
// interpolated across as it arrives (the latest two are kept), and each output row is blended
// into the fitted block as soon as its two rows are there.
class FitRows {
  public:
    // For a width x height source and a newWidth x newHeight result (all at least 1) written to
    // `block` with `stride`. False when a table or line cannot be had.
    bool start(std::int64_t width, std::int64_t height, std::int64_t newWidth,
               std::int64_t newHeight, std::uint8_t* block, std::size_t stride);

    // Takes the next source row (3 × width bytes).
    void push(const std::uint8_t* row);

  private:
    // The source rows output row j blends, the first no later than the second; a row with no
    // weight is replaced by the other, since its bytes are multiplied by zero.
    std::int64_t firstRow(const Tap& t) const { return t.firstWeight != 0 ? t.first : t.second; }
    std::int64_t secondRow(const Tap& t) const {
        return t.secondWeight != 0 ? t.second : firstRow(t);
    }

    std::int64_t width_ = 0, newWidth_ = 0, newHeight_ = 0;
    std::uint8_t* block_ = nullptr;
    std::size_t stride_ = 0;
    std::unique_ptr<Tap[]> columns_, rows_;
    std::unique_ptr<std::uint16_t[]> columnLanes_; // laneWeights of columns_
    std::unique_ptr<std::uint8_t[]> lines_;        // rows y and y - 1 interpolated, by parity
    std::unique_ptr<std::uint8_t[]> needed_;       // per source row: does an output row blend it
    std::int64_t pushed_ = 0, emitted_ = 0;
};

// Takes the rows of a fullWidth x fullHeight picture top first and leaves in the picture the
// pixels that `levels` calls of Half would leave: each level keeps one row until its partner
// arrives, and only the last level's rows reach the picture's block. Given the target that the
// halvings lead to, the last level's rows go on through Fit's interpolation instead, and the
// picture is left fitted (its `fittedTo` says so), never holding the halved picture at all.
class RowHalver {
  public:
    // Obtains the picture's block at the halved (or fitted) size and sets its width, height and
    // stride, and the buffers of each level. False when a block cannot be had.
    bool start(Picture& picture, std::int32_t fullWidth, std::int32_t fullHeight, int levels,
               std::optional<FitTarget> fit = std::nullopt);

    // Where the next full-size row is to be written (3 × fullWidth bytes).
    std::uint8_t* nextRow();

    // Takes in the row written at nextRow().
    void rowDone();

    // Takes in a full-size row that stays where it is until the next row has been taken in.
    void takeRow(const std::uint8_t* row);

  private:
    struct Level {
        std::int32_t width = 0; // of the rows that arrive at this level
        std::int32_t rows = 0;  // rows that arrived so far
        std::int32_t used = 0;  // rows that have a partner: twice the next level's height
        std::unique_ptr<std::uint8_t[]> slots; // the even row and the odd row
    };

    std::uint8_t* slot(int level, std::int32_t y);
    const std::uint8_t* rowOf(int level, std::int32_t y);
    void arrive(int level);

    Picture* picture_ = nullptr;
    int levels_ = 0;
    bool fitting_ = false;
    FitRows fitRows_;
    std::unique_ptr<std::uint8_t[]> lastRow_; // the last level's row, while fitting
    const std::uint8_t* taken_[2] = {};       // full-size rows given by takeRow, by parity
    std::unique_ptr<Level[]> level_;
    std::unique_ptr<std::uint8_t[]> scratch_;
};

} // namespace showsaver

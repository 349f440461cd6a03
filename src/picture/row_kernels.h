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

#if defined(__GNUC__) || defined(__clang__)
#define SHOWSAVER_RESTRICT __restrict__
#else
#define SHOWSAVER_RESTRICT
#endif

namespace showsaver {

// Averages each 2 x 2 square of rows a and b (each at least 6 × newWidth bytes) into newWidth
// pixels of out: (four samples) >> 2 per channel. `scratch` holds 6 × newWidth bytes.
void halveRows(const std::uint8_t* SHOWSAVER_RESTRICT a, const std::uint8_t* SHOWSAVER_RESTRICT b,
               std::uint8_t* SHOWSAVER_RESTRICT out, std::uint8_t* SHOWSAVER_RESTRICT scratch,
               std::size_t newWidth);

// How many times Fit into targetWidth x targetHeight halves a picture of width x height before
// it interpolates.
int fitHalvings(std::int64_t width, std::int64_t height, std::int64_t targetWidth,
                std::int64_t targetHeight);

// Takes the rows of a fullWidth x fullHeight picture top first and leaves in the picture the
// pixels that `levels` calls of Half would leave: each level keeps one row until its partner
// arrives, and only the last level's rows reach the picture's block.
class RowHalver {
  public:
    // Obtains the picture's block at the halved size and sets its width, height and stride, and
    // the buffers of each level. False when a block cannot be had.
    bool start(Picture& picture, std::int32_t fullWidth, std::int32_t fullHeight, int levels);

    // Where the next full-size row is to be written (3 × fullWidth bytes).
    std::uint8_t* nextRow();

    // Takes in the row written at nextRow().
    void rowDone();

  private:
    struct Level {
        std::int32_t width = 0; // of the rows that arrive at this level
        std::int32_t rows = 0;  // rows that arrived so far
        std::int32_t used = 0;  // rows that have a partner: twice the next level's height
        std::unique_ptr<std::uint8_t[]> slots; // the even row and the odd row
    };

    std::uint8_t* slot(int level, std::int32_t y);
    void arrive(int level);

    Picture* picture_ = nullptr;
    int levels_ = 0;
    std::unique_ptr<Level[]> level_;
    std::unique_ptr<std::uint8_t[]> scratch_;
};

} // namespace showsaver

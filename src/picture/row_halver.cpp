/*
 * Shrinks a picture while its rows arrive, top first, so that no full-size or halved copy is
 * needed in between. After start, the caller either writes each row where nextRow points and then
 * calls rowDone, or hands over its own rows with takeRow. Both ways end in arrive, which averages
 * pairs of rows down through the levels. The last level's rows land in the picture's block or,
 * when fitting, go through one reused line into the interpolation.
 */
#include "picture/row_kernels.h"

#include <new>

namespace showsaver {

// On false the picture may be partly set up, so the caller must mark it failed.
bool RowHalver::start(Picture& picture, std::int32_t fullWidth, std::int32_t fullHeight, int levels,
                      std::optional<FitTarget> fit) {
    picture_ = &picture;
    levels_ = levels;
    fitting_ = false;
    level_.reset(new (std::nothrow) Level[std::size_t(levels) + 1]);
    if (!level_)
        return false;
    std::int32_t width = fullWidth, height = fullHeight;
    for (int l = 0; l < levels; ++l) {
        Level& level = level_[std::size_t(l)];
        level.width = width;
        // A last odd row has no partner: of 7 rows, 6 are used.
        level.used = height / 2 * 2;
        level.slots = allocatePixelBlock(6 * std::uint64_t(width));
        if (!level.slots)
            return false;
        width /= 2;
        height /= 2;
    }
    level_[std::size_t(levels)].width = width;
    if (levels > 0) {
        // Level 1 has the widest halved rows, so this scratch row serves every level.
        scratch_ = allocatePixelBlock(6 * std::uint64_t(level_[1].width));
        if (!scratch_)
            return false;
    }

    // Interpolating as the rows arrive is for the common case only: a target that leaves pixels.
    // Anything else (an empty result) keeps the halved picture and leaves the rest to Fit.
    if (fit && levels > 0 && fit->width > 0 && fit->height > 0) {
        const FitSize size = fitSize(width, height, fit->width, fit->height);
        // A 5000 x 5 picture for 100 x 100 is halved once to 2500 x 2; its fitted height, 2 * 100
        // / 2500, is 0, so it stays halved.
        if (size.width >= 1 && size.height >= 1) {
            const std::int32_t stride = Picture::strideFor(static_cast<std::int32_t>(size.width));
            picture.pixels = takePixelBlock(std::uint64_t(stride) * std::uint64_t(size.height));
            lastRow_ = allocatePixelBlock(3 * std::uint64_t(width));
            if (!picture.pixels || !lastRow_ ||
                !fitRows_.start(width, height, size.width, size.height, picture.pixels.get(),
                                std::size_t(stride)))
                return false;
            picture.width = static_cast<std::int32_t>(size.width);
            picture.height = static_cast<std::int32_t>(size.height);
            picture.stride = stride;
            picture.fittedTo = fit;
            fitting_ = true;
            return true;
        }
    }
    picture.width = width;
    picture.height = height;
    picture.stride = Picture::strideFor(width);
    picture.pixels = takePixelBlock(std::uint64_t(picture.stride) * std::uint64_t(height));
    return picture.pixels != nullptr;
}

std::uint8_t* RowHalver::slot(int level, std::int32_t y) {
    if (level == levels_)
        return fitting_ ? lastRow_.get() : picture_->row(y);
    const Level& l = level_[std::size_t(level)];
    return l.slots.get() + std::size_t(y & 1) * 3 * std::size_t(l.width);
}

const std::uint8_t* RowHalver::rowOf(int level, std::int32_t y) {
    if (level == 0 && taken_[y & 1] != nullptr)
        return taken_[y & 1];
    return slot(level, y);
}

// Only the pointer is kept, so an even row must stay valid until the next call. Needs at least one
// halving, as without one nothing copies the row into the picture.
void RowHalver::takeRow(const std::uint8_t* row) {
    taken_[level_[0].rows & 1] = row;
    arrive(0);
}

std::uint8_t* RowHalver::nextRow() {
    return slot(0, level_[0].rows);
}

void RowHalver::rowDone() {
    arrive(0);
}

void RowHalver::arrive(int level) {
    // The row is in its slot; an odd row completes a pair, which becomes a row of the next level.
    for (;;) {
        Level& l = level_[std::size_t(level)];
        const std::int32_t y = l.rows++;
        if (level == levels_) {
            if (fitting_)
                fitRows_.push(lastRow_.get());
            return;
        }
        // With two halvings, row 3 completes a pair here, and the row made from it is row 1 of
        // level 1, which completes a pair there too.
        if (y >= l.used || (y & 1) == 0)
            return;
        Level& next = level_[std::size_t(level) + 1];
        halveRows(rowOf(level, y - 1), rowOf(level, y), slot(level + 1, next.rows), scratch_.get(),
                  std::size_t(next.width));
        ++level;
    }
}

} // namespace showsaver

// What a screen's pixels have changed in since they were last shown, kept as a short list of
// rectangles, so that a backend sends the display what changed rather than the box around it:
// sixteen small cells scattered over the screen are sixteen small rectangles, not nearly the
// whole frame.
//
// Each rectangle sent costs something of its own (a request, a wait in the display) besides its
// pixels, so two rectangles become their enclosing box where that box adds no more pixels than
// one more rectangle costs: the strips of an effect that lie side by side, a cell drawn twice, a
// fill inside an earlier one. The list never grows past MaxRects; a rectangle beyond that joins
// the one it enlarges least.
#pragma once

#include "platform/geometry.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace showsaver::software {

class ChangedArea {
  public:
    // What one more rectangle costs, counted in pixels sent.
    static constexpr std::int64_t RectCost = 64 * 64;
    static constexpr std::size_t MaxRects = 64;

    // Adds the pixels of `rect`; an empty rectangle adds nothing.
    void add(platform::Rect rect);
    // Everything changed: the list becomes `whole` alone.
    void setWhole(platform::Rect whole);
    void clear() { rects_.clear(); }

    [[nodiscard]] bool isEmpty() const { return rects_.empty(); }
    // The rectangles, which together cover every pixel added since the last clear; they may
    // overlap.
    [[nodiscard]] const std::vector<platform::Rect>& rects() const { return rects_; }

  private:
    std::vector<platform::Rect> rects_;
};

// The smallest rectangle that holds both (either may be empty).
[[nodiscard]] platform::Rect enclosing(const platform::Rect& a, const platform::Rect& b);

} // namespace showsaver::software

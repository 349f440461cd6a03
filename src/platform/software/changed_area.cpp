#include "platform/software/changed_area.h"

#include <algorithm>

namespace showsaver::software {
namespace {

using platform::Rect;

// The pixels the box around both sends that neither of them holds.
std::int64_t wasteOfJoining(const Rect& a, const Rect& b) {
    return enclosing(a, b).area() - a.area() - b.area() + a.intersected(b).area();
}

} // namespace

Rect enclosing(const Rect& a, const Rect& b) {
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    const std::int32_t left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    const auto right = std::int32_t(std::max(a.right(), b.right()));
    const auto bottom = std::int32_t(std::max(a.bottom(), b.bottom()));
    return {left, top, right - left, bottom - top};
}

void ChangedArea::add(Rect rect) {
    if (rect.isEmpty())
        return;
    // A joined box may now be cheap to join with another, so the search starts again after each.
    for (bool joined = true; joined;) {
        joined = false;
        for (auto it = rects_.begin(); it != rects_.end(); ++it)
            if (wasteOfJoining(*it, rect) <= RectCost) {
                rect = enclosing(*it, rect);
                rects_.erase(it);
                joined = true;
                break;
            }
    }
    if (rects_.size() >= MaxRects) {
        const auto least =
            std::min_element(rects_.begin(), rects_.end(), [&](const Rect& a, const Rect& b) {
                return enclosing(a, rect).area() - a.area() < enclosing(b, rect).area() - b.area();
            });
        rect = enclosing(*least, rect);
        rects_.erase(least);
    }
    rects_.push_back(rect);
}

void ChangedArea::setWhole(Rect whole) {
    rects_.clear();
    add(whole);
}

} // namespace showsaver::software

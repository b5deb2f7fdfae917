#pragma once
// Reading a size out of an effect's ViewRect. The rectangle comes from the effect, so its
// extents are computed without int32 overflow.
#include <pluginterfaces/gui/iplugview.h>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace orvane {

// Any thread. Width and height of rect; false (outputs untouched) when either is 0 or less or
// does not fit an int.
inline bool viewRectSize(const Steinberg::ViewRect& rect, int& width, int& height) {
    const int64_t w = int64_t(rect.right) - int64_t(rect.left);
    const int64_t h = int64_t(rect.bottom) - int64_t(rect.top);
    if (w <= 0 || h <= 0 || w > INT_MAX || h > INT_MAX)
        return false;
    width = int(w);
    height = int(h);
    return true;
}

// Any thread. Width and height of rect, each raised to at least 1 (and capped at INT_MAX).
inline void viewRectSizeAtLeastOne(const Steinberg::ViewRect& rect, int& width, int& height) {
    const int64_t w = int64_t(rect.right) - int64_t(rect.left);
    const int64_t h = int64_t(rect.bottom) - int64_t(rect.top);
    width = int(std::clamp<int64_t>(w, 1, INT_MAX));
    height = int(std::clamp<int64_t>(h, 1, INT_MAX));
}

} // namespace orvane

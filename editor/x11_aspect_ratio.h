#pragma once
// The aspect-ratio lock of a resizable editor window on X11: the window manager keeps the
// window's proportions through the min/max aspect fields of WM_NORMAL_HINTS. On other Qt
// platforms there is nothing to lock and these calls do nothing.
#include <QWidget>

namespace orvane {

// Main thread. Locks the proportions of the top-level X11 window `window` to width : height,
// keeping the other size hints Qt has set. False when Qt does not run on X11 (platform "xcb"),
// the window id is 0 or a size is 0 or less.
bool lockX11AspectRatio(WId window, int width, int height);

// Main thread. The aspect ratio the window's WM_NORMAL_HINTS ask for, as min and max
// numerator : denominator pairs; false when it asks for none or Qt does not run on X11.
struct X11AspectRatio {
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
};
bool readX11AspectRatio(WId window, X11AspectRatio& ratio);

} // namespace orvane

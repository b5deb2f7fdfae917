// WM_NORMAL_HINTS aspect fields through Xlib, on the display connection Qt itself uses.
#include "editor/x11_aspect_ratio.h"

#include "threads/thread_role.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace orvane {

namespace {

// Qt's own Xlib display, or null when Qt does not run on X11.
Display* qtX11Display() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->display() : nullptr;
}

} // namespace

bool lockX11AspectRatio(WId window, int width, int height) {
    ORVANE_CHECK_THREAD(main);
    Display* display = qtX11Display();
    if (display == nullptr || window == 0 || width <= 0 || height <= 0)
        return false;
    XSizeHints* hints = XAllocSizeHints();
    if (hints == nullptr)
        return false;
    long supplied = 0;
    // Start from what Qt wrote (position, minimum and maximum size, gravity), so that only
    // the aspect fields change. A window without the property yet starts from empty hints.
    if (XGetWMNormalHints(display, Window(window), hints, &supplied) == 0)
        hints->flags = 0;
    hints->flags |= PAspect;
    hints->min_aspect.x = hints->max_aspect.x = width;
    hints->min_aspect.y = hints->max_aspect.y = height;
    XSetWMNormalHints(display, Window(window), hints);
    XFree(hints);
    // Qt talks to the server through xcb on the same connection; send ours out now.
    XFlush(display);
    return true;
}

bool readX11AspectRatio(WId window, X11AspectRatio& ratio) {
    ORVANE_CHECK_THREAD(main);
    Display* display = qtX11Display();
    if (display == nullptr || window == 0)
        return false;
    XSizeHints* hints = XAllocSizeHints();
    if (hints == nullptr)
        return false;
    long supplied = 0;
    const bool found = XGetWMNormalHints(display, Window(window), hints, &supplied) != 0 &&
                       (hints->flags & PAspect) != 0;
    if (found)
        ratio = {hints->min_aspect.x, hints->min_aspect.y, hints->max_aspect.x,
                 hints->max_aspect.y};
    XFree(hints);
    return found;
}

} // namespace orvane

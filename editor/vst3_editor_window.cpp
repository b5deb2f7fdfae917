// VST3EditorWindow: construction, attaching, showing, scale and size propagation, closing.
#include "editor/vst3_editor_window.h"

#include "editor/view_size.h"
#include "editor/vst3_plug_frame.h"
#include "editor/x11_aspect_ratio.h"
#include "threads/thread_role.h"

#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>
#include <tavlo/base.h>
#include <tavlo/frontend-api.h>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>

using namespace Steinberg;

namespace {

// QEvent::DevicePixelRatioChange, which Qt headers before 6.6 do not name. Older Qt reports a
// scale change only through QWindow::screenChanged, handled in attach.
constexpr QEvent::Type kDevicePixelRatioChangeEvent = static_cast<QEvent::Type>(222);

// Sets a member for the length of a scope and puts its previous value back at the end, also on
// an early return: the window's resize guards are never reset by hand.
template <typename T> class ScopedValue {
  public:
    ScopedValue(T& slot, T value) : slot(slot), previous(slot) { slot = value; }
    ~ScopedValue() { slot = previous; }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

  private:
    T& slot;
    T previous;
};

// Through the log like every other part of the module.
void logEditorError(const char* what) {
    tavlo_log(TAVLO_LOG_WARNING, "[VST3 Editor:] %s", what);
}

// The platform type and native handle handed to attached() are those of X11: anything else
// (Wayland, offscreen) would give the effect an id that names no X window.
bool nativeWindowsAreX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// An effect's sizes on Linux are in device pixels, Qt's in logical units: the two differ by
// the window's device pixel ratio (2 on a screen scaled to 200 %).
int toLogical(int devicePixels, double ratio) {
    return std::max(1, int(std::lround(devicePixels / ratio)));
}
int toDevicePixels(int logical, double ratio) {
    return std::max(1, int(std::lround(logical * ratio)));
}

} // namespace

VST3EditorWindow::VST3EditorWindow(IPlugView* view, const std::string& title,
                                   Linux::IRunLoop* runLoop)
    : QWidget(nullptr), view(view), runLoop(runLoop) {
    ORVANE_CHECK_THREAD(main);
    container = new QWidget(this);
    resizable = view != nullptr && view->canResize() == kResultTrue;
    // A tool window over the host's main window (none when the host runs headless).
    Qt::WindowFlags flags =
        Qt::Tool | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
    if (resizable)
        flags |= Qt::WindowMaximizeButtonHint;
    setParent(static_cast<QWidget*>(tavlo_frontend_get_main_window()), flags);
    setWindowTitle(QString::fromUtf8(title.data(), int(title.size())));
    setAttribute(Qt::WA_MacAlwaysShowToolWindow);
}

VST3EditorWindow::~VST3EditorWindow() {
    ORVANE_CHECK_THREAD(main);
    plugFrame.reset();
}

void VST3EditorWindow::applyWindowSize(int w, int h) {
    if (resizable)
        resize(w, h);
    else
        setFixedSize(w, h);
}

void VST3EditorWindow::applyAspectRatioLock() {
    if (aspectWidth > 0 && aspectHeight > 0)
        orvane::lockX11AspectRatio(internalWinId(), aspectWidth, aspectHeight);
}

bool VST3EditorWindow::attach(int width, int height) {
    ORVANE_CHECK_THREAD(main);
    if (view == nullptr || width <= 0 || height <= 0 || attached)
        return false;

    // The effect may narrow the size it is offered; whatever it answers, the rectangle holds
    // the size to use.
    ViewRect offered(0, 0, width, height);
    view->checkSizeConstraint(&offered);
    orvane::viewRectSizeAtLeastOne(offered, width, height);
    width = toLogical(width, scaleRatio());
    height = toLogical(height, scaleRatio());
    applyWindowSize(width, height);
    container->setGeometry(0, 0, width, height);

    create(0, true, true);
    if (resizable && winId() != 0) {
        // The user can resize the editor only in the proportions of its first size.
        aspectWidth = width;
        aspectHeight = height;
        applyAspectRatioLock();
    }

    // winId() makes the container a native child window: the effect's parent window.
    const WId containerId = container->winId();
    QWindow* handle = windowHandle();
    if (containerId == 0 || handle == nullptr || !nativeWindowsAreX11()) {
        logEditorError("Failed to create the native window");
        return false;
    }
    QObject::disconnect(screenChangedConnection);
    screenChangedConnection = connect(handle, &QWindow::screenChanged, this, [this](QScreen*) {
        if (updateContentScale() && attached)
            notifyViewSize();
    });

    plugFrame = std::make_unique<PlugFrameImpl>(this);
    view->setFrame(plugFrame.get());
    if (view->attached(reinterpret_cast<void*>(containerId), kPlatformTypeX11EmbedWindowID) ==
        kResultOk) {
        attached = true;
        notifyViewSize();
        updateContentScale();
        return true;
    }
    view->setFrame(nullptr);
    plugFrame.reset();
    logEditorError("Failed to attach the plug-in view");
    return false;
}

void VST3EditorWindow::showAndActivate() {
    ORVANE_CHECK_THREAD(main);
    if (!attached)
        return;
    show();
    raise();
    activateWindow();
    closedByUser = false;
    // Qt rewrites the window's size hints when it maps the window.
    applyAspectRatioLock();
    if (updateContentScale() && attached)
        notifyViewSize();
}

double VST3EditorWindow::scaleRatio() const {
    const double ratio = QWidget::devicePixelRatio();
    return ratio > 0.0 ? ratio : 1.0;
}

bool VST3EditorWindow::updateContentScale() {
    ORVANE_CHECK_THREAD(main);
    const double ratio = scaleRatio();
    if (ratio == devicePixelRatio)
        return false;
    devicePixelRatio = ratio;
    if (view != nullptr) {
        IPlugViewContentScaleSupport* scaleSupport = nullptr;
        if (view->queryInterface(IPlugViewContentScaleSupport::iid,
                                 reinterpret_cast<void**>(&scaleSupport)) == kResultOk &&
            scaleSupport != nullptr) {
            scaleSupport->setContentScaleFactor(static_cast<float>(ratio));
            scaleSupport->release();
        }
    }
    return true;
}

void VST3EditorWindow::notifyViewSize() {
    ORVANE_CHECK_THREAD(main);
    if (view == nullptr)
        return;
    const double ratio = scaleRatio();
    ViewRect size(0, 0, toDevicePixels(container->width(), ratio),
                  toDevicePixels(container->height(), ratio));
    view->onSize(&size);
}

tresult VST3EditorWindow::resizeFromPlugin(int w, int h) {
    ORVANE_CHECK_THREAD(main);
    // A request from within onSize of another request would resize under the first one.
    if (resizeStep == ResizeStep::applyingPluginSize || resizeStep == ResizeStep::notifyingPlugin)
        return kResultFalse;
    w = toLogical(std::max(1, w), scaleRatio());
    h = toLogical(std::max(1, h), scaleRatio());
    if (container->width() == w && container->height() == h)
        return kResultOk;
    {
        const ScopedValue<ResizeStep> step(resizeStep, ResizeStep::applyingPluginSize);
        applyWindowSize(w, h);
    }
    const ScopedValue<ResizeStep> step(resizeStep, ResizeStep::notifyingPlugin);
    notifyViewSize();
    return kResultOk;
}

bool VST3EditorWindow::event(QEvent* e) {
    if (e->type() != kDevicePixelRatioChangeEvent)
        return QWidget::event(e);
    bool handled = false;
    bool changed = false;
    {
        const ScopedValue<bool> scale(scaleChanging, true);
        handled = QWidget::event(e);
        changed = updateContentScale();
    }
    if (changed && attached)
        notifyViewSize();
    return handled;
}

void VST3EditorWindow::resizeEvent(QResizeEvent* e) {
    ORVANE_CHECK_THREAD(main);
    QWidget::resizeEvent(e);
    const int w = std::max(1, e->size().width());
    const int h = std::max(1, e->size().height());
    container->setGeometry(0, 0, w, h);
    // Qt rewrites the size hints when it resizes its window itself.
    if (resizable)
        applyAspectRatioLock();
    if (view == nullptr || !attached || resizeStep == ResizeStep::applyingPluginSize ||
        resizeStep == ResizeStep::constraining || scaleChanging)
        return;

    const double ratio = scaleRatio();
    ViewRect wanted(0, 0, toDevicePixels(w, ratio), toDevicePixels(h, ratio));
    if (resizable)
        view->checkSizeConstraint(&wanted);
    int constrainedWidth = 0;
    int constrainedHeight = 0;
    orvane::viewRectSizeAtLeastOne(wanted, constrainedWidth, constrainedHeight);
    constrainedWidth = toLogical(constrainedWidth, ratio);
    constrainedHeight = toLogical(constrainedHeight, ratio);
    if (constrainedWidth != w || constrainedHeight != h) {
        // The nested resize event this causes only moves the container.
        const ScopedValue<ResizeStep> step(resizeStep, ResizeStep::constraining);
        resize(constrainedWidth, constrainedHeight);
    }
    // The effect learns the size the container has now, after any constraint.
    notifyViewSize();
}

void VST3EditorWindow::closeEvent(QCloseEvent* e) {
    ORVANE_CHECK_THREAD(main);
    // Hide only: the window and the attached view stay alive until the effect is torn down.
    closedByUser = true;
    hide();
    e->ignore();
}

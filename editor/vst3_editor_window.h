#pragma once
// The top-level window that embeds a hosted effect's editor view. It follows the effect's size
// requests through its frame, passes window resizes and display-scale changes on to the effect,
// and hides instead of closing when the user closes it. One window per loaded effect at most;
// VST3Plugin creates it on the first open and deletes it in its teardown.
//
// Everything here runs on the main thread (the Qt main thread): window events,
// the screen-change handler and the effect's resizeView calls. The resize step and the scale
// flag guard against re-entrant calls on that one thread; no locks are taken.
#include <QMetaObject>
#include <QWidget>

#include <pluginterfaces/gui/iplugview.h>

#include <cstdint>
#include <memory>
#include <string>

class VST3EditorWindow : public QWidget {
  public:
    // Main thread. The view is borrowed: VST3Plugin owns the reference and releases it
    // after the window is gone. runLoop is the host context's run loop, offered to the effect
    // through the frame (may be null where the effect does not need one, as in tests).
    VST3EditorWindow(Steinberg::IPlugView* view, const std::string& title,
                     Steinberg::Linux::IRunLoop* runLoop);
    // Main thread. Deletes the frame; Qt deletes the container. Calls nothing on the view:
    // VST3Plugin detaches it (removed, setFrame(nullptr)) before deleting the window.
    ~VST3EditorWindow() override;

    VST3EditorWindow(const VST3EditorWindow&) = delete;
    VST3EditorWindow& operator=(const VST3EditorWindow&) = delete;

    // Main thread. Sizes the window (after the effect's size constraint), creates its
    // native window and attaches the view into the container. False, with nothing attached,
    // when there is no view, a size is 0 or less, the view is already attached, there is no
    // native window, or the effect refuses to attach.
    bool attach(int width, int height);
    // Main thread. Shows, raises and activates an attached window; passes a changed display
    // scale on.
    void showAndActivate();
    // Main thread. Passes the window's device pixel ratio to the effect when it differs from
    // the one passed last; true then (also when the effect has no content-scale support).
    bool updateContentScale();
    // Main thread. Tells the effect the container's current size.
    void notifyViewSize();

    // Main thread.
    Steinberg::IPlugView* pluginView() const { return view; }
    bool isAttached() const { return attached; }
    bool isResizable() const { return resizable; }
    // Set by the close button, cleared when the window is shown again. A window closed that
    // way is still marked visible by its VST3Plugin until the editor button looks here.
    bool wasClosedByUser() const { return closedByUser; }
    // The ratio last passed to the effect; 0 before the first pass.
    double contentScale() const { return devicePixelRatio; }
    // The child widget whose native window is the effect's parent window.
    QWidget* containerWidget() const { return container; }

  protected:
    // Main thread (Qt event delivery).
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

  private:
    class PlugFrameImpl;

    // Main thread: resize to w x h the way this window resizes (resize when resizable,
    // setFixedSize otherwise).
    void applyWindowSize(int w, int h);
    // Main thread: the window's device pixel ratio (1 when Qt reports none).
    double scaleRatio() const;
    // Main thread: (re)writes the native window's aspect-ratio hint from aspectWidth and
    // aspectHeight. Qt rewrites the size hints of its windows when it maps or resizes them,
    // dropping ours, so this runs after each of those too.
    void applyAspectRatioLock();
    // Main thread, PlugFrameImpl::resizeView's work once the request is found well-formed.
    Steinberg::tresult resizeFromPlugin(int w, int h);

    // The effect's editor view (borrowed).
    Steinberg::IPlugView* view = nullptr;
    // The frame handed to the view while it is attached; null before attach and after a failed
    // attach.
    std::unique_ptr<PlugFrameImpl> plugFrame;
    // Plain child covering the whole client area; its native window is the effect's parent.
    // Owned through Qt's parent-child ownership.
    QWidget* container = nullptr;
    // view->canResize() answered kResultTrue at construction.
    bool resizable = false;
    // view->attached() succeeded.
    bool attached = false;
    // The user closed the window; cleared when it is shown again.
    bool closedByUser = false;
    // Which resize of the window's own is under way. The steps do not nest into one another
    // (a nested resize event is passed over, a nested size request refused); each is set for
    // the length of one scope and put back when the scope ends.
    enum class ResizeStep : uint8_t {
        // None: a resize event is the user's (or the window manager's), offered to the effect's
        // size constraint and passed on to it. -> applyingPluginSize, -> constraining.
        idle,
        // resizeView is resizing the window to the effect's requested size: the resize events
        // this causes only move the container. -> notifyingPlugin.
        applyingPluginSize,
        // resizeView is telling the effect the size it now has: a request the effect makes
        // meanwhile is refused (it would resize under the first one). -> idle.
        notifyingPlugin,
        // resizeEvent is applying the size the effect's constraint gave: the nested resize
        // event only moves the container. -> idle.
        constraining,
    };
    ResizeStep resizeStep = ResizeStep::idle;
    // event() is handling a device-pixel-ratio change: the resize events it causes only move
    // the container. Independent of resizeStep: the effect may ask for a size while its scale
    // is being passed on.
    bool scaleChanging = false;
    // The ratio last passed to the effect; 0 until the first pass, so that the first pass
    // after attaching always happens. (It hides QPaintDevice::devicePixelRatio(); the window's
    // current ratio is QWidget::devicePixelRatio().)
    double devicePixelRatio = 0;

    // The host context's run loop, offered through the frame (not owned).
    Steinberg::Linux::IRunLoop* runLoop = nullptr;
    // The proportions a resizable window keeps: the size it was first attached at. 0 while no
    // lock applies (fixed size, not attached, or not an X11 window).
    int aspectWidth = 0;
    int aspectHeight = 0;
    // The screenChanged connection of the native window, replaced on a repeated attach.
    QMetaObject::Connection screenChangedConnection;
};

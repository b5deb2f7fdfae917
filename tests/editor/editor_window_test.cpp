// VST3EditorWindow driven directly with a recording view: attaching, sizing, the effect's size
// requests, the frame's interfaces, the content scale and closing.
#include "editor/x11_aspect_ratio.h"
#include "editor_test_support.h"
#include "hosting/vst3_host_app.h"
#include "log_capture.h"
#include "recording_view.h"

#include <QWindow>

#include <memory>

using namespace Steinberg;

namespace {

// Drives a real VST3EditorWindow on the X server against a RecordingView, which notes the calls it
// gets and can be told how to answer. Most tests open the window through open(), then act either
// as the effect, by calling resizeView on the frame the view was given, or as the user, by
// resizing or closing the window. Afterwards they compare the window, its container and the sizes
// the view heard, which have to agree.
class EditorWindow : public ::testing::Test {
  protected:
    // A skip in SetUp also keeps gtest from running the test body, so the tests need no check of
    // their own.
    void SetUp() override { SKIP_WITHOUT_X_SERVER(); }

    // Constructs the window for `view`, attaches it at width x height and, when that
    // succeeds, shows it.
    bool open(int width, int height) {
        window = std::make_unique<VST3EditorWindow>(&view, "Test: VST3 Plugin - View",
                                                    &hostApp->runLoop());
        if (!window->attach(width, height))
            return false;
        window->showAndActivate();
        // The X server answers a show asynchronously, so the event loop runs for a while before a
        // test reads sizes or clears the recorded calls.
        pumpEvents(50);
        return true;
    }
    Size windowSize() const { return {window->width(), window->height()}; }
    Size containerSize() const {
        return {window->containerWidget()->width(), window->containerWidget()->height()};
    }
    // Plays the effect asking for a new size. It goes through the frame the view received while
    // attaching, so open() must have succeeded first; before that there is no frame to call.
    tresult request(int width, int height) {
        ViewRect rect(0, 0, width, height);
        return view.frame->resizeView(&view, &rect);
    }

    // Declared before the window, which borrows it: members are destroyed in reverse order, so the
    // view is still there when the window goes.
    RecordingView view;
    std::unique_ptr<VST3EditorWindow> window;
};

TEST_F(EditorWindow, AttachesIntoTheContainerWithAFrameAndTellsTheSize) {
    ASSERT_TRUE(open(400, 300));
    EXPECT_TRUE(window->isAttached());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(view.parent, reinterpret_cast<void*>(window->containerWidget()->winId()));
    EXPECT_EQ(view.platformType, "X11EmbedWindowID");
    // An assertion that ends the test, because the indexing below would run past the end of a
    // shorter list.
    ASSERT_GE(view.calls.size(), 3u);
    // The frame is there before the view is attached, and the view hears its size after.
    EXPECT_EQ(view.calls[0], "setFrame");
    EXPECT_EQ(view.calls[1], "attached");
    EXPECT_EQ(view.calls[2], "onSize");
    EXPECT_NE(view.frame, nullptr);
    EXPECT_EQ(view.onSizes.front(), (Size{400, 300}));
    EXPECT_EQ(windowSize(), (Size{400, 300}));
    EXPECT_EQ(containerSize(), (Size{400, 300}));
    EXPECT_EQ(window->windowTitle(), "Test: VST3 Plugin - View");
}

TEST_F(EditorWindow, FirstShowPassesTheContentScaleEvenAtOne) {
    ASSERT_TRUE(open(400, 300));
    ASSERT_EQ(view.scaleFactors.size(), 1u);
    EXPECT_FLOAT_EQ(view.scaleFactors[0], float(window->QWidget::devicePixelRatio()));
    EXPECT_EQ(window->contentScale(), window->QWidget::devicePixelRatio());
    // The same ratio again is not passed on a second time.
    window->hide();
    window->showAndActivate();
    EXPECT_EQ(view.scaleFactors.size(), 1u);
}

TEST_F(EditorWindow, AttachOpensAtTheSizeTheViewConstrainsTo) {
    // Forces only the width, so an offer of 400x300 comes back as 320x300, and that is the size
    // both the window and the view must end up with.
    view.constrain = [](ViewRect& r) { r.right = r.left + 320; };
    ASSERT_TRUE(open(400, 300));
    EXPECT_EQ(view.constraintOffers.front(), (Size{400, 300}));
    EXPECT_EQ(windowSize(), (Size{320, 300}));
    EXPECT_EQ(view.onSizes.back(), (Size{320, 300}));
}

TEST_F(EditorWindow, FixedSizeViewGetsAFixedWindowThatFollowsItsRequests) {
    view.resizable = false;
    ASSERT_TRUE(open(400, 300));
    EXPECT_FALSE(window->isResizable());
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(window->minimumSize(), QSize(400, 300));
    EXPECT_EQ(window->maximumSize(), QSize(400, 300));
    orvane::X11AspectRatio ratio;
    // A fixed window is held by equal minimum and maximum sizes instead, so no aspect ratio may be
    // found on it.
    EXPECT_FALSE(orvane::readX11AspectRatio(window->winId(), ratio));

    // Drops the size reported while opening, so that the comparison below sees only what the
    // request caused.
    view.onSizes.clear();
    EXPECT_EQ(request(500, 250), kResultOk);
    EXPECT_EQ(window->minimumSize(), QSize(500, 250));
    EXPECT_EQ(window->maximumSize(), QSize(500, 250));
    EXPECT_EQ(containerSize(), (Size{500, 250}));
    EXPECT_EQ(view.onSizes, (std::vector<Size>{{500, 250}}));
}

TEST_F(EditorWindow, ResizableViewKeepsItsFirstProportions) {
    ASSERT_TRUE(open(400, 300));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    // Qt rewrites the window's size hints when it maps or resizes the window; the lock has to
    // survive both.
    for (const char* after : {"show", "a size request"}) {
        orvane::X11AspectRatio ratio;
        ASSERT_TRUE(orvane::readX11AspectRatio(window->winId(), ratio)) << after;
        EXPECT_EQ(ratio.minX, 400) << after;
        EXPECT_EQ(ratio.minY, 300) << after;
        EXPECT_EQ(ratio.maxX, 400) << after;
        EXPECT_EQ(ratio.maxY, 300) << after;
        // 640x400 is 8:5 and not 4:3, so the second pass proves that a request neither removes the
        // 400:300 lock nor replaces it with its own proportions.
        ASSERT_EQ(request(640, 400), kResultOk);
        pumpEvents(50);
    }
}

TEST_F(EditorWindow, DraggingToASizeTheViewNarrowsSnapsToTheConstrainedSize) {
    ASSERT_TRUE(open(400, 300));
    // Caps the width at 600 and leaves the height alone, so a drag to 800x500 has to settle at
    // 600x500.
    view.constrain = [](ViewRect& r) {
        if (r.getWidth() > 600)
            r.right = r.left + 600;
    };
    view.onSizes.clear();
    view.constraintOffers.clear();
    // What the window manager does when the user drags the edge.
    window->windowHandle()->resize(800, 500);
    pumpEvents(100);
    EXPECT_EQ(view.constraintOffers.front(), (Size{800, 500}));
    EXPECT_EQ(windowSize(), (Size{600, 500}));
    EXPECT_EQ(containerSize(), (Size{600, 500}));
    ASSERT_FALSE(view.onSizes.empty());
    EXPECT_EQ(view.onSizes.back(), (Size{600, 500}));
    // Checks the intermediate reports too: a view told 800x500 first and 600x500 afterwards would
    // pass the check of the last entry alone.
    for (const Size& reported : view.onSizes)
        EXPECT_EQ(reported, (Size{600, 500})) << "the unconstrained size was reported";
}

TEST_F(EditorWindow, ResizeRequestForTheCurrentSizeChangesNothing) {
    ASSERT_TRUE(open(400, 300));
    view.onSizes.clear();
    view.constraintOffers.clear();
    EXPECT_EQ(request(400, 300), kResultOk);
    pumpEvents(20);
    EXPECT_TRUE(view.onSizes.empty());
    EXPECT_TRUE(view.constraintOffers.empty());
}

TEST_F(EditorWindow, ResizeRequestResizesTheWindowWithoutAskingTheConstraint) {
    ASSERT_TRUE(open(400, 300));
    view.onSizes.clear();
    view.constraintOffers.clear();
    EXPECT_EQ(request(640, 480), kResultOk);
    EXPECT_EQ(windowSize(), (Size{640, 480}));
    EXPECT_EQ(view.onSizes, (std::vector<Size>{{640, 480}}));
    // Gives late resize events time to arrive. They stem from the effect's own request and must
    // not be treated like a drag, which would offer the size to the constraint.
    pumpEvents(50);
    EXPECT_TRUE(view.constraintOffers.empty());
}

TEST_F(EditorWindow, ResizeRequestFromWithinAnotherIsRefused) {
    ASSERT_TRUE(open(400, 300));
    tresult nested = kResultOk;
    view.duringOnSize = [&] {
        view.duringOnSize = nullptr;
        nested = request(300, 200);
    };
    EXPECT_EQ(request(500, 400), kResultOk);
    // The nested call has a valid view and rectangle, so it gets kResultFalse and not
    // kInvalidArgument: only its timing is refused, and the outer 500x400 stands.
    EXPECT_EQ(nested, kResultFalse);
    EXPECT_EQ(windowSize(), (Size{500, 400}));
    // The guard is lifted afterwards.
    EXPECT_EQ(request(300, 200), kResultOk);
}

// One malformed resizeView call. The two flags swap out a single argument, and rows that set one
// carry a valid rectangle, so each row has exactly one reason to be refused.
struct BadRequest {
    const char* what;
    bool nullRect;
    bool foreignView;
    ViewRect rect;
};
void PrintTo(const BadRequest& r, std::ostream* os) {
    *os << r.what;
}

class EditorWindowBadRequests : public EditorWindow,
                                public ::testing::WithParamInterface<BadRequest> {};

TEST_P(EditorWindowBadRequests, AreRefusedAsInvalidAndChangeNothing) {
    const BadRequest& bad = GetParam();
    ASSERT_TRUE(open(400, 300));
    view.onSizes.clear();
    RecordingView other;
    // A copy, because resizeView takes a pointer to a modifiable rectangle and the test parameter
    // is const.
    ViewRect rect = bad.rect;
    const tresult result =
        view.frame->resizeView(bad.foreignView ? &other : &view, bad.nullRect ? nullptr : &rect);
    EXPECT_EQ(result, kInvalidArgument);
    EXPECT_EQ(windowSize(), (Size{400, 300}));
    EXPECT_TRUE(view.onSizes.empty());
}

// In the overflow row right minus left is 2147483647 + 2147483648 = 4294967295, which does not fit
// a 32-bit int, so the width has to be checked without trusting a plain int subtraction. The row
// with left 50 and right 40 has width -10 although both edges are positive.
INSTANTIATE_TEST_SUITE_P(
    Frame, EditorWindowBadRequests,
    ::testing::Values(BadRequest{"negative width", false, false, ViewRect(0, 0, -10, 300)},
                      BadRequest{"zero height", false, false, ViewRect(0, 0, 300, 0)},
                      BadRequest{"right left of left", false, false, ViewRect(50, 0, 40, 300)},
                      BadRequest{"overflowing width", false, false,
                                 ViewRect(-2147483647 - 1, 0, 2147483647, 300)},
                      BadRequest{"no rectangle", true, false, ViewRect(0, 0, 500, 300)},
                      BadRequest{"another view", false, true, ViewRect(0, 0, 500, 300)}),
    [](const ::testing::TestParamInfo<BadRequest>& paramInfo) {
        std::string name = paramInfo.param.what;
        // Gtest names may not contain spaces, so "zero height" becomes "zero_height".
        for (char& c : name)
            c = c == ' ' ? '_' : c;
        return name;
    });

TEST_F(EditorWindow, FrameOffersItselfAndTheRunLoopOnly) {
    ASSERT_TRUE(open(400, 300));
    // A null expected pointer means that the interface must be refused with kNoInterface.
    struct Case {
        const TUID& iid;
        void* expected;
    };
    IPlugFrame* frame = view.frame;
    const Case cases[] = {
        {FUnknown::iid, frame},
        {IPlugFrame::iid, frame},
        {Linux::IRunLoop::iid, static_cast<Linux::IRunLoop*>(&hostApp->runLoop())},
        {IPlugView::iid, nullptr},
    };
    for (const Case& c : cases) {
        // Starts out non-null, so the IPlugView case shows that a refused query writes null
        // instead of leaving the caller's pointer as it was.
        void* obj = reinterpret_cast<void*>(1);
        const tresult result = frame->queryInterface(c.iid, &obj);
        EXPECT_EQ(result, c.expected != nullptr ? kResultOk : kNoInterface);
        EXPECT_EQ(obj, c.expected);
    }
}

TEST_F(EditorWindow, AttachIsRefusedForABadSizeOrASecondTime) {
    window = std::make_unique<VST3EditorWindow>(&view, "T", nullptr);
    EXPECT_FALSE(window->attach(0, 300));
    EXPECT_FALSE(window->attach(400, -1));
    // Bad sizes are turned away before the view is touched, so there is no frame to withdraw and a
    // later attach with a good size still works.
    EXPECT_TRUE(view.calls.empty());
    ASSERT_TRUE(window->attach(400, 300));
    const size_t callsAfterFirst = view.calls.size();
    EXPECT_FALSE(window->attach(400, 300));
    EXPECT_EQ(view.calls.size(), callsAfterFirst);
}

TEST_F(EditorWindow, RefusedAttachWithdrawsTheFrameAndCannotBeShown) {
    view.attachResult = kResultFalse;
    window = std::make_unique<VST3EditorWindow>(&view, "T", nullptr);
    LogCapture log;
    EXPECT_FALSE(window->attach(400, 300));
    EXPECT_EQ(log.count("[VST3 Editor:] Failed to attach the plug-in view"), 1u);
    EXPECT_FALSE(window->isAttached());
    EXPECT_EQ(view.frame, nullptr);
    // The frame is set before attaching, so a refusal by the view has to take it back; otherwise
    // the view would keep a pointer into a window about to be deleted.
    EXPECT_EQ(view.calls.back(), "setFrame(null)");
    window->showAndActivate();
    EXPECT_FALSE(window->isVisible());
}

TEST_F(EditorWindow, CloseButtonHidesAndShowingAgainKeepsTheViewAttached) {
    ASSERT_TRUE(open(400, 300));
    // close() returns false because the window does not accept the close. It hides itself and sets
    // the closed-by-user mark, which the next show clears.
    EXPECT_FALSE(window->close()) << "the close is ignored";
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->wasClosedByUser());
    EXPECT_TRUE(window->isAttached());
    EXPECT_EQ(view.count("removed"), 0);
    window->showAndActivate();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->wasClosedByUser());
    EXPECT_EQ(view.count("attached"), 1);
}

} // namespace

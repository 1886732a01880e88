// The pointer animation: the shape of every tick, the window's life and its manners.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QScopeGuard>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <cmath>

#include "platform/DesktopSession.h"
#include "shell/AnimationUnit.h"
#include "tests/gui/WaitFor.h"
#include "ui/SubUnit.h"

namespace tw {
namespace {

// Passing no receiver delivers the pending deleteLater() deletions of all objects at once, without
// running timers or other events. A window that had scheduled its own deletion is therefore gone
// before the next AnimationWindows() call.
void FlushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Hidden windows count too, since topLevelWidgets() lists them whether shown or not; the tests
// rely on this to see a window that is kept or made ahead. The list is a copy, so a caller may
// delete windows while going through it.
QList<TAnimationForm*> AnimationWindows() {
    QList<TAnimationForm*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* a = qobject_cast<TAnimationForm*>(w)) out << a;
    return out;
}

// The rectangles of a QRegion never overlap, so their summed areas are the exact pixel count; an
// empty region gives 0.
int Area(const QRegion& r) {
    int n = 0;
    for (const QRect& rect : r) n += rect.width() * rect.height();
    return n;
}

// Rasterised curves and slopes may lose a pixel row at an edge.
void ExpectBoundsNear(const QRegion& r, const QRect& box) {
    // QRect's right() and bottom() are the last pixel inside, not one past it: a box at 100 of
    // width 50 ends at 149. Both sides use that convention, so the tolerance is one real pixel.
    const QRect bounds = r.boundingRect();
    EXPECT_NEAR(bounds.left(), box.left(), 1);
    EXPECT_NEAR(bounds.top(), box.top(), 1);
    EXPECT_NEAR(bounds.right(), box.right(), 1);
    EXPECT_NEAR(bounds.bottom(), box.bottom(), 1);
}

QRegion Rects(std::initializer_list<QRect> rects) {
    QRegion r;
    for (const QRect& rect : rects) r += rect;
    return r;
}

// The lines of ticks 5 to 14 are the same for both kinds, and for kinds without a shape.
TEST(AnimationRegion, LinesGrowThenSplit) {
    // The line lies on row 125 and grows by 8 pixels at each end per tick: 1, 17, 33, 49, 65, then
    // 80 wide, covering 85 to 164. From tick 11 the outer ends stay put and the gap opens from the
    // middle, each half being 8 * (15 - step) wide: 32 at tick 11, 8 at tick 14.
    const struct {
        int step;
        QRegion expected;
    } cases[] = {
        {5, Rects({QRect(125, 125, 1, 1)})},
        {6, Rects({QRect(117, 125, 17, 1)})},
        {7, Rects({QRect(109, 125, 33, 1)})},
        {8, Rects({QRect(101, 125, 49, 1)})},
        {9, Rects({QRect(93, 125, 65, 1)})},
        {10, Rects({QRect(85, 125, 80, 1)})},
        {11, Rects({QRect(85, 125, 32, 1), QRect(133, 125, 32, 1)})},
        {12, Rects({QRect(85, 125, 24, 1), QRect(141, 125, 24, 1)})},
        {13, Rects({QRect(85, 125, 16, 1), QRect(149, 125, 16, 1)})},
        {14, Rects({QRect(85, 125, 8, 1), QRect(157, 125, 8, 1)})},
    };
    for (int kind : {kAnimationCircle, kAnimationSquare, 0, 3})
        for (const auto& c : cases)
            EXPECT_EQ(AnimationRegion(c.step, kind), c.expected) << "step " << c.step << " kind " << kind;
}

TEST(AnimationRegion, ShrinkingCirclesAndTurningSquares) {
    const struct {
        int step;
        int diameter;
    } cases[] = {{0, 50}, {1, 40}, {2, 30}, {3, 20}, {4, 10}};
    // The box is centred on 125: at step 1 the diameter is 40, so a is 105 and the box covers 105
    // to 144.
    for (const auto& c : cases) {
        const int a = 125 - c.diameter / 2;
        const QRect box(a, a, c.diameter, c.diameter);
        const double r = c.diameter / 2.0;
        SCOPED_TRACE(c.step);

        const QRegion circle = AnimationRegion(c.step, kAnimationCircle);
        ExpectBoundsNear(circle, box);
        EXPECT_TRUE(circle.contains(QPoint(125, 125)));
        EXPECT_FALSE(circle.contains(box.topLeft()));
        EXPECT_FALSE(circle.contains(box.bottomRight()));
        // The 15 percent margin absorbs rasterising yet still tells a disc from its box: at step 4
        // a disc has about 79 pixels and may reach 90, while the full box has 100.
        EXPECT_NEAR(Area(circle), M_PI * r * r, 0.15 * M_PI * r * r);

        const QRegion square = AnimationRegion(c.step, kAnimationSquare);
        // Even ticks are upright squares with no slopes to rasterise, so they must match exactly;
        // ticks 1 and 3 are the turned ones and get tolerances.
        if (c.step % 2 == 0) {
            EXPECT_EQ(square, QRegion(box));
        } else {
            // Turned by 45 degrees: corners on the axes through the centre.
            ExpectBoundsNear(square, box);
            EXPECT_TRUE(square.contains(QPoint(125, 125)));
            EXPECT_TRUE(square.contains(QPoint(a + 2, 125)));
            // This point is inside the box but near its corner, so an upright square would contain
            // it and a turned one does not. The area check agrees: a turned square covers half its
            // box, 800 of 1600 pixels at step 1.
            EXPECT_FALSE(square.contains(QPoint(a + 2, a + 2)));
            EXPECT_NEAR(Area(square), 2 * r * r, 0.2 * 2 * r * r);
        }
    }
}

TEST(AnimationRegion, NoShapeOutsideTheDefinedTicks) {
    for (int step = 0; step < 5; ++step) {
        EXPECT_TRUE(AnimationRegion(step, 0).isEmpty());
        EXPECT_TRUE(AnimationRegion(step, 3).isEmpty());
    }
    EXPECT_TRUE(AnimationRegion(15, kAnimationCircle).isEmpty());
    EXPECT_TRUE(AnimationRegion(-1, kAnimationSquare).isEmpty());
}

class AnimationWindowTest : public ::testing::Test {
protected:
    // The window outlives its animation, so without this it would carry over into the next test
    // and upset the window counts there.
    void TearDown() override {
        for (TAnimationForm* w : AnimationWindows()) delete w;
        FlushDeletes();
    }
};

TEST_F(AnimationWindowTest, FifteenTicksAtThePointerThenHiddenForTheNextArrival) {
    QCursor::setPos(400, 300);
    StartAnimation(kAnimationCircle);
    QList<TAnimationForm*> windows = AnimationWindows();
    ASSERT_EQ(windows.size(), 1);
    TAnimationForm* form = windows[0];
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->AnimationKind, kAnimationCircle);
    // From idle, StartAnimation runs the first tick itself. AnimationStep names the next tick to
    // draw, so it is already 1 while the mask still shows step 0.
    EXPECT_EQ(form->AnimationStep, 1);
    EXPECT_TRUE(form->AnimationTimer->isActive());
    EXPECT_EQ(form->AnimationTimer->interval(), 50);
    EXPECT_EQ(form->mask(), AnimationRegion(0, kAnimationCircle));
    EXPECT_EQ(form->pos(), QPoint(276, 175));  // the centre one pixel right of the hot spot

    QSet<QRgb> colours{form->Color().rgb()};
    // The ticks are called by hand and the loop runs no events, so the 50 ms timer cannot slip in
    // ticks of its own and shift the step.
    for (int step = 1; step < kAnimationTicks; ++step) {
        QCursor::setPos(100 + step, 200);
        form->AnimationTimerTimer();
        colours << form->Color().rgb();
        ASSERT_EQ(AnimationWindows().size(), 1) << step;
        EXPECT_EQ(form->mask(), AnimationRegion(step, kAnimationCircle)) << step;
        // The pointer moves before each tick, so the window has to follow it rather than keep its
        // starting place: at step 3 the pointer is at 103 and the window's left edge at -21.
        EXPECT_EQ(form->pos(), QPoint(100 + step - 124, 75)) << step;
    }
    EXPECT_TRUE(form->isVisible());
    // Only a second colour is asked for, not fifteen different ones, because random colours may
    // repeat.
    EXPECT_GT(colours.size(), 1);  // a fresh random colour every tick
    form->AnimationTimerTimer();   // the 16th tick hides it
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->AnimationTimer->isActive());
    // Had hiding the window also scheduled its deletion, it would vanish here and the next check
    // would fail.
    FlushDeletes();
    EXPECT_EQ(AnimationWindows(), QList<TAnimationForm*>{form}) << "kept for the next arrival";

    // The next arrival shows the same window from its first tick, with its kind.
    QCursor::setPos(400, 300);
    StartAnimation(kAnimationSquare);
    EXPECT_EQ(AnimationWindows(), QList<TAnimationForm*>{form});
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->AnimationKind, kAnimationSquare);
    EXPECT_EQ(form->AnimationStep, 1);
    EXPECT_TRUE(form->AnimationTimer->isActive());
    EXPECT_EQ(form->mask(), AnimationRegion(0, kAnimationSquare));
    EXPECT_EQ(form->pos(), QPoint(276, 175));
}

TEST_F(AnimationWindowTest, AnArrivalDuringTheAnimationStartsItAgainInTheSameWindow) {
    StartAnimation(kAnimationSquare);
    TAnimationForm* form = AnimationWindows().value(0);
    ASSERT_NE(form, nullptr);
    for (int step = 1; step < 8; ++step) form->AnimationTimerTimer();
    ASSERT_EQ(form->AnimationStep, 8);

    // A burst: still the one window, from its first tick, with the last kind asked for.
    for (int i = 0; i < 200; ++i) StartAnimation(i % 2 ? kAnimationCircle : kAnimationSquare);
    ASSERT_EQ(AnimationWindows().size(), 1);
    EXPECT_EQ(AnimationWindows()[0], form);
    EXPECT_EQ(form->AnimationKind, kAnimationCircle);
    // The ticks just run: the first tick may wait for the next frame.
    ASSERT_TRUE(test::WaitFor([form] { return form->AnimationStep > 0; }));
    EXPECT_EQ(form->AnimationStep, 1) << "one first tick for the whole burst";
    EXPECT_EQ(form->mask(), AnimationRegion(0, kAnimationCircle));
    EXPECT_TRUE(form->AnimationTimer->isActive());

    // It ends on its own; the next arrival starts the same window from its first tick.
    ASSERT_TRUE(test::WaitFor([form] { return !form->isVisible() && !form->AnimationTimer->isActive(); }));
    StartAnimation(kAnimationSquare);
    ASSERT_EQ(AnimationWindows(), QList<TAnimationForm*>{form});
    EXPECT_EQ(form->AnimationStep, 1);
    EXPECT_TRUE(form->isVisible());
}

// Made a moment after the start, hidden, and then the window of the first arrival; not
// where the animation is off or cannot be shown.
TEST_F(AnimationWindowTest, IsMadeAheadOnlyWhereItWillBeShown) {
    const int savedKind = Options.AnimationMouse;
    const std::function<bool()> savedPlatform = PlatformShowsShapesAtPointer;
    // A failed ASSERT returns from the test at once; the guard puts both globals back on that path
    // too, so later tests don't run with the stubs.
    const auto restore = qScopeGuard([&] {
        Options.AnimationMouse = savedKind;
        PlatformShowsShapesAtPointer = savedPlatform;
    });
    struct Case {
        const char* name;
        int kind;
        bool platformShows;
        bool made;
    };
    for (const Case& c : {Case{"animation on", kAnimationCircle, true, true}, Case{"animation off", 0, true, false},
                          Case{"no shapes at the pointer", kAnimationCircle, false, false}}) {
        SCOPED_TRACE(c.name);
        Options.AnimationMouse = c.kind;
        PlatformShowsShapesAtPointer = [shows = c.platformShows] { return shows; };
        QObject owner;
        PrepareAnimationAhead(&owner);
        EXPECT_EQ(AnimationWindow(), nullptr) << "made at once, not at a quiet moment";
        // A timer of the same delay started after it fires after it.
        bool due = false;
        QTimer::singleShot(kAnimationAheadDelay, [&due] { due = true; });
        ASSERT_TRUE(test::WaitFor([&] { return due; }));
        ASSERT_EQ(AnimationWindows().size(), c.made ? 1 : 0);
        if (!c.made) continue;
        TAnimationForm* form = AnimationWindows()[0];
        EXPECT_EQ(AnimationWindow(), form);
        EXPECT_FALSE(form->isVisible());
        EXPECT_FALSE(form->AnimationTimer->isActive());
        StartAnimation(kAnimationCircle);
        EXPECT_EQ(AnimationWindows(), QList<TAnimationForm*>{form});
        EXPECT_TRUE(form->isVisible());
        // The next case expects AnimationWindow() to be null at its start, so deleting the window
        // must also clear what that function returns.
        delete form;
    }
    // The owner gone first: nothing is made afterwards.
    Options.AnimationMouse = kAnimationCircle;
    PlatformShowsShapesAtPointer = [] { return true; };
    {
        QObject owner;
        PrepareAnimationAhead(&owner);
    }
    // Waiting out the full delay matters: checked earlier, the list would be empty merely because
    // nothing was due yet.
    bool due = false;
    QTimer::singleShot(kAnimationAheadDelay, [&due] { due = true; });
    ASSERT_TRUE(test::WaitFor([&] { return due; }));
    EXPECT_TRUE(AnimationWindows().isEmpty());
}

TEST_F(AnimationWindowTest, TakesNoFocusAndNoInput) {
    QWidget other;
    other.show();
    other.activateWindow();
    // The other window must really be active first, or finding it still active afterwards would
    // prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));

    StartAnimation(kAnimationCircle);
    TAnimationForm* form = AnimationWindows().value(0);
    ASSERT_NE(form, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &other);
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowTransparentForInput);
    EXPECT_TRUE(flags & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(form->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(form->isEnabled());
    EXPECT_EQ(form->focusPolicy(), Qt::NoFocus);
}

TEST_F(AnimationWindowTest, KindWithoutShapeShowsNothingUntilTheLines) {
    StartAnimation(7);
    TAnimationForm* form = AnimationWindows().value(0);
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->isVisible());  // an empty mask would show the whole square window
    // StartAnimation ran tick 0 and these calls run 1 to 4, all with an empty region for kind 7.
    // The following call is tick 5, whose single dot at the centre is the first thing to show.
    for (int step = 1; step < 5; ++step) form->AnimationTimerTimer();
    EXPECT_FALSE(form->isVisible());
    form->AnimationTimerTimer();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->mask(), AnimationRegion(5, 7));
}

TEST_F(AnimationWindowTest, NothingWhereThePlatformCannotShapeAWindowAtThePointer) {
    // On Wayland the window would be an opaque square wherever the compositor puts it.
    const std::function<bool()> saved = PlatformShowsShapesAtPointer;
    // Only EXPECT checks stand between this and the restore below; an ASSERT there could return
    // early and leave the stub in place for later tests.
    PlatformShowsShapesAtPointer = [] { return false; };
    StartAnimation(kAnimationCircle);
    StartAnimation(kAnimationSquare);
    // Gives anything the two starts may have put off a chance to run before the windows are
    // counted.
    QCoreApplication::processEvents();
    EXPECT_TRUE(AnimationWindows().isEmpty());
    PlatformShowsShapesAtPointer = saved;
    // The same call now makes a window, which shows that the platform answer alone held it back.
    StartAnimation(kAnimationCircle);
    EXPECT_EQ(AnimationWindows().size(), 1);
}

}  // namespace
}  // namespace tw

// The window work of arrivals on a real X server: however fast messages come, the event
// window is painted at most once a frame, and an arrival does not wait for the X server;
// a raise asks the server what the window manager offers only after that has changed.
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "platform/KeyGuard.h"
#include "shell/AnimationUnit.h"
#include "shell/EventUnit.h"
#include "tests/gui/MainFormFixture.h"
#include "tests/gui/WaitFor.h"
#include "tests/gui/XcbRoundTrips.h"
#include "tests/support/Bounded.h"

namespace tw::test {
namespace {

constexpr int kFrameMs = 16;
// Two paints of one widget closer than this fall in one frame (timers may fire a little
// early, and a paint follows its update by a moment).
constexpr qint64 kSameFrameNs = 12'000'000;
// Far more arrivals than frames go by while they come, and, with the ones before them,
// fewer than the 256 that may wait unread.
constexpr int kBurst = 200;
constexpr size_t kMemoryGrowth = size_t{256} << 20;

// The times of the Paint events that the widgets of the event window receive.
class PaintTimes : public QObject {
public:
    PaintTimes() {
        clock_.start();
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~PaintTimes() override { QCoreApplication::instance()->removeEventFilter(this); }

    void Clear() { times_.clear(); }
    size_t Of(const QObject* widget) const { return times_.value(widget).size(); }
    qint64 MsSinceLast() const {
        qint64 last = 0;
        for (const QList<qint64>& t : times_) last = std::max(last, t.back());
        return (clock_.nsecsElapsed() - last) / 1'000'000;
    }
    // The widget that was painted twice closest together: its name and the gap.
    std::pair<QString, qint64> Closest() const {
        std::pair<QString, qint64> closest{QString(), std::numeric_limits<qint64>::max()};
        for (auto it = times_.begin(); it != times_.end(); ++it)
            for (qsizetype i = 1; i < it->size(); ++i)
                if (it->at(i) - it->at(i - 1) < closest.second)
                    closest = {QString::fromLatin1(it.key()->metaObject()->className()) + QLatin1Char(' ') +
                                   it.key()->objectName(),
                               it->at(i) - it->at(i - 1)};
        return closest;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            qobject_cast<const TEventForm*>(static_cast<QWidget*>(watched)->window()))
            times_[watched].append(clock_.nsecsElapsed());
        return false;
    }

private:
    QElapsedTimer clock_;
    QHash<const QObject*, QList<qint64>> times_;
};

bool AnimationShown() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<TAnimationForm*>(w) && w->isVisible()) return true;
    return false;
}

class WindowWorkTest : public MainFormTest {
protected:
    // A MESSAGE from PEERA under the handle name `handle`, which its event line shows.
    void InjectMessageFrom(const std::string& handle, int id) {
        Inject("TWMESSAGE:MESSAGE&|10.0.0.1&|Tellwater2&|" + handle + "&|PEERA&|10.0.0.2&|Tellwater2&|MID" +
               std::to_string(id) + "&|text");
    }
    // `count` arrivals in one turn, and the event window shown, painted and quiet
    // afterwards (and the animation running, or not).
    void ArriveAndSettle(const std::string& handle, int count, int& id, bool animation) {
        PaintTimes paints;
        for (int i = 0; i < count; ++i) InjectMessageFrom(handle, ++id);
        EndTurn();
        ASSERT_TRUE(WaitFor([&] {
            return EventForm && EventForm->isVisible() && EventForm->windowHandle()->isExposed() &&
                   !EventForm->ViewPending() && paints.Of(EventForm->scMessage->viewport()) > 0 &&
                   paints.MsSinceLast() >= 100 && AnimationShown() == animation;
        })) << "the event window did not show the lines "
            << handle;
    }
};

TEST_F(WindowWorkTest, ArrivalsWaitForNoReplyAndPaintTheEventWindowAtMostOnceAFrame) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const ResidentGuard memory(kMemoryGrowth);
    // The layer that counts the round trips is there: a reply waited for is counted.
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    const size_t probe = XcbRoundTrips();
    std::free(xcb_get_input_focus_reply(x11->connection(), xcb_get_input_focus(x11->connection()), nullptr));
    ASSERT_EQ(XcbRoundTrips(), probe + 1);

    form->show();
    int id = 0;
    // The pointer animation on is the default; it ends before the next round if it runs.
    for (const bool animation : {false, true}) {
        SCOPED_TRACE(animation ? "pointer animation on" : "pointer animation off");
        Options.AnimationMouse = animation ? kAnimationCircle : 0;
        ClearRecvMessages(RecvMessages);
        // Away from the centre, where the windows open: the animation covers none of them.
        QCursor::setPos(100, 100);
        // The first arrival opens the event window, the next ones raise it and fill its
        // view, which then scrolls, as in a program that has run for a while (showing
        // the scroll bar the first time costs the window one more paint).
        ArriveAndSettle("opening", 1, id, animation);
        ArriveAndSettle("filling", 30, id, animation);
        QPlainTextEdit* view = EventForm->scMessage;
        const size_t linesBefore = EventForm->LineCount();

        PaintTimes paints;
        const size_t tripsBefore = XcbRoundTrips();
        QElapsedTimer burst;
        burst.start();
        // One datagram a turn, as fast as the event loop takes them.
        for (int i = 0; i < kBurst; ++i) {
            InjectMessageFrom("user" + std::to_string(i), ++id);
            QCoreApplication::processEvents();
        }
        // The last lines go into the view with the next frame, and are painted then.
        ASSERT_TRUE(WaitFor([&] { return !EventForm->ViewPending(); }));
        QCoreApplication::processEvents();
        const qint64 elapsedMs = burst.elapsed();
        const size_t trips = XcbRoundTrips() - tripsBefore;

        // What the user sees is unchanged: every line in its order, the newest in sight.
        ASSERT_EQ(EventForm->LineCount(), linesBefore + kBurst);
        const QStringList rows = EventForm->ShownText().split(QLatin1Char('\n'));
        ASSERT_EQ(static_cast<size_t>(rows.size()), EventForm->LineCount());
        for (int i = 0; i < kBurst; ++i)
            ASSERT_TRUE(rows[rows.size() - kBurst + i].endsWith(QStringLiteral("【メッセージ受信】 user%1").arg(i)))
                << rows[rows.size() - kBurst + i].toStdString();
        EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());

        std::printf("%s: %d arrivals in %lld ms, %zu paints of the view, %zu round trips to the X server\n",
                    animation ? "animation on" : "animation off", kBurst, static_cast<long long>(elapsedMs),
                    paints.Of(view->viewport()), trips);
        // At most one paint of each part of the window a frame, and the view was painted.
        const qint64 frames = elapsedMs / kFrameMs + 2;
        ASSERT_GE(kBurst, 4 * frames) << "the burst took " << elapsedMs
                                      << " ms: too slow to tell arrivals from frames";
        EXPECT_GE(paints.Of(view->viewport()), 1u);
        const auto [widget, gapNs] = paints.Closest();
        EXPECT_GE(gapNs, kSameFrameNs) << widget.toStdString() << " was painted twice within " << gapNs / 1000
                                       << " us; its paints: " << paints.Of(view->viewport()) << " in " << elapsedMs
                                       << " ms";
        // No arrival waits for the X server: what waits is a frame's work. Painting the
        // event window waits once (Qt's backing store); the animation's tick asks where
        // the pointer is and paints its own window.
        const qint64 perFrame = animation ? 3 : 1;
        EXPECT_LE(static_cast<qint64>(trips), perFrame * frames)
            << trips << " round trips to the X server for " << kBurst << " arrivals in " << elapsedMs << " ms";
        // The next round starts without the animation of this one.
        ASSERT_TRUE(WaitFor([] { return !AnimationShown(); }));
    }
}

// The pointer animation on the X server: each tick shows the tick's colour inside its
// shape, and the server fills the window itself, so that a tick asks it one thing only,
// where the pointer is (painting an image of the window and sending it waits once more).
TEST(AnimationOnX, TheServerFillsTheShapeAndATickWaitsOnlyForThePointer) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    // The screen is read through a connection of its own, which sees only what the
    // program's connection has sent: nothing of a tick may wait there for a later flush.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> own(c, xcb_disconnect);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    ASSERT_EQ(screen->root_depth, 24) << "reads the screen as 24-bit true colour";
    // The colour on the screen at (x, y), as 0xRRGGBB.
    const auto shown = [&](int x, int y) {
        xcb_get_image_reply_t* image =
            xcb_get_image_reply(c,
                                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, static_cast<int16_t>(x),
                                              static_cast<int16_t>(y), 1, 1, ~0u),
                                nullptr);
        uint32_t pixel = 0;
        if (image && xcb_get_image_data_length(image) >= 4) std::memcpy(&pixel, xcb_get_image_data(image), 4);
        std::free(image);
        return pixel & 0xFFFFFFu;
    };
    const QPoint pointer(300, 300);
    QCursor::setPos(pointer);
    ASSERT_TRUE(WaitFor([&] { return QCursor::pos() == pointer; }));
    const QPoint centre = pointer + QPoint(1, 0);

    StartAnimation(kAnimationCircle);
    TAnimationForm* form = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TAnimationForm*>(w)) form = f;
    ASSERT_NE(form, nullptr);
    // Up and left of the pointer, where its arrow does not lie, inside the circle of the
    // first ticks; outside it, what was there before.
    const QPoint inside = centre - QPoint(8, 8);
    const QPoint outside = centre - QPoint(40, 40);
    const uint32_t before = shown(outside.x(), outside.y());
    for (int step = 1; step <= 3; ++step) {
        ASSERT_TRUE(WaitFor([&] { return form->AnimationStep == step; }));
        EXPECT_EQ(shown(inside.x(), inside.y()), form->Color().rgb() & 0xFFFFFFu) << "tick " << step;
        EXPECT_EQ(shown(outside.x(), outside.y()), before) << "tick " << step;
    }

    // The shape follows the pointer from tick to tick.
    const QPoint moved(500, 420);
    QCursor::setPos(moved);
    ASSERT_TRUE(WaitFor([&] { return QCursor::pos() == moved; }));
    const int next = form->AnimationStep + 1;
    ASSERT_TRUE(WaitFor([&] { return form->AnimationStep == next; }));
    const QPoint there = moved + QPoint(1, 0) - QPoint(6, 6);
    EXPECT_EQ(shown(there.x(), there.y()), form->Color().rgb() & 0xFFFFFFu) << "tick " << next;
    EXPECT_EQ(shown(inside.x(), inside.y()), before) << "tick " << next << ", where the pointer was";

    // Later ticks (after the first, which makes and maps the window): one round trip each.
    ASSERT_LT(form->AnimationStep, 5);
    ASSERT_TRUE(WaitFor([&] { return form->AnimationStep == 5; }));
    const size_t trips = XcbRoundTrips();
    ASSERT_TRUE(WaitFor([&] { return form->AnimationStep == 14; }));
    EXPECT_LE(XcbRoundTrips() - trips, 9u) << "round trips in 9 ticks";
    QPointer<TAnimationForm> gone(form);
    ASSERT_TRUE(WaitFor([&] { return !gone || !gone->isVisible(); }));
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return atom;
}

// Sees the root window's _NET_SUPPORTED change pass through the program's event loop.
class SupportedChanges : public QAbstractNativeEventFilter {
public:
    SupportedChanges(xcb_window_t root, xcb_atom_t supported) : root_(root), supported_(supported) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~SupportedChanges() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    int Seen() const { return seen_; }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if (type == "xcb_generic_event_t" && (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
            if (change->window == root_ && change->atom == supported_) ++seen_;
        }
        return false;
    }

private:
    xcb_window_t root_;
    xcb_atom_t supported_;
    int seen_ = 0;
};

// The tests play the window manager on a server that has none: they write what the root
// window's _NET_SUPPORTED offers, as a window manager does when it starts or is replaced,
// and raise a window shown on Qt's connection.
class RaiseWithoutFocusOnX : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        ASSERT_NE(x11, nullptr);
        c = x11->connection();
        root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        supported = Atom(c, "_NET_SUPPORTED");
        window.setWindowTitle(QStringLiteral("raised"));
        window.show();
        ASSERT_TRUE(WaitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    }
    void TearDown() override {
        if (!c) return;
        xcb_delete_property(c, root, supported);
        xcb_flush(c);
    }
    void Offer(const std::vector<xcb_atom_t>& atoms) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, supported, XCB_ATOM_ATOM, 32,
                            static_cast<uint32_t>(atoms.size()), atoms.data());
        xcb_flush(c);
    }

    xcb_connection_t* c = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    xcb_atom_t supported = XCB_ATOM_NONE;
    QWidget window;
};

TEST_F(RaiseWithoutFocusOnX, FollowsWhatTheWindowManagerOffersAndAsksOnlyAfterItChanges) {
    const xcb_atom_t check = Atom(c, "_NET_SUPPORTING_WM_CHECK");
    xcb_get_property_reply_t* manager =
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    const bool managed = manager && manager->format != 0;
    std::free(manager);
    ASSERT_FALSE(managed) << "runs only on an X server without a window manager";

    const xcb_atom_t restack = Atom(c, "_NET_RESTACK_WINDOW");
    const xcb_atom_t other = Atom(c, "_NET_ACTIVE_WINDOW");
    // Each state is read once it has changed; until it changes again a raise asks nothing.
    for (const bool offered : {false, true, false}) {
        SCOPED_TRACE(offered ? "_NET_RESTACK_WINDOW offered" : "_NET_RESTACK_WINDOW not offered");
        Offer(offered ? std::vector<xcb_atom_t>{other, restack} : std::vector<xcb_atom_t>{other});
        EXPECT_TRUE(WaitFor([&] { return RaiseWithoutFocus(&window) == offered; }));
        const size_t before = XcbRoundTrips();
        for (int i = 0; i < 10; ++i) EXPECT_EQ(RaiseWithoutFocus(&window), offered);
        EXPECT_EQ(XcbRoundTrips(), before);
    }
}

// The event window built ahead at a quiet moment also learns what the window manager
// offers, so that its first raise after a burst of lines does not wait for the server.
TEST_F(RaiseWithoutFocusOnX, IsLearnedWhenTheEventWindowIsBuiltAhead) {
    // What was known is out of date once the offer changes (here: nothing to restack with).
    RaiseWithoutFocus(&window);
    SupportedChanges changes(root, supported);
    Offer({Atom(c, "_NET_ACTIVE_WINDOW")});
    ASSERT_TRUE(WaitFor([&] { return changes.Seen() > 0; }));

    {
        QObject owner;
        PrepareEventWindowAhead(&owner);
        ASSERT_TRUE(WaitFor([] { return EventWindowAhead() != nullptr; }));
        const size_t before = XcbRoundTrips();
        EXPECT_FALSE(RaiseWithoutFocus(&window));
        EXPECT_EQ(XcbRoundTrips(), before) << "the raise asked the server what the window manager offers";
    }
    EXPECT_EQ(EventWindowAhead(), nullptr);
}

}  // namespace
}  // namespace tw::test

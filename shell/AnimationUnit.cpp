#include "shell/AnimationUnit.h"

#include <QCoreApplication>
#include <QCursor>
#include <QPainter>
#include <QPointer>
#include <QPolygon>
#include <QRandomGenerator>
#include <QTimer>

#include "platform/DesktopSession.h"
#include "ui/SubUnit.h"

namespace tw {
namespace {

constexpr int kCentre = 125;
constexpr int kTickInterval = 50;
// A restart's first tick follows the last tick by at least a frame of a 60 Hz screen, so
// that arrivals faster than frames move and paint the window once a frame.
constexpr int kFrameInterval = 16;

// The one animation window, running or kept hidden for the next animation.
QPointer<TAnimationForm> kept;

TAnimationForm* KeptWindow() {
    if (kept) return kept;
    kept = new TAnimationForm;
    // It lives as long as the program runs, and goes before the application does.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, kept, [] { delete kept; });
    return kept;
}

// (left, top)-(right, bottom) with right and bottom excluded.
QRect Span(int left, int top, int right, int bottom) {
    return QRect(left, top, right - left, bottom - top);
}

QRegion ShrinkingShape(int step, int kind) {
    // The box closes in on the centre: 100 to 150 at step 0, 120 to 130 at step 4.
    const int a = 100 + 5 * step;
    const int b = 150 - 5 * step;
    if (kind == kAnimationCircle) return QRegion(Span(a, a, b, b), QRegion::Ellipse);
    if (kind == kAnimationSquare) {
        // Even steps give the square, odd ones a diamond whose corners are the midpoints of the
        // same box's sides.
        if (step % 2 == 0) return QRegion(Span(a, a, b, b));
        const QPolygon diamond({QPoint(a, kCentre), QPoint(kCentre, a), QPoint(b, kCentre), QPoint(kCentre, b)});
        return QRegion(diamond, Qt::WindingFill);
    }
    return QRegion();
}

}  // namespace

QRegion AnimationRegion(int step, int kind) {
    if (step < 0 || step >= kAnimationTicks) return QRegion();
    if (step < 5) return ShrinkingShape(step, kind);
    if (step < 10) {
        // A line one pixel high grows from the centre: 1 pixel wide at step 5, 65 pixels (93 to
        // 158) at step 9.
        const int d = 8 * (step - 5);
        return QRegion(Span(kCentre - d, kCentre, kCentre + 1 + d, kCentre + 1));
    }
    // A gap opens in an 80 pixel line: none at step 10, and at step 14 it runs from 93 to 157,
    // leaving 8 pixels at each end.
    const int d = 8 * (step - 10);
    return QRegion(Span(85, kCentre, 165, kCentre + 1))
        .subtracted(QRegion(Span(kCentre - d, kCentre, kCentre + d, kCentre + 1)));
}

TAnimationForm::TAnimationForm() : QWidget(nullptr) {
    setObjectName(QStringLiteral("AnimationForm"));
    // Shown at the pointer for a moment: never activated, never focused, and clicks
    // go through to whatever lies beneath.
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput |
                   Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_QuitOnClose, false);  // closing it must never end the program
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setEnabled(false);
    resize(kAnimationWindowSize, kAnimationWindowSize);
    // A tick changes the colour of the whole window: where the X server can fill it, that
    // is one request, instead of painting an image of the window and sending it.
    if (fill_.Attach(this)) {
        setAttribute(Qt::WA_PaintOnScreen);
        setAttribute(Qt::WA_NoSystemBackground);
    }

    AnimationTimer = new QTimer(this);
    AnimationTimer->setInterval(kTickInterval);
    connect(AnimationTimer, &QTimer::timeout, this, &TAnimationForm::AnimationTimerTimer);
}

void TAnimationForm::AnimationTimerTimer() {
    sinceTick_.start();
    const int s = AnimationStep;
    FColor = QColor::fromRgb(QRandomGenerator::global()->bounded(0xFFFFFFu));
    if (s >= kAnimationTicks) {
        AnimationTimer->stop();
        // Kept for the next animation.
        hide();
        return;
    }
    const QRegion region = AnimationRegion(s, AnimationKind);
    if (region.isEmpty()) {
        // An empty mask would show the whole window; with no shape, show nothing.
        hide();
    } else {
        setMask(region);
    }
    AnimationStep = s + 1;
    if (fill_.Attached())
        fill_.Fill(FColor);
    else
        update();
    if (!region.isEmpty()) FormPaint();
    // The tick's shape, colour and place leave together, now: nothing else may be sent on
    // Qt's connection before the next tick.
    fill_.Flush();
}

void TAnimationForm::FormPaint() {
    const std::optional<QPoint> own = PointerOnOwnConnection();
    const QPoint p = own ? *own : QCursor::pos();
    move(p.x() - 124, p.y() - 125);
    if (!isVisible()) {
        show();
        raise();
    }
}

QPaintEngine* TAnimationForm::paintEngine() const {
    return fill_.Attached() ? nullptr : QWidget::paintEngine();
}

void TAnimationForm::paintEvent(QPaintEvent*) {
    if (fill_.Attached()) return;  // the X server fills what is exposed
    QPainter painter(this);
    painter.fillRect(rect(), FColor);
}

void TAnimationForm::Restart(int kind) {
    AnimationKind = kind;
    AnimationStep = 0;
    AnimationTimer->start();
    if (restartPending_) return;
    restartPending_ = true;
    const auto firstTick = [this] {
        restartPending_ = false;
        if (AnimationStep == 0) AnimationTimerTimer();
    };
    const qint64 since = sinceTick_.isValid() ? sinceTick_.elapsed() : kFrameInterval;
    if (since >= kFrameInterval)
        QMetaObject::invokeMethod(this, firstTick, Qt::QueuedConnection);
    else
        QTimer::singleShot(static_cast<int>(kFrameInterval - since), Qt::PreciseTimer, this, firstTick);
}

void StartAnimation(int kind) {
    // Without the pointer's place and a window shape (Wayland) the shape would be an
    // opaque square somewhere on the screen: nothing is shown instead.
    if (PlatformShowsShapesAtPointer && !PlatformShowsShapesAtPointer()) return;
    TAnimationForm* form = KeptWindow();
    if (form->AnimationTimer->isActive()) {
        form->Restart(kind);
        return;
    }
    form->AnimationKind = kind;
    form->AnimationStep = 0;
    form->AnimationTimer->start();
    form->AnimationTimerTimer();
}

TAnimationForm* AnimationWindow() {
    return kept;
}

void PrepareAnimationAhead(QObject* owner) {
    if (!owner) return;
    QTimer::singleShot(kAnimationAheadDelay, owner, [] {
        if (Options.AnimationMouse == 0 || (PlatformShowsShapesAtPointer && !PlatformShowsShapesAtPointer())) return;
        KeptWindow();
        // The pointer's own connection is made at its first use.
        PointerOnOwnConnection();
    });
}

}  // namespace tw

#pragma once
// The pointer animation: a short-lived coloured shape at the mouse pointer. The window
// runs 15 ticks of 50 ms and then hides itself. There is at most one, made once and kept
// hidden between animations: an arrival while it runs starts it again from the first
// tick, so a burst of messages costs one window, and a later arrival shows the same
// window again rather than making a new one.

#include <QColor>
#include <QElapsedTimer>
#include <QRegion>
#include <QWidget>

#include "platform/ServerFill.h"

class QTimer;

namespace tw {

inline constexpr int kAnimationCircle = 1;
inline constexpr int kAnimationSquare = 2;
inline constexpr int kAnimationTicks = 15;
inline constexpr int kAnimationWindowSize = 250;
// How long after the start the window is made ahead (PrepareAnimationAhead).
inline constexpr int kAnimationAheadDelay = 250;

// The visible shape of tick `step` (0 to 14) for `kind`, in window co-ordinates with
// the centre at (125, 125). Empty where no shape is defined (unknown kinds in the
// first five ticks, steps outside 0 to 14).
QRegion AnimationRegion(int step, int kind);

class TAnimationForm : public QWidget {
    Q_OBJECT
public:
    TAnimationForm();  // FormCreate

    int AnimationKind = 0;
    int AnimationStep = 0;
    QTimer* AnimationTimer;
    QColor Color() const { return FColor; }

    // From the first tick again with the given kind. The first tick runs once the
    // event loop is next free, and no sooner than a frame after the last tick, so many
    // restarts in one turn or one frame cost one tick.
    void Restart(int kind);

public slots:
    void AnimationTimerTimer();
    // Moves the window, without activating it, so that the shape's centre sits one
    // pixel right of the pointer's hot spot.
    void FormPaint();

protected:
    void paintEvent(QPaintEvent* event) override;
    // None where the X server fills the window: Qt then keeps no image of it.
    QPaintEngine* paintEngine() const override;

private:
    QColor FColor;
    TServerFill fill_;
    bool restartPending_ = false;
    QElapsedTimer sinceTick_;  // since the last tick
};

// Starts the animation of the given kind (the value of AnimationMouse): the window
// shown from its first tick, or the running one started again.
void StartAnimation(int kind);
// The animation window while it exists (shown or kept hidden), else nullptr.
TAnimationForm* AnimationWindow();
// Makes the animation window, and the pointer's connection, a moment after the start
// (when the animation is on and the platform can show it), so that the first arrival
// shows a window that exists already. `owner` (the main window) ends the wait.
void PrepareAnimationAhead(QObject* owner);

}  // namespace tw

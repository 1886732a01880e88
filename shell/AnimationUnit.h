#pragma once
// The pointer animation: a short-lived coloured shape at the mouse pointer. Each
// window runs 15 ticks of 50 ms and then closes itself; several may run at once.

#include <QColor>
#include <QRegion>
#include <QWidget>

class QTimer;

namespace tw {

inline constexpr int kAnimationCircle = 1;
inline constexpr int kAnimationSquare = 2;
inline constexpr int kAnimationTicks = 15;
inline constexpr int kAnimationWindowSize = 250;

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

public slots:
    void AnimationTimerTimer();
    // Moves the window, without activating it, so that the shape's centre sits one
    // pixel right of the pointer's hot spot.
    void FormPaint();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor FColor;
};

// Starts one animation window of the given kind (the value of AnimationMouse).
void StartAnimation(int kind);

}  // namespace tw

#pragma once
// A window of one colour that the X server fills by itself: the window's background is
// the colour, so showing, reshaping and recolouring it send no image and wait for no
// reply. Elsewhere (no X11, or a screen without true colours) the window paints as any
// other.

#include <QColor>
#include <QPoint>
#include <cstdint>
#include <optional>

class QWidget;

namespace tw {

class TServerFill {
public:
    // Creates the window's native window and takes over its filling. False where the
    // platform cannot; the window then paints itself.
    bool Attach(QWidget* window);
    bool Attached() const { return window_ != 0; }
    // The whole window in this colour, now and on every exposure; sent with the next
    // Flush.
    void Fill(const QColor& colour);
    // Sends what was asked of the window (by this and by Qt) to the X server now.
    void Flush();

private:
    void* connection_ = nullptr;
    uint32_t window_ = 0;
    uint32_t red_ = 0, green_ = 0, blue_ = 0, opaque_ = 0;  // the visual's channel masks
};

// Where the pointer is, in the co-ordinates of QCursor::pos, asked over an X connection of
// the program's own that no other thread reads: the answer wakes only the caller, where
// on Qt's connection it first wakes Qt's reading thread. None where that cannot be (no
// X11, a scaled or second screen, no connection); ask QCursor::pos then.
std::optional<QPoint> PointerOnOwnConnection();

}  // namespace tw

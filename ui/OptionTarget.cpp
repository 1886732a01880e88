#include "ui/OptionTarget.h"

#include <QWidget>
#include <QWindow>

namespace tw {

void SetWindowTopMost(QWidget* window, bool on) {
    if (!window || bool(window->windowFlags() & Qt::WindowStaysOnTopHint) == on) return;
    Qt::WindowFlags flags = window->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    if (window->isVisible() && window->windowHandle()) {
        // Told to the window system through the window itself, so nothing is unmapped.
        window->overrideWindowFlags(flags);
        window->windowHandle()->setFlags(flags);
        return;
    }
    window->setWindowFlags(flags);  // a hidden window stays hidden
}

}  // namespace tw

#include "platform/KeyGuard.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <cstdlib>

namespace tw {
namespace {

QSet<quint32> XcbKeysHeld() {
    QSet<quint32> held;
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return held;
    xcb_query_keymap_reply_t* reply = xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr);
    if (!reply) return held;
    for (unsigned byte = 0; byte < 32; ++byte)
        for (unsigned bit = 0; bit < 8; ++bit)
            if (reply->keys[byte] & (1u << bit)) held.insert(byte * 8 + bit);
    std::free(reply);
    return held;
}

// One filter on the application for all guarded windows: key events go to the focus
// widget inside a window, not to the window itself.
class TKeyGuardFilter : public QObject {
public:
    void Guard(QWidget* window) {
        windows_.insert(window, QSet<quint32>());
        connect(window, &QObject::destroyed, this, [this, window] { windows_.remove(window); });
    }
    bool Guarded(const QWidget* window) const { return windows_.contains(const_cast<QWidget*>(window)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::WindowActivate && type != QEvent::KeyPress && type != QEvent::KeyRelease &&
            type != QEvent::ShortcutOverride)
            return false;
        if (windows_.isEmpty() || !watched->isWidgetType()) return false;
        QWidget* window = static_cast<QWidget*>(watched)->window();
        auto it = windows_.find(window);
        if (it == windows_.end()) return false;
        if (type == QEvent::WindowActivate) {
            if (watched == window) *it = KeysHeldNow();
            return false;
        }
        auto* key = static_cast<QKeyEvent*>(event);
        const quint32 code = key->nativeScanCode();
        if (code == 0 || !it->contains(code)) return false;
        // The release of a repeating key looks like the last one while its next press is
        // still on the way, so the keyboard itself is asked whether the key is up.
        if (type == QEvent::KeyRelease && !KeysHeldNow().contains(code)) it->remove(code);
        // Taken, so that neither a shortcut nor the focus widget acts on it.
        event->accept();
        return true;
    }

private:
    QHash<QWidget*, QSet<quint32>> windows_;
};

TKeyGuardFilter* Filter() {
    static QPointer<TKeyGuardFilter> filter;
    if (!filter && qApp) {
        filter = new TKeyGuardFilter;
        filter->setParent(qApp);
        qApp->installEventFilter(filter);
    }
    return filter;
}

}  // namespace

std::function<QSet<quint32>()> KeysHeldNow = [] {
    return QGuiApplication::platformName() == QLatin1String("xcb") ? XcbKeysHeld() : QSet<quint32>();
};

void GuardAgainstEarlierKeys(QWidget* window) {
    if (!window || KeysGuarded(window)) return;
    if (TKeyGuardFilter* filter = Filter()) filter->Guard(window);
}

bool KeysGuarded(const QWidget* window) {
    TKeyGuardFilter* filter = Filter();
    return filter && window && filter->Guarded(window);
}

}  // namespace tw

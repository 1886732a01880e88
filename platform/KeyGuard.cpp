#include "platform/KeyGuard.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <cstring>

#include "platform/DesktopSession.h"

namespace tw {
namespace {

QSet<quint32> XcbKeysHeld() {
    QSet<quint32> held;
    xcb_connection_t* c = QtXcbConnection();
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

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return atom;
}

enum class TRestack { NoWindowManager, Offered, NotOffered };

// Whether the window manager lists _NET_RESTACK_WINDOW among what it supports.
TRestack WindowManagerRestacks(xcb_connection_t* c, xcb_window_t root, xcb_atom_t supported, xcb_atom_t restack) {
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr);
    if (!reply) return TRestack::NoWindowManager;
    TRestack result = TRestack::NoWindowManager;
    if (reply->format == 32) {
        result = TRestack::NotOffered;
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        for (int i = 0; i < count; ++i)
            if (atoms[i] == restack) result = TRestack::Offered;
    }
    std::free(reply);
    return result;
}

// What the window manager offers, asked of the server once and again only after a
// window manager has changed the root window's _NET_SUPPORTED: a raise then costs no
// round trip to the server. The window manager may be replaced while the program runs,
// so where the program does not hear of the root window's changes it asks each time.
class TWindowManagerSupport : public QObject, public QAbstractNativeEventFilter {
public:
    TWindowManagerSupport(xcb_connection_t* c, xcb_window_t root, QObject* parent)
        : QObject(parent), c_(c), root_(root) {
        supported_ = Atom(c, "_NET_SUPPORTED");
        restackAtom_ = Atom(c, "_NET_RESTACK_WINDOW");
        // Qt listens to the root window's property changes; the program hears them too.
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr);
        hearsChanges_ = attributes && (attributes->your_event_mask & XCB_EVENT_MASK_PROPERTY_CHANGE);
        std::free(attributes);
        if (hearsChanges_) QCoreApplication::instance()->installNativeEventFilter(this);
    }
    bool For(const xcb_connection_t* c, xcb_window_t root) const { return c == c_ && root == root_; }
    xcb_atom_t RestackAtom() const { return restackAtom_; }

    TRestack Restack() {
        if (known_) return restack_;
        const TRestack now = WindowManagerRestacks(c_, root_, supported_, restackAtom_);
        if (hearsChanges_) {
            restack_ = now;
            known_ = true;
        }
        return now;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
        const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
        if (change->window == root_ && change->atom == supported_) known_ = false;
        return false;
    }

private:
    xcb_connection_t* c_;
    xcb_window_t root_;
    xcb_atom_t supported_ = XCB_ATOM_NONE;
    xcb_atom_t restackAtom_ = XCB_ATOM_NONE;
    bool hearsChanges_ = false;
    bool known_ = false;
    TRestack restack_ = TRestack::NoWindowManager;
};

// Lives as long as the application and its connection.
TWindowManagerSupport& Support(xcb_connection_t* c, xcb_window_t root) {
    static QPointer<TWindowManagerSupport> support;
    if (!support || !support->For(c, root)) {
        delete support;
        support = new TWindowManagerSupport(c, root, qApp);
    }
    return *support;
}

}  // namespace

bool RaiseWithoutFocus(QWidget* window) {
    if (!window) return false;
    xcb_connection_t* c = QtXcbConnection();
    xcb_screen_t* screen = c ? xcb_setup_roots_iterator(xcb_get_setup(c)).data : nullptr;
    if (!screen || !window->windowHandle()) {
        window->raise();
        return true;
    }
    TWindowManagerSupport& support = Support(c, screen->root);
    switch (support.Restack()) {
        case TRestack::NoWindowManager:  // the X server itself stacks as asked
            window->raise();
            return true;
        case TRestack::NotOffered:
            return false;
        case TRestack::Offered:
            break;
    }
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window->winId());
    message.type = support.RestackAtom();
    message.data.data32[0] = 2;  // asked as a pager asks: the user's own tools restack windows
    message.data.data32[1] = XCB_WINDOW_NONE;
    message.data.data32[2] = XCB_STACK_MODE_ABOVE;
    xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
    return true;
}

void LearnWhatTheWindowManagerOffers() {
    xcb_connection_t* c = QtXcbConnection();
    xcb_screen_t* screen = c ? xcb_setup_roots_iterator(xcb_get_setup(c)).data : nullptr;
    if (screen) Support(c, screen->root).Restack();
}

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

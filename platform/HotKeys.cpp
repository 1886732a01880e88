/*
 * Grabs key combinations on the root window of Qt's own X connection and looks for their presses
 * among the events Qt reads from it. A registration turns the virtual key into a keycode, grabs it
 * once per lock state and records it under its id; the filter compares presses with these records
 * and emits the id. Without an X connection the constructor leaves connection_ null, and every
 * registration then fails.
 */
#include "platform/HotKeys.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <QGuiApplication>

#include "platform/DesktopSession.h"

namespace tw {

namespace {

// A grab matches the exact modifier state, so NumLock and CapsLock each need their own.
constexpr uint16_t kIgnoredMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
constexpr uint16_t kIgnoredAll = XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2;

uint16_t XcbModifiers(unsigned modifiers) {
    uint16_t m = 0;
    if (modifiers & MOD_ALT) m |= XCB_MOD_MASK_1;
    if (modifiers & MOD_CONTROL) m |= XCB_MOD_MASK_CONTROL;
    if (modifiers & MOD_SHIFT) m |= XCB_MOD_MASK_SHIFT;
    return m;
}

// Virtual-key codes of letters are their capitals; X keysyms of letters are lower case.
xcb_keysym_t KeysymOf(unsigned virtualKey) {
    // 'M' (0x4D) becomes 'm' (0x6D); digits pass unchanged, since their codes and keysyms agree.
    if (virtualKey >= 'A' && virtualKey <= 'Z') return virtualKey - 'A' + 'a';
    return virtualKey;
}

}  // namespace

HotKeys::HotKeys(QObject* parent) : QObject(parent) {
    xcb_connection_t* c = QtXcbConnection();
    if (!c) return;
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    if (!it.rem) return;
    connection_ = c;
    root_ = it.data->root;
    qApp->installNativeEventFilter(this);
}

HotKeys::~HotKeys() {
    while (!grabs_.empty()) UnregisterHotKey(grabs_.begin()->first);
    if (connection_ && qApp) qApp->removeNativeEventFilter(this);
}

bool HotKeys::RegisterHotKey(int id, unsigned modifiers, unsigned virtualKey) {
    // An id in use is refused, not replaced: unregister it first to change its key.
    if (!connection_ || grabs_.count(id)) return false;
    auto* c = static_cast<xcb_connection_t*>(connection_);
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    if (!symbols) return false;
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, KeysymOf(virtualKey));
    xcb_key_symbols_free(symbols);
    // The list ends with XCB_NO_SYMBOL, so that value in first place means no key gives the
    // keysym. Where several keys do, only the first is grabbed.
    if (!codes || codes[0] == XCB_NO_SYMBOL) {
        free(codes);
        return false;
    }
    const uint8_t keycode = codes[0];
    free(codes);
    const uint16_t mods = XcbModifiers(modifiers);
    bool ok = true;
    for (uint16_t extra : kIgnoredMasks) {
        xcb_void_cookie_t cookie =
            xcb_grab_key_checked(c, 1, root_, mods | extra, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
            free(error);
            ok = false;
        }
    }
    // All four grabs or none: if one is refused the rest are undone, or the key would work only in
    // some lock states.
    if (!ok) {
        for (uint16_t extra : kIgnoredMasks) xcb_ungrab_key(c, keycode, root_, mods | extra);
        xcb_flush(c);
        return false;
    }
    xcb_flush(c);
    grabs_[id] = Grab{keycode, mods};
    return true;
}

void HotKeys::UnregisterHotKey(int id) {
    auto it = grabs_.find(id);
    if (it == grabs_.end()) return;
    auto* c = static_cast<xcb_connection_t*>(connection_);
    for (uint16_t extra : kIgnoredMasks) xcb_ungrab_key(c, it->second.keycode, root_, it->second.modifiers | extra);
    xcb_flush(c);
    grabs_.erase(it);
}

bool HotKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || grabs_.empty()) return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS) return false;
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    // Drops the lock bits and the mouse-button bits above the low eight. Ctrl with NumLock on
    // arrives as 0x14; without the lock bits 0x12 it is 0x04, the recorded Ctrl.
    const uint16_t state = key->state & ~kIgnoredAll & 0xff;
    for (const auto& [id, grab] : grabs_) {
        if (grab.keycode == key->detail && grab.modifiers == state) {
            // Qt delivers ordinary key presses read in the same batch only after this
            // filter has run; queued, the hot key acts after the keys typed before it.
            QMetaObject::invokeMethod(
                this, [this, id = id] { emit Activated(id); }, Qt::QueuedConnection);
            // True takes the press from Qt, so no widget sees it as typing.
            return true;
        }
    }
    return false;
}

}  // namespace tw

#include "platform/ServerFill.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cstdlib>
#include <cstring>

#include "platform/DesktopSession.h"

namespace tw {
namespace {

const xcb_visualtype_t* FindVisual(xcb_connection_t* c, xcb_visualid_t id, uint8_t* depth) {
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(c)); screens.rem; xcb_screen_next(&screens))
        for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem; xcb_depth_next(&depths))
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals))
                if (visuals.data->visual_id == id) {
                    *depth = depths.data->depth;
                    return visuals.data;
                }
    return nullptr;
}

// An 8-bit channel value spread over the mask's bits.
uint32_t Channel(int value, uint32_t mask) {
    if (mask == 0) return 0;
    const int shift = __builtin_ctz(mask);
    const int bits = __builtin_popcount(mask);
    const uint32_t scaled =
        bits >= 8 ? static_cast<uint32_t>(value) << (bits - 8) : static_cast<uint32_t>(value) >> (8 - bits);
    return (scaled << shift) & mask;
}

// The two connections' servers give the same description of themselves and their first
// screen.
bool SameServer(xcb_connection_t* a, xcb_connection_t* b) {
    const xcb_setup_t* x = xcb_get_setup(a);
    const xcb_setup_t* y = xcb_get_setup(b);
    if (!x || !y || x->release_number != y->release_number || x->roots_len != y->roots_len ||
        xcb_setup_vendor_length(x) != xcb_setup_vendor_length(y) ||
        std::memcmp(xcb_setup_vendor(x), xcb_setup_vendor(y), static_cast<size_t>(xcb_setup_vendor_length(x))) != 0)
        return false;
    const xcb_screen_t* s = xcb_setup_roots_iterator(x).data;
    const xcb_screen_t* t = xcb_setup_roots_iterator(y).data;
    return s && t && s->root == t->root && s->width_in_pixels == t->width_in_pixels &&
           s->height_in_pixels == t->height_in_pixels && s->root_visual == t->root_visual;
}

}  // namespace

bool TServerFill::Attach(QWidget* window) {
    xcb_connection_t* c = QtXcbConnection();
    if (!c || !window) return false;
    const auto id = static_cast<xcb_window_t>(window->winId());
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr);
    if (!attributes) return false;
    uint8_t depth = 0;
    const xcb_visualtype_t* visual = FindVisual(c, attributes->visual, &depth);
    const uint32_t events = attributes->your_event_mask;
    std::free(attributes);
    if (!visual || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR) return false;
    // What the server fills needs no word of it: every reshape would otherwise send the
    // program an exposure to answer.
    const uint32_t withoutExposures = events & ~static_cast<uint32_t>(XCB_EVENT_MASK_EXPOSURE);
    xcb_change_window_attributes(c, id, XCB_CW_EVENT_MASK, &withoutExposures);
    connection_ = c;
    window_ = id;
    red_ = visual->red_mask;
    green_ = visual->green_mask;
    blue_ = visual->blue_mask;
    // A visual with an alpha channel (under a compositor) would show a pixel without it
    // as clear: the bits outside the colours are set.
    const uint32_t all = depth >= 32 ? 0xFFFFFFFFu : (1u << depth) - 1;
    opaque_ = all & ~(red_ | green_ | blue_);
    return true;
}

void TServerFill::Fill(const QColor& colour) {
    if (!window_) return;
    auto* c = static_cast<xcb_connection_t*>(connection_);
    const uint32_t pixel =
        Channel(colour.red(), red_) | Channel(colour.green(), green_) | Channel(colour.blue(), blue_) | opaque_;
    xcb_change_window_attributes(c, window_, XCB_CW_BACK_PIXEL, &pixel);
    xcb_clear_area(c, 0, window_, 0, 0, 0, 0);
}

void TServerFill::Flush() {
    if (window_) xcb_flush(static_cast<xcb_connection_t*>(connection_));
}

std::optional<QPoint> PointerOnOwnConnection() {
    xcb_connection_t* qt = QtXcbConnection();
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Root co-ordinates are QCursor's only on one unscaled screen.
    if (!qt || !screen || QGuiApplication::screens().size() != 1 || screen->devicePixelRatio() != 1.0)
        return std::nullopt;
    // Made once, on the display Qt's connection uses, and kept for the run. A server that
    // does not describe itself as Qt's does (Qt was pointed at another display) is not
    // asked.
    static xcb_connection_t* own = [qt] {
        const QByteArray display = qgetenv("DISPLAY");
        xcb_connection_t* c = xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
        if (!xcb_connection_has_error(c) && SameServer(c, qt)) return c;
        xcb_disconnect(c);
        return static_cast<xcb_connection_t*>(nullptr);
    }();
    if (!own || xcb_connection_has_error(own)) return std::nullopt;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(own)).data->root;
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(own, xcb_query_pointer(own, root), nullptr);
    if (!reply) return std::nullopt;
    const QPoint at(reply->root_x, reply->root_y);
    std::free(reply);
    return at;
}

}  // namespace tw

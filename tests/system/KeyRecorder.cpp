// The user's own window for the desktop tests: an X client that records every key it
// is given, so a test can tell whether typing went where the user meant it. Printable
// ASCII is written as is, Return as a line break, anything else as "<keysym hex>";
// each key is flushed at once. Usage: tw_key_recorder OUTFILE [WINDOW-NAME]. Runs until
// killed.

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTFILE [WINDOW-NAME]\n", argv[0]);
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    const char* name = argc > 2 ? argv[2] : "tw-keys";
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_FOCUS_CHANGE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 300, 150, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(std::strlen(name)), name);
    // WM_HINTS with the input flag: the window manager may give it the keyboard.
    const uint32_t hints[9] = {1, 1, 0, 0, 0, 0, 0, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
    xcb_map_window(c, window);
    xcb_flush(c);
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
            auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
            const int column = (key->state & XCB_MOD_MASK_SHIFT) ? 1 : 0;
            xcb_keysym_t sym = xcb_key_symbols_get_keysym(symbols, key->detail, column);
            if (sym == XCB_NO_SYMBOL && column == 1) sym = xcb_key_symbols_get_keysym(symbols, key->detail, 0);
            if (sym >= 0x20 && sym <= 0x7e)
                std::fputc(static_cast<int>(sym), out);
            else if (sym == 0xff0d)
                std::fputc('\n', out);
            else if (sym < 0xffe1 || sym > 0xffee)  // modifiers alone are not keys typed
                std::fprintf(out, "<%x>", sym);
            std::fflush(out);
        }
        std::free(event);
    }
    xcb_key_symbols_free(symbols);
    xcb_disconnect(c);
    return 0;
}

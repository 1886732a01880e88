// Times one start of a window for bench/startup_bench.sh: listens for map events on the
// X server's root window, starts COMMAND, and takes the moment a window titled TITLE is
// mapped, so no polling adds its own load or jitter. SETTLE_MS later it reads the
// process's resident memory, ends it with SIGTERM and prints "startup_ms rss_kib".
// Usage: wait_mapped TITLE SETTLE_MS TIMEOUT_MS COMMAND...   (status 1: died or timed out)

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return atom;
}

std::string Property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property) {
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
    std::string value;
    if (r) value.assign(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
    std::free(r);
    return value;
}

long ResidentKib(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: wait_mapped TITLE SETTLE_MS TIMEOUT_MS COMMAND...\n");
        return 2;
    }
    const std::string title = argv[1];
    const int settleMs = std::atoi(argv[2]);
    const int timeoutMs = std::atoi(argv[3]);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "wait_mapped: cannot open the display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t netName = Atom(c, "_NET_WM_NAME");
    xcb_get_input_focus_reply_t* sync = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    std::free(sync);  // the server has taken the event mask before the program starts

    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        close(xcb_get_file_descriptor(c));
        execvp(argv[4], argv + 4);
        _exit(127);
    }
    // A window whose title is set after it is mapped is caught by its property change.
    const auto matches = [&](xcb_window_t w) {
        return Property(c, w, netName) == title || Property(c, w, XCB_ATOM_WM_NAME) == title;
    };
    bool mapped = false;
    while (!mapped) {
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        int status = 0;
        if (waited > timeoutMs || waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "wait_mapped: %s\n", waited > timeoutMs ? "timed out" : "the program ended");
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return 1;
        }
        pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&p, 1, 20);
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            const uint8_t type = e->response_type & 0x7F;
            if (type == XCB_MAP_NOTIFY) {
                const xcb_window_t w = reinterpret_cast<xcb_map_notify_event_t*>(e)->window;
                if (matches(w))
                    mapped = true;
                else {
                    const uint32_t watch = XCB_EVENT_MASK_PROPERTY_CHANGE;
                    xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, &watch);
                    mapped = matches(w);
                }
            } else if (type == XCB_PROPERTY_NOTIFY) {
                mapped = mapped || matches(reinterpret_cast<xcb_property_notify_event_t*>(e)->window);
            }
            std::free(e);
            if (mapped) break;
        }
        if (xcb_connection_has_error(c)) {
            std::fprintf(stderr, "wait_mapped: lost the display\n");
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return 1;
        }
    }
    const auto startupMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    xcb_disconnect(c);
    std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
    const long rss = ResidentKib(pid);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::printf("%lld %ld\n", static_cast<long long>(startupMs), rss);
    return 0;
}

#include "tests/gui/XcbRoundTrips.h"

#include <dlfcn.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<size_t> roundTrips{0};

// libxcb's own definition of a function that this binary defines too.
template <class F>
F Next(const char* name) {
    void* f = dlsym(RTLD_NEXT, name);
    if (!f) {
        std::fprintf(stderr, "libxcb has no %s\n", name);
        std::abort();
    }
    return reinterpret_cast<F>(f);
}

}  // namespace

// The binary exports these (ENABLE_EXPORTS), so they come before libxcb's in every lookup.
extern "C" {

void* xcb_wait_for_reply(xcb_connection_t* c, unsigned int request, xcb_generic_error_t** e) {
    static const auto next = Next<void* (*)(xcb_connection_t*, unsigned int, xcb_generic_error_t**)>(__func__);
    ++roundTrips;
    return next(c, request, e);
}

void* xcb_wait_for_reply64(xcb_connection_t* c, uint64_t request, xcb_generic_error_t** e) {
    static const auto next = Next<void* (*)(xcb_connection_t*, uint64_t, xcb_generic_error_t**)>(__func__);
    ++roundTrips;
    return next(c, request, e);
}

xcb_generic_error_t* xcb_request_check(xcb_connection_t* c, xcb_void_cookie_t cookie) {
    static const auto next = Next<xcb_generic_error_t* (*)(xcb_connection_t*, xcb_void_cookie_t)>(__func__);
    ++roundTrips;
    return next(c, cookie);
}

}  // extern "C"

namespace tw::test {

size_t XcbRoundTrips() {
    return roundTrips.load();
}

}  // namespace tw::test

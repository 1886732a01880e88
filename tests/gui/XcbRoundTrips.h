#pragma once
// The synchronous round trips this process makes to the X server: every wait for a
// reply (xcb_wait_for_reply, xcb_wait_for_reply64, xcb_request_check), whether Qt,
// Xlib or the program asks. The test binary defines those functions of libxcb itself
// and hands each call on to libxcb; the libraries' calls reach the binary's first.

#include <cstddef>

namespace tw::test {

size_t XcbRoundTrips();

}  // namespace tw::test

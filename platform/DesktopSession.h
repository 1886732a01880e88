#pragma once
// What the desktop session the program runs in can do: whether a Wayland compositor
// answers, and what the platform Qt runs on tells about windows.

#include <functional>
#include <string>

struct xcb_connection_t;

namespace tw {

// Qt's connection to the X server where Qt shows the windows there (the xcb platform),
// else nullptr: the offscreen platform offers the same native interface, without a
// connection or with one that is not the screen's.
xcb_connection_t* QtXcbConnection();

// The socket of the Wayland compositor the environment names (WAYLAND_DISPLAY, else
// "wayland-0", under XDG_RUNTIME_DIR unless absolute); empty when none can be named.
std::string WaylandSocketPath();
// A compositor accepts a connection on that socket (or WAYLAND_SOCKET hands one over).
bool WaylandCompositorAnswers();

// The program runs on an X server inside a Wayland session (Xwayland): key grabs succeed
// there, but the keys arrive only while one of the program's own windows has the keyboard.
bool OnXServerOfWaylandSession();

// The platform reports where a window really is and can place it (not so on Wayland,
// where a window's position is the compositor's alone). Tests replace it.
extern std::function<bool()> PlatformPlacesWindows;
// The platform can show a shaped window at the pointer (it needs the pointer's global
// position and a window shape, neither of which Wayland gives). Tests replace it.
extern std::function<bool()> PlatformShowsShapesAtPointer;

}  // namespace tw

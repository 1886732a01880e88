/*
 * Answers questions about the session from two sources: the environment, with a trial connection
 * to the compositor's socket, and the name of the platform Qt has loaded. The Wayland checks build
 * on each other: a path is derived, a connection to it is tried, and the Xwayland test adds the
 * platform name. Nothing is cached, so each call looks again.
 */
#include "platform/DesktopSession.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>

namespace tw {

namespace {

bool OnWaylandPlatform() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

}  // namespace

std::string WaylandSocketPath() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    // An unset and an empty variable count alike, so front() below has a character to read.
    std::string display = name && *name ? name : "wayland-0";
    if (display.front() == '/') return display;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || *runtime != '/') return std::string();
    return std::string(runtime) + "/" + display;
}

bool WaylandCompositorAnswers() {
    const char* handed = std::getenv("WAYLAND_SOCKET");
    if (handed && *handed) return true;
    const std::string path = WaylandSocketPath();
    sockaddr_un address = {};
    // The path needs room for its terminating zero, hence >=: with a sun_path of 108 bytes, 107
    // characters fit and 108 do not.
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool answered = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return answered;
}

bool OnXServerOfWaylandSession() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return name && *name && WaylandCompositorAnswers();
}

xcb_connection_t* QtXcbConnection() {
    if (!qApp || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

std::function<bool()> PlatformPlacesWindows = [] { return !OnWaylandPlatform(); };
std::function<bool()> PlatformShowsShapesAtPointer = [] { return !OnWaylandPlatform(); };

}  // namespace tw

#include "platform/TrayHosts.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QFileInfo>
#include <QGuiApplication>
#include <QVariant>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/DesktopSession.h"

namespace tw {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
constexpr int kBusTimeoutMs = 1000;

// Only a bus the session names: asking for one otherwise would launch a daemon of its own.
bool SessionBusNamed() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists();
}

// The screen of DISPLAY (":0.1" is screen 1); the tray selection is per screen.
int DisplayScreen() {
    const char* display = std::getenv("DISPLAY");
    if (!display) return 0;
    const char* colon = std::strrchr(display, ':');
    const char* dot = colon ? std::strchr(colon, '.') : nullptr;
    return dot ? std::atoi(dot + 1) : 0;
}

xcb_atom_t Atom(xcb_connection_t* c, const std::string& name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

const xcb_screen_t* Screen(xcb_connection_t* c) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int n = DisplayScreen(); n > 0 && it.rem > 1; --n) xcb_screen_next(&it);
    return it.rem ? it.data : nullptr;
}

xcb_atom_t TraySelection(xcb_connection_t* c) {
    return Atom(c, "_NET_SYSTEM_TRAY_S" + std::to_string(DisplayScreen()));
}

}  // namespace

TrayHosts::TrayHosts(QObject* parent) : QObject(parent) {
    if (SessionBusNamed()) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected()) {
            watcher_ = new QDBusServiceWatcher(kWatcherService, bus, QDBusServiceWatcher::WatchForRegistration, this);
            connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, &TrayHosts::WatcherRegistered);
            // A watcher that comes up before its host tells when the host registers.
            bus.connect(QString(), kWatcherPath, kWatcherService, QStringLiteral("StatusNotifierHostRegistered"),
                        this, SLOT(HostRegistered()));
        }
    }
    xcb_connection_t* c = QtXcbConnection();
    const xcb_screen_t* screen = c ? Screen(c) : nullptr;
    if (!screen) return;
    root_ = screen->root;
    managerAtom_ = Atom(c, "MANAGER");
    selectionAtom_ = TraySelection(c);
    // Qt listens on the root window for the MANAGER message a new tray sends there.
    qApp->installNativeEventFilter(this);
    filtering_ = true;
}

TrayHosts::~TrayHosts() {
    if (filtering_ && qApp) qApp->removeNativeEventFilter(this);
}

namespace {
// A property of the StatusNotifierWatcher on the session the desktop names; none where
// there is no such bus or watcher (a bus is never started for the asking).
std::optional<QVariant> WatcherProperty(const QString& name, QDBusConnectionInterface** daemonOut = nullptr) {
    if (!SessionBusNamed()) return std::nullopt;
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface* daemon = bus.isConnected() ? bus.interface() : nullptr;
    if (!daemon || !daemon->isServiceRegistered(kWatcherService).value()) return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(
        kWatcherService, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << kWatcherService << name;
    call.setAutoStartService(false);
    const QDBusMessage reply = bus.call(call, QDBus::Block, kBusTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    if (daemonOut) *daemonOut = daemon;
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}
}  // namespace

bool TrayHosts::StatusNotifierHost() {
    const std::optional<QVariant> registered = WatcherProperty(QStringLiteral("IsStatusNotifierHostRegistered"));
    return registered && registered->toBool();
}

bool TrayHosts::XEmbedTray() {
    xcb_connection_t* c = QtXcbConnection();
    const xcb_atom_t selection = c ? TraySelection(c) : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    if (selection == XCB_ATOM_NONE) return false;
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    return owned;
}

bool TrayHosts::OwnsStatusNotifierItem() {
    QDBusConnectionInterface* daemon = nullptr;
    const std::optional<QVariant> registered =
        WatcherProperty(QStringLiteral("RegisteredStatusNotifierItems"), &daemon);
    if (!registered) return false;
    // Items are "bus name/path" or a bare bus name; Qt registers its icon from a
    // connection of its own, so the owner's process tells whose item it is.
    const QStringList items = registered->toStringList();
    const uint self = static_cast<uint>(QCoreApplication::applicationPid());
    for (const QString& item : items) {
        const QString name = item.section(QLatin1Char('/'), 0, 0);
        if (!name.isEmpty() && daemon->servicePid(name).value() == self) return true;
    }
    return false;
}

bool TrayHosts::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
    auto* m = reinterpret_cast<xcb_client_message_event_t*>(event);
    if (m->window == root_ && m->type == managerAtom_ && m->format == 32 && m->data.data32[1] == selectionAtom_)
        QMetaObject::invokeMethod(this, &TrayHosts::XEmbedTrayAppeared, Qt::QueuedConnection);
    return false;  // Qt's own tray code wants it too
}

void TrayHosts::WatcherRegistered() {
    if (StatusNotifierHost()) emit StatusNotifierHostAppeared();
}

void TrayHosts::HostRegistered() {
    emit StatusNotifierHostAppeared();
}

}  // namespace tw

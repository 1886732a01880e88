#pragma once
// The notification areas of the desktop: a StatusNotifierItem host registered with the
// session bus's watcher, or an XEmbed tray owning the X selection of the screen; and
// the moment one comes up after the program has started.
//
// Qt picks the kind of a tray icon once, when the first icon is made (Qt 6.4 even for
// the whole run), and an icon made while no host is up never reaches a host that starts
// later. So the icon is made only once a host is there, and made again when one appears.

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <cstdint>

class QDBusServiceWatcher;

namespace tw {

class TrayHosts : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit TrayHosts(QObject* parent = nullptr);
    ~TrayHosts() override;

    // A host of StatusNotifierItems is registered with the session's watcher.
    static bool StatusNotifierHost();
    // An XEmbed tray owns the tray selection of the screen (X11 only).
    static bool XEmbedTray();
    static bool Any() { return StatusNotifierHost() || XEmbedTray(); }
    // This process has an icon registered as a StatusNotifierItem (Qt's D-Bus tray),
    // whose hosts report clicks but never a double click.
    static bool OwnsStatusNotifierItem();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    // A StatusNotifierItem host or an XEmbed tray came up (emitted from the event loop).
    void StatusNotifierHostAppeared();
    void XEmbedTrayAppeared();

private slots:
    void WatcherRegistered();
    void HostRegistered();

private:
    QDBusServiceWatcher* watcher_ = nullptr;
    bool filtering_ = false;
    uint32_t root_ = 0;
    uint32_t managerAtom_ = 0;
    uint32_t selectionAtom_ = 0;
};

}  // namespace tw

#pragma once
// System-wide hot keys: X11 key grabs on the root window, seen through a native event
// filter. Where X11 is absent (Wayland, offscreen) registration fails quietly.

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <cstdint>
#include <map>

namespace tw {

inline constexpr unsigned MOD_ALT = 0x0001;
inline constexpr unsigned MOD_CONTROL = 0x0002;
inline constexpr unsigned MOD_SHIFT = 0x0004;

class HotKeys : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit HotKeys(QObject* parent = nullptr);
    ~HotKeys() override;

    // modifiers: MOD_* flags; key: a virtual-key code for a letter or digit ('M', 'R').
    // False when the key could not be grabbed (no X11, or another program holds it).
    bool RegisterHotKey(int id, unsigned modifiers, unsigned virtualKey);
    void UnregisterHotKey(int id);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void Activated(int id);

private:
    struct Grab {
        uint8_t keycode;
        uint16_t modifiers;
    };
    std::map<int, Grab> grabs_;
    void* connection_ = nullptr;  // xcb_connection_t
    uint32_t root_ = 0;
};

}  // namespace tw

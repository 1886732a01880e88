#pragma once
// Windows and boxes that network input opens never take the keyboard on their own; the
// user gives it to them. A key that was already down at that moment (the Enter that
// ended a line in another window, a key held while clicking) belongs to what the user
// was doing before, so a guarded window ignores it until it is released: no request is
// answered and no default button pressed by a key meant for another window.

#include <QSet>
#include <functional>

class QWidget;

namespace tw {

// Guards the window (and every widget in it) for as long as it lives.
void GuardAgainstEarlierKeys(QWidget* window);
bool KeysGuarded(const QWidget* window);

// Puts the window above the others without giving it the keyboard. On X11 the raise is
// asked for as a pager asks (_NET_RESTACK_WINDOW): some window managers (xfwm4) take a
// raise that the program itself asks for as an activation. Where the window manager
// offers no such request, the window stays where it is (its call for attention remains)
// and false is returned.
bool RaiseWithoutFocus(QWidget* window);
// Asks the window manager now what it offers, at a quiet moment, so that the next raise
// need not wait for the X server. What it offers is asked again only once it changes.
void LearnWhatTheWindowManagerOffers();

// The native codes of the keys that are down right now (on X11 the key codes that
// QKeyEvent::nativeScanCode gives); empty where the platform cannot tell. Tests
// replace it.
extern std::function<QSet<quint32>()> KeysHeldNow;

}  // namespace tw

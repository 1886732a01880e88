#pragma once
// The one seam for every message box: title "Tellwater 2", a CR in the text is a
// line break, text always plain. Tests install a responder that records each box
// and answers it instead of a real dialog appearing.

#include <QString>
#include <functional>

class QWidget;

namespace tw {

enum class BoxIcon { Warning, Question, Information, Error };
enum class BoxButtons { Ok, YesNo };  // YesNo has No as its default
enum class BoxResult { Ok, Yes, No };
// Application: every window of the program waits. Window: only the box's window does.
enum class BoxModality { Application, Window };

struct BoxRequest {
    QString text;  // as the caller passed it (CR line breaks kept)
    BoxIcon icon;
    BoxButtons buttons;
    BoxModality modality = BoxModality::Application;
    QWidget* window = nullptr;  // the window a window-modal box blocks
    // Raised by network input: shown without taking the keyboard, it asks for attention
    // and ignores keys that were down before the user gave it the keyboard.
    bool fromNetwork = false;
};

using BoxResponder = std::function<BoxResult(const BoxRequest&)>;

// Shows a modal box (or asks the responder) and returns the button chosen.
BoxResult MessageBox(const QString& text, BoxIcon icon, BoxButtons buttons = BoxButtons::Ok,
                     QWidget* parent = nullptr);
// A box that network input raises (an arrival, a peer's answer, a received packet's
// error): the user is in the middle of something else, so it waits for them to come.
BoxResult NetworkMessageBox(const QString& text, BoxIcon icon);
// A box that blocks only the given window (and no other window of the program) while
// it is shown; it still waits for the answer in a nested event loop.
BoxResult WindowModalMessageBox(const QString& text, BoxIcon icon, BoxButtons buttons, QWidget* window);
// Boxes open right now (a box runs a nested event loop, so they can stack).
int MessageBoxDepth();
// Boxes that network input causes nest at most this deep.
inline constexpr int kMaxNetworkBoxDepth = 4;
inline bool NetworkBoxAllowed() {
    return MessageBoxDepth() < kMaxNetworkBoxDepth;
}

// While set (the program is ending on a signal, and nobody may be waited for), a box
// opens no window and asks no responder: its text goes to standard error and the
// default answer (OK, or No) is returned.
void SetBoxesSuppressed(bool suppressed);

// Installs (or, with nullptr, removes) the responder; returns the previous one.
BoxResponder SetBoxResponder(BoxResponder responder);

}  // namespace tw

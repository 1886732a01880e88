/*
 * Funnels the public box calls into ShowBox, which ends in one of three ways: a line on standard
 * error while suppressed, the installed responder, or a real QMessageBox. Suppression is tested
 * first, so it wins over a responder and leaves the depth untouched. In the other two cases the
 * depth stays raised until the answer is back, which is what the bound on network boxes reads.
 */
#include "platform/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>

#include "platform/KeyGuard.h"

namespace tw {
namespace {
BoxResponder& Responder() {
    static BoxResponder responder;
    return responder;
}
int depth = 0;
bool suppressed = false;

// Lowers the depth on every way out of ShowBox, an exception from the responder included.
struct DepthGuard {
    DepthGuard() { ++depth; }
    ~DepthGuard() { --depth; }
};
}  // namespace

int MessageBoxDepth() {
    return depth;
}

BoxResponder SetBoxResponder(BoxResponder responder) {
    BoxResponder previous = std::move(Responder());
    Responder() = std::move(responder);
    return previous;
}

void SetBoxesSuppressed(bool on) {
    suppressed = on;
}

namespace {
BoxResult ShowBox(const BoxRequest& request, QWidget* parent) {
    if (suppressed) {
        QString line = request.text;
        line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        std::fprintf(stderr, "tellwater2: %s\n", line.toLocal8Bit().constData());
        return request.buttons == BoxButtons::YesNo ? BoxResult::No : BoxResult::Ok;
    }
    DepthGuard guard;
    if (Responder()) return Responder()(request);
    const QString& text = request.text;
    const BoxIcon icon = request.icon;
    const BoxButtons buttons = request.buttons;

    QMessageBox box(parent);
    // Must be set before exec(), which makes a box without a modality application-modal but keeps
    // this one.
    if (request.modality == BoxModality::Window) box.setWindowModality(Qt::WindowModal);
    box.setWindowTitle(QStringLiteral("Tellwater 2"));
    box.setTextFormat(Qt::PlainText);
    QString shown = text;
    // The pair goes first: were lone CRs replaced before it, "a\r\nb" would become "a\n\nb" and
    // show an empty line.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    box.setText(shown);
    if (request.fromNetwork) {
        box.setAttribute(Qt::WA_ShowWithoutActivating);
        GuardAgainstEarlierKeys(&box);
        // Once it is mapped: the window manager calls the user (taskbar, urgency).
        QTimer::singleShot(0, &box, [&box] { QApplication::alert(&box); });
    }
    switch (icon) {
        case BoxIcon::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case BoxIcon::Question:
            box.setIcon(QMessageBox::Question);
            break;
        case BoxIcon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case BoxIcon::Error:
            box.setIcon(QMessageBox::Critical);
            break;
    }
    if (buttons == BoxButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::No);
        // Anything but Yes counts as No, closing with Escape included.
        return box.exec() == QMessageBox::Yes ? BoxResult::Yes : BoxResult::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return BoxResult::Ok;
}
}  // namespace

BoxResult MessageBox(const QString& text, BoxIcon icon, BoxButtons buttons, QWidget* parent) {
    return ShowBox(BoxRequest{text, icon, buttons}, parent);
}

BoxResult NetworkMessageBox(const QString& text, BoxIcon icon) {
    BoxRequest request{text, icon, BoxButtons::Ok};
    request.fromNetwork = true;
    return ShowBox(request, nullptr);
}

BoxResult WindowModalMessageBox(const QString& text, BoxIcon icon, BoxButtons buttons, QWidget* window) {
    // The window goes in twice: in the request for a responder to see, and as the parent, which
    // window modality blocks.
    return ShowBox(BoxRequest{text, icon, buttons, BoxModality::Window, window}, window);
}

}  // namespace tw

// The program: one copy per user, the main window on the real network, the message
// loop, and an orderly close on SIGTERM, SIGINT or the end of the desktop session.

#include <fcntl.h>
#include <unistd.h>
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTranslator>
#include <clocale>
#include <csignal>

#include "platform/QtEngineHost.h"
#include "platform/SingleInstance.h"
#include "settings/AtomicFile.h"
#include "shell/MainUnit.h"
#include "shell/SharedState.h"
#include "shell/SubUnit.h"

namespace {

int signalPipe[2] = {-1, -1};

void OnSignal(int) {
    const char byte = 1;
    // Nothing else is safe in a signal handler; the event loop does the closing.
    [[maybe_unused]] ssize_t n = write(signalPipe[1], &byte, 1);
}

void InstallSignalPipe() {
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    tw::SingleInstance instance;
    if (!instance.Acquire(tw::SingleInstanceLockPath())) return 0;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tellwater 2"));
    QApplication::setApplicationDisplayName(QString());
    QApplication::setQuitOnLastWindowClosed(false);
    QTranslator qtJapanese;
    if (qtJapanese.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtJapanese);

    tw::ProgramPath = tw::ComputeProgramPath();
    // A crash during a write leaves its temporary file; this copy is the only writer.
    tw::RemoveLeftoverTemporaryFiles(tw::ProgramPath);
    InstallSignalPipe();

    // Watched before the main window exists, so that a signal during the start-up
    // warning ends the program too instead of waiting for the box to be answered.
    QPointer<tw::TMainForm> form;
    bool signalled = false;
    if (signalPipe[0] >= 0) {
        auto* signalNotifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(signalNotifier, &QSocketNotifier::activated, &app, [&form, &signalled] {
            char buffer[16];
            while (read(signalPipe[0], buffer, sizeof buffer) > 0) {
            }
            if (form && form->Started())
                form->close();
            else {
                signalled = true;
                QCoreApplication::exit(0);  // leaves the box's loop as well
            }
        });
    }

    tw::QtEngineHost host;
    form = new tw::TMainForm(host);
    // A signal during start-up ends it; a started window logs out as it is destroyed.
    if (!form->Started() || signalled) {
        delete form;
        return 0;
    }
    QObject::connect(form, &tw::TMainForm::Closed, &app, &QApplication::quit, Qt::QueuedConnection);

    QObject::connect(&app, &QGuiApplication::commitDataRequest, form, [form](QSessionManager&) { form->close(); });

    if (!form->StartsHidden()) form->show();
    app.exec();

    // The other windows first, while the engine they may still use exists; then the
    // main window, whose destruction logs out and writes its geometry.
    QList<QPointer<QWidget>> others;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != form && !w->parent() && w->testAttribute(Qt::WA_DeleteOnClose)) others << w;
    for (const QPointer<QWidget>& w : others) delete w.data();
    delete form;
    return 0;
}

// The program: one copy per user, the main window on the real network, the message
// loop, and an orderly close on SIGTERM, SIGINT or the end of the desktop session.

#include <fcntl.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTranslator>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/AtomicFile.h"
#include "core/SharedState.h"
#include "platform/DesktopSession.h"
#include "platform/MessageBox.h"
#include "platform/QtEngineHost.h"
#include "platform/SingleInstance.h"
#include "shell/EventUnit.h"
#include "shell/MainUnit.h"
#include "ui/SubUnit.h"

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

// Qt ends the process with exit() when the X server goes away, with no event loop to
// close the main window in; peers must still get the LOGOUT.
// The main window while it exists, for that end.
QPointer<tw::TMainForm> RunningForm;

void EndWithoutDisplay() {
    if (RunningForm) RunningForm->EndWithoutDisplay();
}

// -h, --help and --version print and end the run before any window or socket exists.
// Returns the exit status when the run ends here, -1 to go on.
int HandleCommandLine(int argc, char** argv) {
    QCoreApplication parsing(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tellwater2"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TW_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Tellwater 2: a desktop messenger for the local network (UDP broadcast, Shift-JIS).\n"
                       "The settings live in Tellwater2.INI, beside the program when its folder is the\n"
                       "user's, closed to others and not installed, else in $XDG_CONFIG_HOME/Tellwater2/\n"
                       "(~/.config/Tellwater2/)."));
    // Our own help option: Qt's adds --help-all for options this parser would refuse.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    parser.addOption(help);
    parser.addOption(version);
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "tellwater2: %s\n", qPrintable(parser.errorText()));
        std::fprintf(stderr, "Try 'tellwater2 --help'.\n");
        return 1;
    }
    if (parser.isSet(help)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("tellwater2 %s\n", TW_VERSION);
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "tellwater2: unexpected argument '%s'\nTry 'tellwater2 --help'.\n",
                     qPrintable(parser.positionalArguments().constFirst()));
        return 1;
    }
    return -1;
}

// Qt aborts when the display it picks cannot be reached; say what is missing instead.
// The platforms that would be tried are probed: those QT_QPA_PLATFORM lists, else both
// X11 and Wayland, and where only one of the two answers the run is pinned to it (Qt
// would otherwise pick the dead one a stale DISPLAY or WAYLAND_DISPLAY names).
// The X connection stays open until Qt has its own: an X server resets when its last
// client leaves and refuses connections meanwhile.
class DisplayProbe {
public:
    DisplayProbe() {
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        bool wantX = platform.isEmpty();
        bool wantWayland = platform.isEmpty();
        for (const QByteArray& entry : platform.split(';')) {
            if (entry.isEmpty()) continue;
            if (entry.startsWith("xcb"))
                wantX = true;
            else if (entry.startsWith("wayland"))
                wantWayland = true;
            else
                return;  // offscreen, vnc, ...: nothing to probe
        }
        const bool x = wantX && ConnectX();
        const bool wayland = wantWayland && tw::WaylandCompositorAnswers() && WaylandPluginInstalled();
        if (platform.isEmpty() && x != wayland) platform_ = x ? "xcb" : "wayland";
        if (x || wayland) return;
        ok_ = false;
        Explain(wantX, wantWayland);
    }
    ~DisplayProbe() { Release(); }
    DisplayProbe(const DisplayProbe&) = delete;
    DisplayProbe& operator=(const DisplayProbe&) = delete;

    bool Reachable() const { return ok_; }
    // The platform the run must use, when only one display answers; else nullptr.
    const char* Platform() const { return platform_; }
    void Release() {
        if (connection_) xcb_disconnect(connection_);
        connection_ = nullptr;
    }

private:
    bool ConnectX() {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') return false;
        int screen = 0;
        connection_ = xcb_connect(nullptr, &screen);
        if (xcb_connection_has_error(connection_) == 0) return true;
        Release();
        return false;
    }
    static bool WaylandPluginInstalled() {
        const QString platforms = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
        return !QDir(platforms).entryList({QStringLiteral("libqwayland*.so")}, QDir::Files).isEmpty();
    }
    static void Explain(bool wantX, bool wantWayland) {
        const char* display = std::getenv("DISPLAY");
        const char* waylandName = std::getenv("WAYLAND_DISPLAY");
        const bool xNamed = display != nullptr && *display != '\0';
        const bool waylandNamed = waylandName != nullptr && *waylandName != '\0';
        if (wantWayland && waylandNamed && tw::WaylandCompositorAnswers()) {
            std::fprintf(stderr,
                         "tellwater2: the Wayland session needs Qt's Wayland platform (the Debian package "
                         "qt6-wayland)%s.\n",
                         wantX ? ", and no X server answers either" : "");
            return;
        }
        std::string text = "tellwater2: no display:";
        if (wantWayland && waylandNamed)
            text += " the Wayland compositor WAYLAND_DISPLAY names (" + std::string(waylandName) +
                    ") does not answer at " + tw::WaylandSocketPath() + (wantX ? ", and" : ".");
        if (wantX && !xNamed)
            text += " DISPLAY is not set. Start it from a desktop session (X11 or Wayland), or set DISPLAY.";
        else if (wantX)
            text += " cannot open the display " + std::string(display) +
                    ". Is the X server running, and may this user use it?";
        std::fprintf(stderr, "%s\n", text.c_str());
    }

    xcb_connection_t* connection_ = nullptr;
    const char* platform_ = nullptr;
    bool ok_ = true;
};

// A start the program refuses is told in a box too: a start from the desktop shows no
// standard error. Returns the exit status.
int RefuseToStart(const char* what, const std::string& reason) {
    std::fprintf(stderr, "tellwater2: %s: %s\n", what, reason.c_str());
    tw::MessageBox(QStringLiteral("Tellwater 2 を起動できません。\r") + QString::fromLocal8Bit(reason),
                   tw::BoxIcon::Warning);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    if (const int status = HandleCommandLine(argc, argv); status >= 0) return status;
    DisplayProbe display;
    if (!display.Reachable()) return 1;
    // Where only one display answers, Qt is told to use it.
    std::vector<char*> arguments(argv, argv + argc);
    char platformOption[] = "-platform";
    std::string platformName = display.Platform() ? display.Platform() : "";
    if (!platformName.empty()) {
        arguments.push_back(platformOption);
        arguments.push_back(platformName.data());
    }
    arguments.push_back(nullptr);
    int argumentCount = static_cast<int>(arguments.size()) - 1;

    std::string lockError;
    const std::string lockDirectory = tw::SingleInstanceDirectory(lockError);
    tw::SingleInstance instance;
    const auto acquired =
        lockDirectory.empty() ? tw::SingleInstance::Result::Refused : instance.Acquire(lockDirectory, lockError);
    if (acquired == tw::SingleInstance::Result::Running) {
        // The running copy brings its main window to the front; this one ends as before.
        tw::SingleInstance::AskToShow(lockDirectory);
        return 0;
    }

    QApplication app(argumentCount, arguments.data());
    display.Release();
    QApplication::setApplicationName(QStringLiteral("Tellwater 2"));
    QApplication::setApplicationDisplayName(QString());
    // Ties the windows to the installed desktop entry (its name and icon in the panel).
    QGuiApplication::setDesktopFileName(QStringLiteral("net.example.tellwater2"));
    QApplication::setQuitOnLastWindowClosed(false);
    QTranslator qtJapanese;
    if (qtJapanese.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtJapanese);

    if (acquired == tw::SingleInstance::Result::Refused)
        return RefuseToStart("cannot take the single-instance lock", lockError);
    std::string pathError;
    tw::ProgramPath = tw::ComputeProgramPath(pathError);
    if (tw::ProgramPath.empty()) return RefuseToStart("no folder for the settings", pathError);
    // A copy of another session (another lock folder) on the same settings folder.
    std::string runningDirectory;
    switch (instance.AcquireSettingsFolder(tw::ProgramPath, runningDirectory, lockError)) {
        case tw::SingleInstance::Result::Running:
            if (!runningDirectory.empty()) tw::SingleInstance::AskToShow(runningDirectory);
            return 0;
        case tw::SingleInstance::Result::Refused:
            return RefuseToStart("cannot lock the settings folder", lockError);
        case tw::SingleInstance::Result::Acquired:
            break;
    }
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
            // Nobody is there to answer: what would be a box on the way out goes to stderr.
            tw::SetBoxesSuppressed(true);
            if (form && form->Started())
                form->close();
            else {
                signalled = true;
                QCoreApplication::exit(0);  // leaves the box's loop as well
            }
        });
    }

    tw::QtEngineHost host;
    tw::NetworkInputWaiting = [&host] { return host.InputWaiting(); };
    form = new tw::TMainForm(host);
    RunningForm = form;
    // A signal that came while the window was being made (reading the settings, say)
    // ends the program now rather than after the window is shown.
    char pending = 0;
    if (signalPipe[0] >= 0 && read(signalPipe[0], &pending, 1) == 1) signalled = true;
    // A signal during start-up ends it; a started window logs out as it is destroyed.
    if (!form->Started() || signalled) {
        delete form;
        return 0;
    }
    QObject::connect(form, &tw::TMainForm::Closed, &app, &QApplication::quit, Qt::QueuedConnection);
    std::atexit(EndWithoutDisplay);
    instance.Listen([&form] {
        if (form) form->HotKey(tw::kHotKeyShow);
    });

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
    tw::NetworkInputWaiting = nullptr;
    return 0;
}

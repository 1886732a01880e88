#include "tests/gui/RunState.h"

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

#include <gtest/gtest.h>

#include "conversation/Conversation.h"
#include "core/AtomicFile.h"
#include "platform/AppEvents.h"
#include "platform/ErrorReport.h"
#include "platform/MessageBox.h"
#include "platform/NotShownUnit.h"
#include "platform/Sound.h"
#include "shell/EventUnit.h"
#include "shell/MainUnit.h"
#include "shell/VersionUnit.h"
#include "ui/HelpFile.h"
#include "ui/MessageLog.h"
#include "ui/SubUnit.h"

namespace tw::test {
namespace {

// The hooks as the program sets them before anything runs.
struct TInitialHooks {
    std::function<bool()> systemTrayAvailable;
    std::function<bool(const QUrl&)> helpUrlOpener;
    int notShownQuietMs = 0;
    int notShownLongestMs = 0;
};

TInitialHooks& Initial() {
    static TInitialHooks initial;
    return initial;
}

}  // namespace

void RecordInitialRunState() {
    TInitialHooks& i = Initial();
    i.systemTrayAvailable = SystemTrayAvailable;
    i.helpUrlOpener = HelpUrlOpener;
    i.notShownQuietMs = NotShownQuietMs;
    i.notShownLongestMs = NotShownLongestMs;
}

void ResetRunState(const std::string& programPath) {
    // Windows first: their destructors clear their references and counts, and write
    // their places into the fresh directory, not into one a test has removed.
    ProgramPath = programPath;
    QList<QPointer<QWidget>> left;
    for (QWidget* w : QApplication::topLevelWidgets()) left.append(w);
    for (const QPointer<QWidget>& w : left) delete w.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A reference left behind would point at a deleted window in the next test.
    const struct {
        const char* name;
        const void* window;
    } references[] = {{"MainForm", MainForm}, {"RecvForm", RecvForm},     {"EventForm", EventForm},
                      {"LogForm", LogForm},   {"OptionForm", OptionForm}, {"VersionForm", VersionForm}};
    for (const auto& r : references)
        if (r.window) ADD_FAILURE() << r.name << " still names a window once every window is gone";
    MainForm = nullptr;
    RecvForm = nullptr;
    EventForm = nullptr;
    LogForm = nullptr;
    OptionForm = nullptr;
    VersionForm = nullptr;

    const TInitialHooks& i = Initial();
    SystemTrayAvailable = i.systemTrayAvailable;
    HelpUrlOpener = i.helpUrlOpener;
    NotShownQuietMs = i.notShownQuietMs;
    NotShownLongestMs = i.notShownLongestMs;
    // Whatever a test connected to the run's events by hand is let go.
    QObject::disconnect(&AppEvents(), nullptr, nullptr, nullptr);
    // No key can be had on the offscreen platform; the notice is looked at where asked for.
    TMainForm::ReportHotKeyFailures = false;
    TTaskTray::ReportMissingTray = false;
    SetSoundRecorder(nullptr);
    SetFileReplaceHook(nullptr);
    SetBoxResponder(nullptr);

    ForgetNotShown();
    DiscardPendingLog();
    ForgetReportedSettingsErrors();

    Options = TOptions{};
    ClearRecvMessages(RecvMessages);
    AbsenceMessages = TAbsenceMessage{};
    SoundFiles = TSoundFiles{};
    TrayIconData = TTrayIconData{};
    ProgramPath = programPath;
}

}  // namespace tw::test

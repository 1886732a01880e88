#include "ui/MessageLog.h"

#include <QCoreApplication>
#include <vector>

#include "core/LocaleTime.h"
#include "core/LogFile.h"
#include "network/WireFormat.h"
#include "platform/LocalClock.h"
#include "platform/MessageBox.h"
#include "platform/NotShownUnit.h"
#include "platform/QtText.h"
#include "ui/SubUnit.h"

namespace tw {

std::function<void(uint8_t, const std::string&, const std::string&, const std::string&, const std::string&)>
    LogEntryWritten;

namespace {

std::vector<TLogNewEntry> pending;
bool flushPosted = false;

void ReportFailure() {
    // Bounded like every box that network input can cause: a flood of arrivals with a
    // locked log must not stack boxes.
    if (MayShowNetworkBox(NotShown::LogSaveError))
        MessageBox(U("ログを保存中にエラーが発生しました。ログファイルがロックされているか、書き込み禁止になって"
                     "いる可能性があります。\rログを保存することが出来ませんでした。"),
                   BoxIcon::Warning);
}

}  // namespace

void WriteLog(uint8_t kind, const std::string& sender, const std::string& receiver, const std::string& message) {
    pending.push_back(TLogNewEntry{kind, sender, receiver, message, LocalNow()});
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        FlushLog();
        return;
    }
    if (flushPosted) return;
    flushPosted = true;
    static const bool flushAtQuit = [app] {
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { FlushLog(); });
        return true;
    }();
    (void)flushAtQuit;
    // Posted events run before the loop waits again, so the entries are on disk before
    // the next turn's input, timers and datagrams.
    QMetaObject::invokeMethod(
        app,
        [] {
            flushPosted = false;
            FlushLog();
        },
        Qt::QueuedConnection);
}

void FlushLog() {
    if (pending.empty()) return;
    // Taken out first: a failure box runs a nested loop in which new entries may come.
    const std::vector<TLogNewEntry> batch = std::move(pending);
    pending.clear();
    std::string am, pm;
    LocaleAmPm(am, pm);
    const TLogBatchResult result = WriteLogEntries(ProgramPath + kLogFileName, batch, am, pm);
    if (!result.Ok) {
        for (size_t i = 0; i < batch.size(); ++i) ReportFailure();
        return;
    }
    if (!LogEntryWritten) return;
    for (size_t i = 0; i < batch.size(); ++i)
        if (LogEntryWritten)
            LogEntryWritten(batch[i].Kind, batch[i].Sender, batch[i].Receiver, result.Dates[i], batch[i].Message);
}

void DiscardPendingLog() {
    pending.clear();
}

}  // namespace tw

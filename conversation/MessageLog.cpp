/*
 * Gives a log entry the current local time and the locale's AM and PM texts and passes it to the
 * WriteLog overload that takes a file name. A failed write ends in a warning box or, at the box
 * limit, in a NoteNotShown entry; a successful one is reported through LogEntryWritten if that is
 * set.
 */
#include "conversation/MessageLog.h"

#include <QDateTime>

#include "conversation/ConversationWidgets.h"
#include "log/LogFile.h"
#include "network/WireFormat.h"
#include "platform/MessageBox.h"
#include "platform/QtText.h"
#include "shell/NotShownUnit.h"
#include "shell/SubUnit.h"

namespace tw {

std::function<void(uint8_t, const std::string&, const std::string&, const std::string&, const std::string&)>
    LogEntryWritten;

namespace {

LocalTime Now() {
    // The clock is read once for all fields, so date and time cannot come from different sides of
    // midnight.
    const QDateTime now = QDateTime::currentDateTime();
    LocalTime t;
    t.year = now.date().year();
    t.month = now.date().month();
    t.day = now.date().day();
    // Qt numbers Monday 1 to Sunday 7; the remainder turns Sunday into 0 and leaves Saturday at 6.
    t.dayOfWeek = now.date().dayOfWeek() % 7;
    t.hour = now.time().hour();
    t.minute = now.time().minute();
    t.second = now.time().second();
    t.milliseconds = now.time().msec();
    return t;
}

}  // namespace

void WriteLog(uint8_t kind, const std::string& sender, const std::string& receiver, const std::string& message) {
    std::string am, pm;
    wire::LocaleAmPm(am, pm);
    const TLogWriteResult result =
        WriteLog(ProgramPath + kLogFileName, kind, sender, receiver, message, Now(), am, pm);
    if (!result.Ok) {
        // Bounded like every box that network input can cause: a flood of arrivals with a
        // locked log must not stack boxes.
        if (!NetworkBoxAllowed())
            NoteNotShown(NotShown::LogSaveError);
        else
            MessageBox(U("ログを保存中にエラーが発生しました。ログファイルがロックされているか、書き込み禁止になって"
                         "いる可能性があります。\rログを保存することが出来ませんでした。"),
                       BoxIcon::Warning);
        return;
    }
    if (LogEntryWritten) LogEntryWritten(kind, sender, receiver, result.Date, message);
}

}  // namespace tw

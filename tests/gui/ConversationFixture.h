#pragma once
// A temporary program directory, a fake segment with engines logged in on it, and the
// box recorder, for the tests of the conversation windows.

#include <gtest/gtest.h>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "network/TellwaterNetwork.h"
#include "platform/ErrorReport.h"
#include "platform/QtText.h"
#include "tests/support/BoxRecorder.h"
#include "tests/support/FakeLan.h"
#include "ui/MessageLog.h"
#include "ui/SubUnit.h"

namespace tw::test {

// What a peer's engine received as answers to input requests.
struct InputAnswer {
    std::string InputDiscrimination, InputReturn, HandleName, MachineName;
};

class ConversationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ProgramPath = dir_.path().toStdString() + "/";
        ForgetReportedSettingsErrors();
        Options = TOptions{};
        ClearRecvMessages(RecvMessages);
    }

    void TearDown() override {
        CloseAllWindows();
        FlushLog();  // no rewrite of this test's log runs on into the next test
        ClearRecvMessages(RecvMessages);
    }

    // An engine of kind "Tellwater2" on the segment, logged in.
    TTellwaterNetwork& AddEngine(const std::string& machine, const std::string& address, const std::string& handle) {
        FakeHost& host = lan.AddHost(machine, address);
        engines_.push_back(std::make_unique<TTellwaterNetwork>(host));
        TTellwaterNetwork& twn = *engines_.back();
        twn.SetDiscrimination("Tellwater2");
        twn.SetHandleName(handle);
        EXPECT_TRUE(twn.Open());
        EXPECT_TRUE(twn.Login());
        lan.DeliverAll();
        return twn;
    }

    // Records every INPUT_RETURN that reaches the engine.
    std::vector<InputAnswer>& RecordAnswers(TTellwaterNetwork& twn) {
        twn.OnInputReturn = [this](TTellwaterNetwork*, const std::string& tag, const std::string& value,
                                   const std::string& handle, const std::string& machine, const std::string&) {
            answers.push_back({tag, value, handle, machine});
        };
        return answers;
    }

    static void CloseAllWindows() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->testAttribute(Qt::WA_DeleteOnClose)) w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Top-level windows of a class that are open.
    template <class T>
    static std::vector<T*> OpenWindows() {
        std::vector<T*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) out.push_back(t);
        return out;
    }

    // What the event loop does when a turn ends, and the log's writer done with the turn's
    // entries.
    static void EndTurn() {
        QCoreApplication::sendPostedEvents();
        FlushLog();
    }

    std::string LogFileBytes() const {
        QFile f(dir_.filePath(QStringLiteral("Tellwater2.LOG")));
        if (!f.open(QIODevice::ReadOnly)) return {};
        return f.readAll().toStdString();
    }
    std::string IniPath() const { return ProgramPath + "Tellwater2.INI"; }

    static size_t Count(const std::string& haystack, const std::string& needle) {
        size_t n = 0;
        for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
        return n;
    }

    QTemporaryDir dir_;
    FakeLan lan;
    BoxRecorder boxes;
    std::vector<InputAnswer> answers;

private:
    std::vector<std::unique_ptr<TTellwaterNetwork>> engines_;
};

inline QString U8(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Types each character as one key press, as a keyboard (or an input method) would.
inline void TypeText(QWidget* target, const QString& text) {
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(target, &press);
    }
}

}  // namespace tw::test

// Window geometry from the settings file is taken as it is when it fits the screen, and
// brought inside the screen when it does not.

#include <QFile>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>

#include "conversation/InputLineUnit.h"
#include "conversation/SendUnit.h"
#include "core/AtomicFile.h"
#include "core/IniFile.h"
#include "logview/LogUnit.h"
#include "logview/LogView.h"
#include "platform/DesktopSession.h"
#include "shell/EventUnit.h"
#include "shell/MainUnit.h"
#include "tests/gui/ConversationFixture.h"
#include "ui/Widgets.h"
#include "ui/WindowSettings.h"

namespace tw::test {
namespace {

// Checks how stored window rectangles are corrected, first on plain numbers through FitIntoScreen,
// then on real windows that read the settings file as they open. The fixture tests follow one
// path: write the INI text, open a window, compare its geometry with the available screen area,
// and destroy the window before the next round. The later tests also read the file back, to see
// what a closing window stored. The order matters, because a window takes its place from the file
// when it opens and may rewrite its section when it goes.
TEST(FitIntoScreen, KeepsWhatFitsAndBringsTheRestInside) {
    // The area covers rows 24 to 767, so its lower edge lies at 768. A 537x357 window pushed to
    // the lower right therefore ends at left 1024 - 537 = 487 and top 768 - 357 = 411.
    const QRect area(0, 24, 1024, 744);  // a panel along the top
    const struct {
        const char* name;
        int left, top, width, height;
        // The size is settled first, between 1 and the area's own, and the position then moves
        // only as far as needed: 900 + 300 = 1200 passes the right edge at 1024, so left becomes
        // 1024 - 300 = 724 and the top stays at 100.
        QRect expected;
    } cases[] = {
        {"fits", 30, 40, 600, 400, QRect(30, 40, 600, 400)},
        {"fills the area exactly", 0, 24, 1024, 744, QRect(0, 24, 1024, 744)},
        {"huge", 0, 0, 2147483647, 2147483647, QRect(0, 24, 1024, 744)},
        {"huge at the far end", 2147483647, 2147483647, 2147483647, 2147483647, QRect(0, 24, 1024, 744)},
        {"far off to the upper left", -5000, -5000, 537, 357, QRect(0, 24, 537, 357)},
        {"far off to the lower right", 5000, 5000, 537, 357, QRect(1024 - 537, 768 - 357, 537, 357)},
        {"hanging over the right edge", 900, 100, 300, 200, QRect(724, 100, 300, 200)},
        {"under the panel", 10, 0, 300, 200, QRect(10, 24, 300, 200)},
        {"lowest integers", -2147483647 - 1, -2147483647 - 1, -2147483647 - 1, 0, QRect(0, 24, 1, 1)},
        {"no size", 100, 100, 0, -5, QRect(100, 100, 1, 1)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitIntoScreen(c.left, c.top, c.width, c.height, area), c.expected) << c.name;
}

class StoredGeometryTest : public ConversationTest {
protected:
    // Opening with WriteOnly truncates, so each call replaces the whole file and no section of an
    // earlier case survives. The text reaches the disk when f is destroyed on return, before the
    // caller opens a window.
    void WriteIni(const std::string& text) {
        QFile f(QString::fromStdString(IniPath()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), static_cast<qint64>(text.size()));
    }
    // The platform may still add its frame around a window that fills the area.
    static void ExpectInside(const QRect& r, const QRect& area) {
        // Only the right and bottom edges get the 8 pixels of slack; a window left of or above the
        // area still fails.
        const QRect framed = area.adjusted(0, 0, 8, 8);
        EXPECT_TRUE(framed.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        // The widened rectangle alone would accept a window up to 8 pixels too large, so the size
        // is held to the real area separately.
        EXPECT_LE(r.width(), area.width());
        EXPECT_LE(r.height(), area.height());
    }
};

TEST_F(StoredGeometryTest, MainWindowFromAHostileFileStaysOnTheScreen) {
    const QRect area = AvailableScreenArea();
    const struct {
        const char* keys;
        bool keptAsStored;
    } cases[] = {
        {"Left=30\r\nTop=40\r\nWidth=600\r\nHeight=400\r\n", true},
        {"Width=2147483647\r\nHeight=2147483647\r\n", false},
        {"Left=-5000\r\nTop=-5000\r\n", false},
        {"Left=2147483647\r\nTop=2147483647\r\nWidth=-2147483648\r\nHeight=0\r\n", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        WriteIni(std::string("[MainWindow]\r\n") + c.keys);
        ++n;
        FakeHost& host = lan.AddHost("ME" + std::to_string(n), "10.0.0." + std::to_string(n));
        auto form = std::make_unique<TMainForm>(host);
        ASSERT_TRUE(form->Started());
        if (c.keptAsStored) {
            EXPECT_EQ(form->pos(), QPoint(30, 40));
            EXPECT_EQ(form->size(), QSize(600, 400));
        }
        ExpectInside(QRect(form->pos(), form->size()), area);
        // The form goes before the next WriteIni; whatever it stores on the way out is then
        // overwritten instead of spoiling the next case.
        form.reset();
    }
}

TEST_F(StoredGeometryTest, ConversationWindowsFromAHostileFileStayOnTheScreen) {
    TTellwaterNetwork& me = AddEngine("ME", "10.0.0.1", "me");
    const QRect area = AvailableScreenArea();
    // Both sections go into one call, since a second WriteIni would wipe out the first.
    WriteIni(
        "[InputLineWindow]\r\nLeft=-5000\r\nTop=-5000\r\nWidth=2147483647\r\nHeight=2147483647\r\n"
        "[SendWindow]\r\nLeft=40\r\nTop=50\r\nWidth=400\r\nHeight=300\r\n");
    auto* line = ShowInputLineForm(me, "svc", "SVC", "Tellwater2", "?", "d", "L");
    ASSERT_NE(line, nullptr);
    ExpectInside(line->geometry(), area);
    // Both stored dimensions exceed the screen, so the window must fill the area exactly;
    // ExpectInside would also accept a smaller one.
    EXPECT_EQ(line->size(), area.size());

    auto* send = OpenSendForm(me, nullptr, std::string(), "SVC", "Tellwater2");
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(send->geometry(), QRect(40, 50, 400, 300)) << "a stored place that fits is kept";
}

TEST_F(StoredGeometryTest, TheEventWindowFromAHostileFileStaysOnTheScreen) {
    const QRect area = AvailableScreenArea();
    Options.EventShowCenter = false;  // where it was last: the stored place is read
    const struct {
        const char* keys;
        bool keptAsStored;
    } cases[] = {
        {"Left=30\r\nTop=40\r\nWidth=400\r\nHeight=300\r\n", true},
        {"Left=-5000\r\nTop=-5000\r\nWidth=2147483647\r\nHeight=2147483647\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        WriteIni(std::string("[EventWindow]\r\n") + c.keys);
        AddEventMessage("line");
        ASSERT_NE(EventForm, nullptr);
        if (c.keptAsStored) {
            EXPECT_EQ(EventForm->pos(), QPoint(30, 40));
            EXPECT_EQ(EventForm->size(), QSize(400, 300));
        }
        ExpectInside(QRect(EventForm->pos(), EventForm->size()), area);
        // The next case needs a new window: one that is already open would not take its place from
        // the newly written section.
        delete EventForm;
    }
}

TEST_F(StoredGeometryTest, WhereThePlatformGivesNoPlacesTheStoredOnesAreWrittenBack) {
    // Wayland reports a made-up position (the frame's offset); the next X11 start would
    // open the windows at the screen's corner.
    const std::function<bool()> saved = PlatformPlacesWindows;
    // Both rounds do the same moves and differ only in what is expected: the new position where
    // places are known, the stored one where they are not.
    for (const bool placesKnown : {true, false}) {
        SCOPED_TRACE(placesKnown);
        PlatformPlacesWindows = [placesKnown] { return placesKnown; };
        // Every window has its own numbers, both stored and moved to, so a position saved under
        // the wrong section shows up.
        WriteIni(
            "[MainWindow]\r\nLeft=30\r\nTop=40\r\nWidth=600\r\nHeight=400\r\n"
            "[SendWindow]\r\nLeft=50\r\nTop=60\r\nWidth=400\r\nHeight=300\r\n"
            "[EventWindow]\r\nLeft=70\r\nTop=80\r\nWidth=400\r\nHeight=300\r\n");
        FakeHost& host = lan.AddHost(placesKnown ? "ME1" : "ME2", placesKnown ? "10.0.0.1" : "10.0.0.2");
        auto form = std::make_unique<TMainForm>(host);
        ASSERT_TRUE(form->Started());
        form->move(120, 90);
        form->resize(500, 350);
        form.reset();
        QWidget send;
        send.setGeometry(140, 110, 380, 280);
        // A plain widget that is never shown is enough here, because the save function is called
        // directly with the section to write.
        SaveWindowSettings(&send, kSendWindow);
        Options.EventShowCenter = false;
        AddEventMessage("line");
        ASSERT_NE(EventForm, nullptr);
        EventForm->move(160, 130);
        delete EventForm;

        // Read only after all three windows have been saved. The default of -1 matches no expected
        // value, so a missing key fails too.
        const IniFile ini(IniPath());
        EXPECT_EQ(ini.ReadInteger("MainWindow", "Left", -1), placesKnown ? 120 : 30);
        EXPECT_EQ(ini.ReadInteger("MainWindow", "Top", -1), placesKnown ? 90 : 40);
        EXPECT_EQ(ini.ReadInteger("MainWindow", "Width", -1), 500) << "the size is real everywhere";
        EXPECT_EQ(ini.ReadInteger("SendWindow", "Left", -1), placesKnown ? 140 : 50);
        EXPECT_EQ(ini.ReadInteger("SendWindow", "Top", -1), placesKnown ? 110 : 60);
        EXPECT_EQ(ini.ReadInteger("SendWindow", "Height", -1), 280);
        EXPECT_EQ(ini.ReadInteger("EventWindow", "Left", -1), placesKnown ? 160 : 70);
        EXPECT_EQ(ini.ReadInteger("EventWindow", "Top", -1), placesKnown ? 130 : 80);
    }
    PlatformPlacesWindows = saved;
}

// The log viewer keeps its section as every other window does.
class LogViewerSettingsTest : public StoredGeometryTest {
protected:
    // Returns null on failure, as gtest's ASSERT macros cannot be used in a function that returns
    // a value; callers must check the result.
    TLogForm* Open() {
        ShowLogForm();
        auto* form = static_cast<TLogForm*>(LogForm);
        EXPECT_NE(form, nullptr);
        if (form) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
        }
        return form;
    }
    // The deferred deletion is sent by hand because the test does not return to an event loop
    // here. The form pointer is dangling afterwards, and the cleared LogForm lets the next Open
    // build a new viewer.
    static void Close(TLogForm* form) {
        form->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(LogForm, nullptr);
    }
};

TEST_F(LogViewerSettingsTest, AHostileSectionStaysOnTheScreen) {
    const QRect area = AvailableScreenArea();
    const struct {
        const char* keys;
        bool keptAsStored;
    } cases[] = {
        {"Left=30\r\nTop=40\r\nWidth=400\r\nHeight=300\r\n", true},
        // Larger than the test screen, yet small enough that a viewer opened at this
        // size cannot take the machine's memory.
        {"Width=3000\r\nHeight=2000\r\n", false},
        {"Left=5000\r\nTop=4000\r\n", false},
        {"Left=-5000\r\nTop=-5000\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        WriteIni(std::string("[LogWindow]\r\n") + c.keys);
        TLogForm* form = Open();
        ASSERT_NE(form, nullptr);
        if (c.keptAsStored) {
            EXPECT_EQ(form->geometry(), QRect(30, 40, 400, 300));
        }
        ExpectInside(form->geometry(), area);
        Close(form);
    }
}

TEST_F(LogViewerSettingsTest, ClosingReplacesTheFileOnceAndARefusalIsToldOncePerRun) {
    int replaced = 0;
    // The count is at least 1 by the time it is compared, so the hook always answers true and the
    // replacement goes ahead.
    SetFileReplaceHook([&replaced](const std::string&) { return ++replaced > 0; });
    TLogForm* form = Open();
    ASSERT_NE(form, nullptr);
    // Drops anything counted while the viewer opened, so that only the closing is measured.
    replaced = 0;
    Close(form);
    EXPECT_EQ(replaced, 1);
    const IniFile ini(IniPath());
    EXPECT_EQ(ini.ReadInteger("LogWindow", "Width", 0), 342);
    EXPECT_EQ(ini.ReadInteger("LogWindow", "Columns3", 0), 155);
    EXPECT_TRUE(boxes.boxes.empty());

    // The system refuses the write: the error box names the file, once per run.
    SetFileReplaceHook([](const std::string&) { return false; });
    // Two refused writes but a single box: the second round shows that the message is not
    // repeated.
    for (int round = 0; round < 2; ++round) {
        form = Open();
        ASSERT_NE(form, nullptr);
        Close(form);
    }
    // Fatal on a mismatch, since the lines below index the first box.
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].icon, BoxIcon::Error);
    EXPECT_TRUE(boxes.boxes[0].text.contains(U8("Tellwater2.INI"))) << boxes.boxes[0].text.toStdString();
}

TEST_F(LogViewerSettingsTest, TheListKeepsItsDesignedHeightBesideTheSearchField) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);  // the second time with what the first close stored
        TLogForm* form = Open();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->lvLog->height(), 106);
        EXPECT_GT(form->mmLog->height(), 0);
        EXPECT_TRUE(AvailableScreenArea().adjusted(0, 0, 8, 8).contains(form->geometry()));
        Close(form);
        // The stored value must equal the list's own height. If the search field's height were
        // counted in or out, the second round would open with a list that is not 106 high.
        EXPECT_EQ(IniFile(IniPath()).ReadInteger("LogWindow", "Spliter", 0), 106);
    }
}

}  // namespace
}  // namespace tw::test

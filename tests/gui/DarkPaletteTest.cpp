// The coloured labels keep their designed colours on a light palette and stay readable
// (contrast of at least 4.5:1) on a dark one.

#include <QLabel>
#include <QPalette>

#include "conversation/Conversation.h"
#include "shell/VersionUnit.h"
#include "tests/gui/MainFormFixture.h"
#include "ui/Widgets.h"

namespace tw::test {
namespace {

// Each test installs an application-wide palette, opens the version and absence windows under it,
// then looks up every label in the table by object name and checks the text colour its palette
// holds. The palette is set before the windows open, so they are built with it.
struct ColouredLabel {
    const char* window;
    const char* label;
    QColor designed;
};

const ColouredLabel kLabels[] = {
    {"VersionForm", "Label5", QColor(Qt::red)},          {"VersionForm", "laURL", QColor(0, 0, 255)},
    {"VersionForm", "laMailAddress", QColor(0, 0, 255)}, {"AbsenceForm", "laHandle", QColor(Qt::blue)},
    {"AbsenceForm", "laMachine", QColor(Qt::gray)},
};

class DarkPaletteTest : public MainFormTest {
protected:
    void TearDown() override {
        // The windows go first, so none of them is still open when the palette changes back; left
        // in place, the test's palette would carry over into later tests.
        CloseAllWindows();
        QApplication::setPalette(saved_);
        MainFormTest::TearDown();
    }
    void OpenWindows() {
        ShowVersionForm();
        ShowAbsenceForm(Sjis("相手A"), "PEERA", "Tellwater2", Sjis("会議中"), "t");
    }
    // Hidden windows are skipped. Null means that no visible window has the name or that the first
    // match lacks the label.
    QLabel* Find(const ColouredLabel& c) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->objectName() == QLatin1String(c.window))
                return w->findChild<QLabel*>(QLatin1String(c.label));
        return nullptr;
    }
    // Read when the fixture is constructed, before a test body replaces the palette.
    QPalette saved_ = QApplication::palette();
};

TEST_F(DarkPaletteTest, LightPaletteKeepsTheDesignedColours) {
    QPalette light = saved_;
    light.setColor(QPalette::Window, QColor(239, 239, 239));
    light.setColor(QPalette::WindowText, Qt::black);
    QApplication::setPalette(light);
    OpenWindows();
    for (const ColouredLabel& c : kLabels) {
        QLabel* label = Find(c);
        ASSERT_NE(label, nullptr) << c.window << "/" << c.label;
        EXPECT_EQ(label->palette().color(QPalette::WindowText), c.designed) << c.label;
    }
}

TEST_F(DarkPaletteTest, DarkPaletteGivesReadableColoursOfTheSameHue) {
    QPalette dark = saved_;
    const QColor background(0x2a, 0x2a, 0x2e);
    dark.setColor(QPalette::Window, background);
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    QApplication::setPalette(dark);
    OpenWindows();
    for (const ColouredLabel& c : kLabels) {
        QLabel* label = Find(c);
        ASSERT_NE(label, nullptr) << c.window << "/" << c.label;
        const QColor shown = label->palette().color(QPalette::WindowText);
        EXPECT_GE(ContrastRatio(shown, background), 4.5) << c.label << " shows " << shown.name().toStdString();
        // Red and blue have saturation 255, the grey only about 6.
        if (c.designed.saturation() > 128) {  // the grey has no hue to keep
            // Guards the test itself: had the designed colour enough contrast already, the check
            // above would pass without any adjustment.
            EXPECT_LT(ContrastRatio(c.designed, background), 4.5) << c.label << ": the designed colour is readable";
            // Hue is in degrees, so blue at 240 may come out as 238 to 242.
            EXPECT_NEAR(shown.hue(), c.designed.hue(), 2) << c.label;
        }
    }
}

}  // namespace
}  // namespace tw::test

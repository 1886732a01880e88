// At a scale factor of 2 the program's pictures come from the bitmaps drawn at twice the
// size, not from the small ones scaled up. Run with QT_SCALE_FACTOR=2 (ctest gui_hidpi).

#include <QGuiApplication>
#include <QImage>
#include <QToolButton>

#include "tests/gui/MainFormFixture.h"

namespace tw::test {
namespace {

class HiDpiTest : public MainFormTest {
protected:
    void SetUp() override {
        if (qGuiApp->devicePixelRatio() < 2) GTEST_SKIP() << "needs QT_SCALE_FACTOR=2";
        MainFormTest::SetUp();
    }
    // True when the pixmap holds exactly the pixels of that part of the resource, lime
    // green being transparent.
    static bool SamePixels(const QPixmap& shown, const QString& resource, const QRect& part) {
        const QImage a = shown.toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage b = QImage(resource).copy(part).convertToFormat(QImage::Format_RGB32);
        if (a.size() != b.size()) return false;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb want = b.pixel(x, y), got = a.pixel(x, y);
                const bool clear = qRed(want) == 0 && qGreen(want) == 255 && qBlue(want) == 0;
                if (clear ? qAlpha(got) != 0 : (qAlpha(got) != 255 || (got & 0xFFFFFF) != (want & 0xFFFFFF)))
                    return false;
            }
        return true;
    }
};

TEST_F(HiDpiTest, ImagesAndGlyphsUseTheDoubleSizeBitmaps) {
    const QPixmap tray = form->TrayImage(1);
    EXPECT_EQ(tray.devicePixelRatio(), 2.0);
    EXPECT_EQ(tray.size(), QSize(32, 32));
    EXPECT_EQ(tray.deviceIndependentSize().toSize(), QSize(16, 16));
    EXPECT_TRUE(SamePixels(tray, QStringLiteral(":/bitmaps/TASK_ICON@2x.bmp"), QRect(32, 0, 32, 32)));

    const QPixmap glyph = test::Child<QToolButton>(form.get(), "sbSend")->icon().pixmap(QSize(20, 20), 2.0);
    EXPECT_EQ(glyph.size(), QSize(40, 40));
    EXPECT_TRUE(SamePixels(glyph, QStringLiteral(":/bitmaps/GLYPH_SEND@2x.bmp"), QRect(0, 0, 40, 40)));
    const QPixmap disabled =
        test::Child<QToolButton>(form.get(), "sbSend")->icon().pixmap(QSize(20, 20), 2.0, QIcon::Disabled);
    EXPECT_TRUE(SamePixels(disabled, QStringLiteral(":/bitmaps/GLYPH_SEND@2x.bmp"), QRect(40, 0, 40, 40)));

    const QPixmap logo = form->windowIcon().pixmap(QSize(32, 32), 2.0);
    EXPECT_EQ(logo.size(), QSize(64, 64));
    // The about window draws the application's icon as its logo.
    EXPECT_EQ(QGuiApplication::windowIcon().pixmap(QSize(32, 32), 2.0).size(), QSize(64, 64));
}

}  // namespace
}  // namespace tw::test

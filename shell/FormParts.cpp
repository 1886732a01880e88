/*
 * Turns bitmaps from the program's resources into pixmaps and icons with pure green made
 * transparent, and builds menu entries that can be found by object name. The loaders share
 * LoadMasked, which reads the normal or the double-size bitmap and marks it with the matching
 * ratio, so that it is laid out at its logical size. LoadImageList and LoadBitmap settle on one
 * size when called, while LoadIcon and LoadGlyph store both and leave the choice to QIcon.
 */
#include "shell/FormParts.h"

#include <QAction>
#include <QBitmap>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>

#include "platform/QtText.h"

namespace tw {

namespace {

// Every bitmap has a twin drawn at twice the size, NAME@2x.bmp, for scale factors of 2:
// scaling the small one up would blur it.
QString DoubleSizeName(const QString& resource) {
    QString name = resource;
    name.insert(name.lastIndexOf(QLatin1Char('.')), QStringLiteral("@2x"));
    return name;
}

qreal BitmapRatio() {
    // Scales in between go to the nearer drawing: 1.25 takes the small bitmap, 1.5 the double one.
    // Without an application object the ratio is 1.
    return qGuiApp && qGuiApp->devicePixelRatio() >= 1.5 ? 2.0 : 1.0;
}

QPixmap LoadMasked(const QString& resource, qreal ratio) {
    QPixmap bitmap = QPixmap::fromImage(QImage(ratio > 1 ? DoubleSizeName(resource) : resource));
    bitmap.setMask(bitmap.createMaskFromColor(QColor(0, 255, 0)));
    bitmap.setDevicePixelRatio(ratio);
    return bitmap;
}

}  // namespace

std::vector<QPixmap> LoadImageList(const QString& resource, int count) {
    const qreal ratio = BitmapRatio();
    const int side = static_cast<int>(16 * ratio);
    const QPixmap strip = LoadMasked(resource, ratio);
    std::vector<QPixmap> images;
    for (int i = 0; i < count; ++i) {
        // copy() counts in device pixels, hence side: at ratio 2 image 3 starts at x = 96 and is
        // 32 pixels wide, shown as 16.
        QPixmap image = strip.copy(i * side, 0, side, side);
        image.setDevicePixelRatio(ratio);
        images.push_back(image);
    }
    return images;
}

QPixmap LoadBitmap(const QString& resource) {
    return LoadMasked(resource, BitmapRatio());
}

QIcon LoadIcon(const QString& resource) {
    QIcon icon;
    for (qreal ratio : {1.0, 2.0}) icon.addPixmap(LoadMasked(resource, ratio));
    return icon;
}

QIcon LoadGlyph(const QString& resource) {
    QIcon icon;
    for (qreal ratio : {1.0, 2.0}) {
        const QPixmap strip = LoadMasked(resource, ratio);
        const int w = strip.width() / 2;
        QPixmap normal = strip.copy(0, 0, w, strip.height());
        QPixmap disabled = strip.copy(w, 0, w, strip.height());
        normal.setDevicePixelRatio(ratio);
        disabled.setDevicePixelRatio(ratio);
        icon.addPixmap(normal, QIcon::Normal);
        icon.addPixmap(disabled, QIcon::Disabled);
    }
    return icon;
}

QAction* AddItem(QMenu* menu, const char* objectName, const char* caption, bool enabled) {
    QAction* a = menu->addAction(U(caption));
    a->setObjectName(QString::fromLatin1(objectName));
    a->setEnabled(enabled);
    return a;
}

QMenu* AddMenu(QMenu* parent, const char* objectName, const char* caption) {
    QMenu* m = parent->addMenu(U(caption));
    m->setObjectName(QString::fromLatin1(objectName));
    m->menuAction()->setObjectName(QString::fromLatin1(objectName) + QStringLiteral("Item"));
    return m;
}

}  // namespace tw

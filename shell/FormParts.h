#pragma once
// What the main window's parts are made of: the program's bitmaps from its resources,
// lime green transparent, with their twins drawn at twice the size for scale factors of
// 2; and menu items named as the program documents them.

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <vector>

class QAction;
class QMenu;

namespace tw {

// An item of menu with the object name and the (UTF-8) caption.
QAction* AddItem(QMenu* menu, const char* objectName, const char* caption, bool enabled = true);
// A submenu; its item is named objectName + "Item".
QMenu* AddMenu(QMenu* parent, const char* objectName, const char* caption);

// Cuts an image list's bitmap into count 16-by-16 images (logical size).
std::vector<QPixmap> LoadImageList(const QString& resource, int count);
QPixmap LoadBitmap(const QString& resource);
// Both sizes, so that each screen gets its own.
QIcon LoadIcon(const QString& resource);
// A two-image glyph: the normal look on the left, the disabled look on the right.
QIcon LoadGlyph(const QString& resource);

}  // namespace tw

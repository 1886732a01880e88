#include "ui/Widgets.h"

#include <QFontDatabase>
#include <QPalette>

namespace tw {

THeaderStrip::THeaderStrip(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setObjectName(QStringLiteral("pnHeader"));
    setTextFormat(Qt::PlainText);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, QColor(0, 255, 0));
    setPalette(pal);
    QFont f = font();
    f.setBold(true);
    setFont(f);
    setContentsMargins(4, 3, 4, 3);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QFont MemoFont() {
    const QStringList families = QFontDatabase::families();
    for (const QString& name : {QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans Mono CJK JP")}) {
        if (families.contains(name, Qt::CaseInsensitive)) {
            QFont f(name);
            f.setStyleHint(QFont::TypeWriter);
            return f;
        }
    }
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

QString WindowCaption(const QString& name) {
    return QStringLiteral("Tellwater 2 -") + name + QStringLiteral("-");
}

}  // namespace tw

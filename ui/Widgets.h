#pragma once
// Small pieces every secondary window shares: the black header strip with bold lime
// text, the fixed-pitch Japanese memo font, the window caption, and the texts no input
// method writes into.

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRect>
#include <QString>
#include <QVariant>

class QInputMethodEvent;

namespace tw {

// The black strip with bold lime text across the top of a secondary window.
class THeaderStrip : public QLabel {
    Q_OBJECT
public:
    explicit THeaderStrip(const QString& text, QWidget* parent = nullptr);
};

// Text that is read, not written: no input method composes in it (the platform is told
// so when it asks, and what an input method sends anyway is dropped), while the text
// can still be selected and copied with the mouse and the keyboard.
class TReadOnlyMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TReadOnlyMemo(QWidget* parent = nullptr);
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    // The form Qt's input method support calls by name.
    Q_INVOKABLE QVariant inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const;

protected:
    void inputMethodEvent(QInputMethodEvent* event) override;
};

// The single-line form of TReadOnlyMemo.
class TReadOnlyLine : public QLineEdit {
    Q_OBJECT
public:
    explicit TReadOnlyLine(QWidget* parent = nullptr);
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    Q_INVOKABLE QVariant inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const;

protected:
    void inputMethodEvent(QInputMethodEvent* event) override;
};

// A line for numbers and addresses, typed with the input method off: the platform is
// told that no input method composes here, and full-width digits and full stops that
// arrive anyway (pasted, or committed by an input method) become their ASCII forms, one
// character for one, so the caret and the length limit stay as they were.
class TAsciiLine : public QLineEdit {
    Q_OBJECT
public:
    explicit TAsciiLine(QWidget* parent = nullptr);
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    Q_INVOKABLE QVariant inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const;

protected:
    // Only a commit is taken (and made ASCII); a composition is never shown.
    void inputMethodEvent(QInputMethodEvent* event) override;
};

// Full-width digits "０" to "９" and full stops ("．", "。", "｡") as ASCII digits and
// ".", every other character as it is.
QString AsciiDigitsAndDots(QString text);

// The first installed of IPAGothic and Noto Sans Mono CJK JP, else the system's fixed font.
QFont MemoFont();

// Makes the pictures compiled into this library known to Qt's resources; a static
// library's resources are found only after this. Every window that shows one calls it.
void InitResources();

// "Tellwater 2 -" + name + "-".
QString WindowCaption(const QString& name);

// The screen area windows may take (the primary screen's, without panels).
QRect AvailableScreenArea();
// Geometry from the settings file, made to lie inside the available area: kept as it is
// when it fits; otherwise the size is cut to the area and the window moved inside it.
// Plain integers, since a stored size may overflow a QRect.
QRect FitIntoScreen(int left, int top, int width, int height, const QRect& available);
// A label colour that can be read on the background: the designed colour on a light
// background; on a dark one (a dark desktop theme) the designed hue lightened until it
// reaches a contrast of 4.5:1.
QColor ReadableColour(const QColor& designed, const QColor& background);
// WCAG contrast ratio of two colours, 1 to 21.
double ContrastRatio(const QColor& a, const QColor& b);
// Sets label's text colour to ReadableColour(designed, its window background).
void SetLabelColour(QLabel* label, const QColor& designed);
// A plain-text label in the given text colour (as designed, not made readable), bold
// when asked.
QLabel* ColouredLabel(const QString& text, const QColor& colour, bool bold, QWidget* parent);

}  // namespace tw

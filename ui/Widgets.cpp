/*
 * Gives the windows their shared labels, text fields, fonts, screen placement and colour
 * arithmetic. The two read-only fields and the ASCII field keep the input method away by the same
 * means: a widget attribute, a false answer to Qt::ImEnabled and a filter on input method events.
 * The ASCII field also passes its text through a validator that folds full-width digits and dots
 * to ASCII. Window rectangles are fitted by plain arithmetic on the area handed in, and label
 * colours are lightened against a dark palette background until their contrast suffices.
 */
#include "ui/Widgets.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QPalette>
#include <QScreen>
#include <QValidator>
#include <algorithm>
#include <cmath>

// Outside the namespace: the macro declares the compiled resource's global function.
static void InitCompiledResources() {
    Q_INIT_RESOURCE(resources);
}

namespace tw {

void InitResources() {
    InitCompiledResources();
}

THeaderStrip::THeaderStrip(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setObjectName(QStringLiteral("pnHeader"));
    setTextFormat(Qt::PlainText);
    // Without this the label would not paint its Window colour, and the green text would stand on
    // the parent's background.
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

namespace {

// Rewrites the text on every change, whether typed, pasted, committed or set; it refuses
// nothing, so Enter still reaches the dialog.
class TAsciiValidator : public QValidator {
public:
    using QValidator::QValidator;
    // The line edit takes the rewritten input back as its text. The cursor position can stay as it
    // is, because the rewriting replaces characters one for one and keeps the length.
    State validate(QString& input, int&) const override {
        input = AsciiDigitsAndDots(input);
        return Acceptable;
    }
    void fixup(QString& input) const override { input = AsciiDigitsAndDots(input); }
};

}  // namespace

// Full-width １ lies 1 above ０ and so becomes '1'; "１０．５" comes out as "10.5". Other characters,
// letters included, pass unchanged, so the result is not necessarily a number or an address.
QString AsciiDigitsAndDots(QString text) {
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u >= u'０' && u <= u'９')
            c = QChar(static_cast<char16_t>(u'0' + (u - u'０')));
        else if (u == u'．' || u == u'。' || u == u'｡')
            c = QChar(u'.');
    }
    return text;
}

TReadOnlyMemo::TReadOnlyMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

// Forwards to the two-argument form, so that both ways of asking get the same answer.
QVariant TReadOnlyMemo::inputMethodQuery(Qt::InputMethodQuery query) const {
    return inputMethodQuery(query, QVariant());
}

QVariant TReadOnlyMemo::inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const {
    // Other queries, such as the cursor rectangle, still get the base class's answer.
    if (query == Qt::ImEnabled && isReadOnly()) return false;
    return QPlainTextEdit::inputMethodQuery(query, argument);
}

void TReadOnlyMemo::inputMethodEvent(QInputMethodEvent* event) {
    if (isReadOnly()) {
        event->ignore();
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

TReadOnlyLine::TReadOnlyLine(QWidget* parent) : QLineEdit(parent) {
    setReadOnly(true);
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

QVariant TReadOnlyLine::inputMethodQuery(Qt::InputMethodQuery query) const {
    return inputMethodQuery(query, QVariant());
}

QVariant TReadOnlyLine::inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const {
    if (query == Qt::ImEnabled && isReadOnly()) return false;
    return QLineEdit::inputMethodQuery(query, argument);
}

void TReadOnlyLine::inputMethodEvent(QInputMethodEvent* event) {
    if (isReadOnly()) {
        event->ignore();
        return;
    }
    QLineEdit::inputMethodEvent(event);
}

TAsciiLine::TAsciiLine(QWidget* parent) : QLineEdit(parent) {
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // The line edit does not take ownership of a validator; having this field as parent is what
    // deletes it.
    setValidator(new TAsciiValidator(this));
}

QVariant TAsciiLine::inputMethodQuery(Qt::InputMethodQuery query) const {
    return inputMethodQuery(query, QVariant());
}

QVariant TAsciiLine::inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const {
    // Unlike the read-only fields, this one refuses the input method although it can be edited.
    if (query == Qt::ImEnabled) return false;
    return QLineEdit::inputMethodQuery(query, argument);
}

void TAsciiLine::inputMethodEvent(QInputMethodEvent* event) {
    // Composition text is not shown in the field. Text that is committed nevertheless goes in
    // through a fresh event holding the commit string and its replacement range but no composition
    // part, and then meets the validator like typed text.
    if (event->commitString().isEmpty()) {
        event->ignore();
        return;
    }
    QInputMethodEvent commit;
    commit.setCommitString(event->commitString(), event->replacementStart(), event->replacementLength());
    QLineEdit::inputMethodEvent(&commit);
    event->setAccepted(commit.isAccepted());
}

QFont MemoFont() {
    const QStringList families = QFontDatabase::families();
    // In order of preference; the system's fixed-width font serves when neither family is
    // installed.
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

QRect AvailableScreenArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    return area.isValid() ? area : QRect(0, 0, 1024, 768);
}

// A rectangle wholly inside the area is returned as it is. Otherwise the size is limited first and
// the position then moved by as little as needed: in an area of 1920x1040 at 0,0, a 400x300 window
// at 1800,100 would end at 2200, so its left becomes 1920 - 400 = 1520 and its top stays 100.
QRect FitIntoScreen(int left, int top, int width, int height, const QRect& available) {
    // 64 bits: stored values may be anything a 32-bit integer holds.
    const long long right = static_cast<long long>(left) + width, bottom = static_cast<long long>(top) + height;
    const bool fits = width > 0 && height > 0 && left >= available.left() && top >= available.top() &&
                      right <= available.left() + static_cast<long long>(available.width()) &&
                      bottom <= available.top() + static_cast<long long>(available.height());
    if (fits) return QRect(left, top, width, height);
    auto place = [](long long origin, long long size, long long areaOrigin, long long areaSize) {
        return static_cast<int>(
            std::min(std::max(origin, areaOrigin), std::max(areaOrigin, areaOrigin + areaSize - size)));
    };
    // The inner max keeps the upper bound at 1 or more, since std::clamp is undefined when it lies
    // below the lower one. A stored width of zero or less becomes 1.
    const int w = std::clamp(width, 1, std::max(1, available.width()));
    const int h = std::clamp(height, 1, std::max(1, available.height()));
    return QRect(place(left, w, available.x(), available.width()), place(top, h, available.y(), available.height()),
                 w, h);
}

namespace {
// Relative luminance from 0 for black to 1 for white; each channel is made linear before
// weighting.
double Luminance(const QColor& c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
}  // namespace

// The order of the colours does not matter: equal colours give 1, black and white 1.05 / 0.05 =
// 21.
double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableColour(const QColor& designed, const QColor& background) {
    if (Luminance(background) >= 0.18) return designed;
    QColor c = designed;
    for (int step = 1; step <= 20 && ContrastRatio(c, background) < 4.5; ++step) {
        const float t = static_cast<float>(step) / 20.0f;  // towards white, keeping the hue
        c = QColor::fromRgbF(designed.redF() + (1 - designed.redF()) * t,
                             designed.greenF() + (1 - designed.greenF()) * t,
                             designed.blueF() + (1 - designed.blueF()) * t);
    }
    return c;
}

// Pass the designed colour, not the label's present one, or repeated calls would start from an
// already lightened colour. The background is read once, so a later palette change needs another
// call.
void SetLabelColour(QLabel* label, const QColor& designed) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, ReadableColour(designed, pal.color(QPalette::Window)));
    label->setPalette(pal);
}

// The colour is used as given, without the contrast adjustment of SetLabelColour. The parent owns
// the label; with a null parent the caller does.
QLabel* ColouredLabel(const QString& text, const QColor& colour, bool bold, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    if (bold) {
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
    }
    return label;
}

}  // namespace tw

/*
 * Turns text between the CR LF, CP932 form the program holds and the "\n" form Qt shows, and
 * builds the widgets and layouts of the conversation windows around it. MemoText and SetMemoText
 * are the two directions, and the byte-limited memo and line measure input in the converted form,
 * so their limits count outgoing bytes and not characters. TRemoteTextLabel and TWrappingLabel
 * keep the full text but size and draw themselves, so a long text from a peer cannot stretch a
 * window. A window is put together from the outside in: InitConversationWindow gives the header,
 * the New functions give the parts, and LayOutWindow or LayOutPeerWindow stacks them.
 */
#include "conversation/ConversationWidgets.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTextCursor>
#include <QTextLayout>
#include <QToolTip>
#include <cmath>

#include "core/Settings.h"
#include "network/WireFormat.h"
#include "platform/MessageBox.h"
#include "platform/QtText.h"
#include "ui/SubUnit.h"
#include "ui/Widgets.h"

namespace tw {

namespace {

// Memos hold "\n" (or the paragraph separator in a selection); the program holds CR LF.
std::string ToCrLf(QString text) {
    // The separator has to become "\n" first, so that the next replacement turns it into CR LF
    // along with the ordinary breaks.
    text.replace(QChar(0x2029), QLatin1Char('\n'));
    text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return FromQString(text);
}

// Size after conversion, not in characters: "a\n" is 3 bytes, one for the letter and two for CR
// LF.
size_t BytesOf(const QString& text) {
    return ToCrLf(text).size();
}

// The longest start of the text that fits in room bytes, cut between characters.
QString FitInto(const QString& text, long long room) {
    // Room() can be negative when the program has set a text past the limit; nothing fits then.
    if (room <= 0) return {};
    QString out;
    long long used = 0;
    for (int i = 0; i < text.size();) {
        // A surrogate pair is measured and taken as one piece, so a cut never leaves half a
        // character.
        const int len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QString piece = text.mid(i, len);
        const long long bytes = static_cast<long long>(BytesOf(piece));
        // Stops at the first piece that does not fit, even if a later one would, so the result is
        // an unbroken start of the text. With room 5 and three characters of 2 bytes, two are
        // taken (4 bytes) and the third would make 6.
        if (used + bytes > room) break;
        out += piece;
        used += bytes;
        i += len;
    }
    return out;
}

// Ctrl+A on the memo it is installed on selects the whole text.
class TSelectAllFilter : public QObject {
public:
    // The memo is also the filter's parent, so Qt deletes the filter with it and memo_ stays valid
    // for the filter's life.
    explicit TSelectAllFilter(QPlainTextEdit* memo) : QObject(memo), memo_(memo) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Returning true ends the handling here; the memo does not see the key press as well.
        if (watched == memo_ && event->type() == QEvent::KeyPress && IsCtrlA(static_cast<QKeyEvent*>(event))) {
            memo_->selectAll();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPlainTextEdit* memo_;
};

}  // namespace

std::string MachineLabelText(const std::string& machineName, const std::string& discrimination) {
    return Sjis("（") + machineName + " <" + discrimination + Sjis(">）");
}

QString RemainingText(int limit, size_t usedBytes) {
    // Both values are made signed before the subtraction: limit 10 with 12 bytes used gives -2,
    // where size_t arithmetic would wrap to a huge number.
    const long long remaining = static_cast<long long>(limit) - static_cast<long long>(usedBytes);
    return U("残り ") + QString::number(remaining) + U("Byte 送信可能");
}

QString OfflineText() {
    return U(
        "オフライン状態でのメッセージ送信はできません。\rTellwaterNetworkにログインしてから"
        "メッセージを送信してください。");
}

bool CheckOnline(bool online, QWidget* window) {
    if (!online) MessageBox(OfflineText(), BoxIcon::Warning, BoxButtons::Ok, window);
    return online;
}

// Checks run in a fixed order and stop at the first refusal, so at most one box appears. The
// offline refusal leaves the focus alone, since the text is not what has to change. The particle
// is used only in the reserved-sequence message.
bool CheckOutgoingText(bool online, const std::string& cp932, const QString& subject, const QString& particle,
                       QWidget* input, QWidget* window) {
    if (!CheckOnline(online, window)) return false;
    QString refusal;
    if (cp932.empty()) {
        refusal = subject + U("を入力してください。");
    } else if (const char* reserved = wire::FindReservedSequence(cp932)) {
        refusal = subject + particle + U("「") + QString::fromLatin1(reserved) + U("」を含めることはできません。");
    }
    if (refusal.isEmpty()) return true;
    input->setFocus();
    MessageBox(refusal, BoxIcon::Warning, BoxButtons::Ok, window);
    return false;
}

std::string MemoText(const QPlainTextEdit* memo) {
    return ToCrLf(memo->toPlainText());
}

std::string SelectedMemoText(const QPlainTextEdit* memo) {
    return ToCrLf(memo->textCursor().selectedText());
}

// setPlainText does not pass through the input handlers in which TByteLimitedMemo applies its
// limit, which is how a text set here can exceed it.
void SetMemoText(QPlainTextEdit* memo, const std::string& cp932) {
    QString text = ToQString(cp932);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    memo->setPlainText(text);
}

QString LabelText(const std::string& cp932) {
    QString text = ToQString(cp932);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

bool IsCtrlA(const QKeyEvent* event) {
    // The keypad flag is masked out before the comparison; any other extra modifier, as in
    // Ctrl+Shift+A, makes it fail.
    return event->key() == Qt::Key_A && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

void SelectAllOnCtrlA(QPlainTextEdit* memo) {
    memo->installEventFilter(new TSelectAllFilter(memo));
}

QPlainTextEdit* NewReadOnlyMemo(QWidget* parent, const char* objectName) {
    auto* memo = new TReadOnlyMemo(parent);
    memo->setObjectName(QString::fromLatin1(objectName));
    memo->setFont(MemoFont());
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    SelectAllOnCtrlA(memo);
    return memo;
}

TByteLimitedMemo::TByteLimitedMemo(int maxBytes, QWidget* parent) : QPlainTextEdit(parent), maxBytes_(maxBytes) {}

// An insertion replaces the selection, so the selected bytes count as free. With a limit of 100,
// 98 bytes in the memo and 4 of them selected, the room is 100 - (98 - 4) = 6.
long long TByteLimitedMemo::Room() const {
    const long long used = static_cast<long long>(ByteLength());
    const long long selected = static_cast<long long>(SelectedMemoText(this).size());
    return maxBytes_ - (used - selected);
}

void TByteLimitedMemo::keyPressEvent(QKeyEvent* event) {
    QString typed = event->text();
    // The key event of Return carries "\r", while the memo gains a line break; counting it as "\n"
    // gives the 2 bytes that MemoText will produce.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) typed = QStringLiteral("\n");
    // Backspace, Delete and the arrow keys give no printable text, so they reach the base class
    // and a full memo can still be edited down.
    const bool inserts =
        !typed.isEmpty() && (typed.at(0).isPrint() || typed == QStringLiteral("\n") || typed == QStringLiteral("\t"));
    // Ctrl combinations are let through here; a paste by Ctrl+V is limited in insertFromMimeData
    // instead.
    if (inserts && !(event->modifiers() & Qt::ControlModifier) && static_cast<long long>(BytesOf(typed)) > Room()) {
        // Accepted although nothing is inserted, so the refused key does not travel on to the
        // parent widget.
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// Pasted and dropped text arrives here. It is cut to what fits rather than refused whole; if not
// even the first character fits, nothing is inserted and the selection stays.
void TByteLimitedMemo::insertFromMimeData(const QMimeData* source) {
    if (!source->hasText()) return;
    const QString fitting = FitInto(source->text(), Room());
    if (!fitting.isEmpty()) insertPlainText(fitting);
}

void TByteLimitedMemo::inputMethodEvent(QInputMethodEvent* event) {
    const QString commit = event->commitString();
    if (!commit.isEmpty() && static_cast<long long>(BytesOf(commit)) > Room()) {
        // Only the committed text counts against the limit. The replacement event keeps the
        // preedit text, attributes and replacement range, so the composition goes on as the input
        // method expects.
        QInputMethodEvent cut(event->preeditString(), event->attributes());
        cut.setCommitString(FitInto(commit, Room()), event->replacementStart(), event->replacementLength());
        QPlainTextEdit::inputMethodEvent(&cut);
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

// textEdited comes only from the user's edits, textChanged from setText as well. The length test
// in the lambda keeps lastText_ at a text within the limit, whichever signal arrives first.
TByteLimitedLine::TByteLimitedLine(int maxBytes, QWidget* parent) : QLineEdit(parent), maxBytes_(maxBytes) {
    connect(this, &QLineEdit::textEdited, this, &TByteLimitedLine::Edited);
    connect(this, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (Cp932Length(t) <= static_cast<size_t>(maxBytes_)) lastText_ = t;
    });
}

void TByteLimitedLine::Edited(const QString& text) {
    if (Cp932Length(text) <= static_cast<size_t>(maxBytes_)) return;
    // Moves the cursor back by what the refused edit added: a character typed at position 3 leaves
    // the cursor at 4 and the text one longer, so 4 - 1 = 3. The clamps here and below keep the
    // position inside the restored text.
    const int cursor = std::max(0, cursorPosition() - static_cast<int>(text.size() - lastText_.size()));
    // A copy, because setText triggers the textChanged lambda, which assigns lastText_. setText
    // does not emit textEdited, so this slot is not entered again.
    const QString previous = lastText_;
    setText(previous);
    setCursorPosition(std::min(cursor, static_cast<int>(previous.size())));
}

QLabel* PlainLabel(QWidget* parent, const char* objectName) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(objectName));
    // Without this QLabel would guess the format, and a text that looks like markup would be
    // rendered as such.
    label->setTextFormat(Qt::PlainText);
    return label;
}

namespace {

// The most a one-line label asks for, and the least it needs, in average characters.
constexpr int kHintChars = 40;
constexpr int kMinimumChars = 4;
// More characters than any line of a window shows.
constexpr int kShownChars = 512;
// The tooltip of a long text: lines of this many characters, at most this many lines.
constexpr int kToolTipLineChars = 80;
// Together with the line length this bounds the tooltip at 24 * 80 = 1920 characters of the text,
// plus an ellipsis.
constexpr int kToolTipLines = 24;

}  // namespace

TRemoteTextLabel::TRemoteTextLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* copy = new QAction(U("コピー(&C)"), this);
    copy->setObjectName(QStringLiteral("miCopy"));
    // Copies text(), not ShownText(), so the clipboard gets the part that is elided on screen too.
    connect(copy, &QAction::triggered, this, [this] { QGuiApplication::clipboard()->setText(text()); });
    addAction(copy);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

int TRemoteTextLabel::TextWidth() const {
    // Only the first line is shown; a long text is measured no further than the hint.
    const QString firstLine = text().section(QLatin1Char('\n'), 0, 0);
    return fontMetrics().horizontalAdvance(firstLine.left(kHintChars * 4));
}

QSize TRemoteTextLabel::sizeHint() const {
    const QMargins m = contentsMargins();
    const int frame = 2 * frameWidth();
    // The hint follows a short text and stops growing at kHintChars average characters, however
    // long the text is.
    const int width = std::min(TextWidth(), fontMetrics().averageCharWidth() * kHintChars);
    return QSize(width + m.left() + m.right() + frame, fontMetrics().height() + m.top() + m.bottom() + frame);
}

QSize TRemoteTextLabel::minimumSizeHint() const {
    const QSize hint = sizeHint();
    const int least = fontMetrics().averageCharWidth() * kMinimumChars + (hint.width() - TextWidth());
    // A short text may need less than kMinimumChars; taking the smaller value keeps the minimum
    // from exceeding the hint.
    return QSize(std::min(hint.width(), least), hint.height());
}

QString TRemoteTextLabel::ShownText() const {
    // Only as much as a line can show is measured, however long the text.
    const QString firstLine = text().section(QLatin1Char('\n'), 0, 0);
    const QString head = firstLine.left(kShownChars);
    // An unchanged result means the head fits and carries no ellipsis. If text was left out before
    // measuring, past kShownChars or after the first line, one is added below: "abc\ndef" in a
    // wide label shows as "abc…".
    const QString shown = fontMetrics().elidedText(head, Qt::ElideRight, contentsRect().width());
    if (shown == head && (head.size() < firstLine.size() || firstLine.size() < text().size()))
        return head + QChar(0x2026);
    return shown;
}

QString TRemoteTextLabel::ToolTipText() const {
    if (ShownText() == text()) return {};
    QString wrapped;
    const QString whole = text();
    int lines = 0;
    // Cuts the text into pieces of fixed length: 200 characters give pieces at 0, 80 and 160. With
    // 2000 characters the loop stops after 24 pieces, and since 1920 < 2000 the ellipsis follows.
    for (int at = 0; at < whole.size() && lines < kToolTipLines; at += kToolTipLineChars, ++lines) {
        if (lines > 0) wrapped += QLatin1Char('\n');
        wrapped += whole.mid(at, kToolTipLineChars);
    }
    if (static_cast<long long>(lines) * kToolTipLineChars < whole.size()) wrapped += QChar(0x2026);
    return wrapped;
}

// The tooltip is worked out when it is asked for, because whether the text is elided depends on
// the label's current width.
bool TRemoteTextLabel::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const QString tip = ToolTipText();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, this, rect());
        return true;
    }
    return QLabel::event(event);
}

// Replaces QLabel's own painting, which would draw the whole text and clip it; the frame therefore
// has to be drawn here too.
void TRemoteTextLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, contentsRect(), QStyle::visualAlignment(layoutDirection(), alignment()),
                          palette(), isEnabled(), ShownText(), foregroundRole());
}

QLabel* RemoteTextLabel(QWidget* parent, const char* objectName) {
    auto* label = new TRemoteTextLabel(parent);
    label->setObjectName(QString::fromLatin1(objectName));
    return label;
}

namespace {

constexpr int kLongWord = 256;

// Counts characters since the last space. A run of exactly kLongWord still wraps at word
// boundaries; one more switches the whole text to wrapping anywhere.
bool HasLongWord(const QString& text) {
    int run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > kLongWord) return true;
    }
    return false;
}

}  // namespace

TWrappingLabel::TWrappingLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    // Keeps the label's size policy height-for-width; the wrapping itself is done here.
    setWordWrap(true);
}

// Serves both heightForWidth and paintEvent, so the height the layout reserves comes from the same
// line breaks that are drawn.
int TWrappingLabel::LayOut(QTextLayout& layout, int textWidth) const {
    QString shown = text();
    // QTextLayout breaks a line at the Unicode line separator, not at "\n".
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(shown);
    layout.setFont(font());
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    // Looking for a word boundary costs the rest of the word at every line, which on
    // one long word adds up to its square: such a text wraps anywhere.
    option.setWrapMode(HasLongWord(shown) ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const int leading = fontMetrics().leading();
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width can be zero or negative while the label is narrower than its margins; at least
        // one pixel is passed on.
        line.setLineWidth(std::max(1, textWidth));
        height += leading;
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    // Rounded up, since dropping a fraction of a pixel could clip the last line.
    return static_cast<int>(std::ceil(height));
}

int TWrappingLabel::heightForWidth(int width) const {
    // Layouts ask again and again for the same width; a long text is laid out once.
    if (width != cachedWidth_ || text() != cachedText_) {
        // The text is laid out inside the margins and their height is added back, so the cached
        // value is the height of the whole label. The cache starts at width -1, so the first real
        // width fills it.
        const QMargins m = contentsMargins();
        QTextLayout layout;
        cachedHeight_ = LayOut(layout, width - m.left() - m.right()) + m.top() + m.bottom();
        cachedWidth_ = width;
        cachedText_ = text();
    }
    return cachedHeight_;
}

QSize TWrappingLabel::sizeHint() const {
    const QMargins m = contentsMargins();
    // The width does not depend on the text; only the height grows with it.
    const int width = fontMetrics().averageCharWidth() * kHintChars + m.left() + m.right();
    return QSize(width, heightForWidth(width));
}

QSize TWrappingLabel::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    return QSize(fontMetrics().averageCharWidth() * kMinimumChars + m.left() + m.right(),
                 fontMetrics().height() + m.top() + m.bottom());
}

void TWrappingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QRect area = contentsRect();
    // Only the height is cached, so each paint lays the text out again at the current width.
    QTextLayout layout;
    LayOut(layout, area.width());
    layout.draw(&painter, area.topLeft());
}

void NewPeerLabels(QWidget* box, QLabel*& laHandle, QLabel*& laMachine) {
    laHandle = RemoteTextLabel(box, "laHandle");
    laMachine = RemoteTextLabel(box, "laMachine");
    for (auto [label, colour] : {std::pair{laHandle, QColor(Qt::blue)}, std::pair{laMachine, QColor(Qt::gray)}}) {
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
        SetLabelColour(label, colour);
    }
    // Placeholders, which stand in a TPeerBox until SetPeer is called.
    laHandle->setText(U("名前"));
    laMachine->setText(U("（マシン）"));
}

TPeerBox::TPeerBox(const QString& title, QWidget* parent) : QGroupBox(title, parent) {
    NewPeerLabels(this, laHandle, laMachine);
    labels = new QVBoxLayout;
    labels->setSpacing(2);
    labels->addWidget(laHandle);
    labels->addWidget(laMachine);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 4, 4);
    // The labels take the spare width, so anything added to this row later sits beside them.
    row->addLayout(labels, 1);
}

void TPeerBox::SetPeer(const std::string& handleName, const std::string& machineName,
                       const std::string& discrimination) {
    laHandle->setText(ToQString(handleName));
    laMachine->setText(ToQString(MachineLabelText(machineName, discrimination)));
}

TPeerBox* NewSenderBox(QWidget* parent) {
    auto* box = new TPeerBox(U("送信元"), parent);
    box->setObjectName(QStringLiteral("gbSender"));
    return box;
}

void ShowReceived(TPeerBox* box, QPlainTextEdit* memo, QStatusBar* statusBar, const std::string& handleName,
                  const std::string& machineName, const std::string& discrimination, const std::string& text,
                  const std::string& recvTime) {
    box->SetPeer(handleName, machineName, discrimination);
    SetMemoText(memo, text);
    // Shown without a timeout, so it stays until another message replaces it.
    statusBar->showMessage(ToQString(recvTime) + U(" 受信"));
}

QScrollArea* NewMessageArea(QWidget* parent, QLabel*& laMessage) {
    auto* area = new QScrollArea(parent);
    area->setObjectName(QStringLiteral("scMessage"));
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The label follows the width of the area, and its height then comes from heightForWidth. That
    // makes the vertical scrolling work and leaves no need for a horizontal bar.
    area->setWidgetResizable(true);
    area->setMinimumHeight(16);
    // Not a tab stop: the window's first focus belongs to its input.
    area->setFocusPolicy(Qt::NoFocus);
    laMessage = new TWrappingLabel(area);
    laMessage->setObjectName(QStringLiteral("laMessage"));
    laMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    laMessage->setContentsMargins(4, 4, 4, 4);
    area->setWidget(laMessage);
    return area;
}

THeaderStrip* InitConversationWindow(QWidget* window, const char* objectName, const char* caption) {
    window->setObjectName(QString::fromLatin1(objectName));
    // The window has to be created with new, and pointers to it are invalid once it has closed.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(WindowCaption(U(caption)));
    return new THeaderStrip(U("\u3000") + U(caption), window);
}

QPushButton* NewButton(QWidget* parent, const char* objectName, const char* text) {
    auto* button = new QPushButton(U(text), parent);
    button->setObjectName(QString::fromLatin1(objectName));
    return button;
}

QHBoxLayout* NewButtonRow(std::initializer_list<QPushButton*> buttons) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (QPushButton* button : buttons) row->addWidget(button);
    return row;
}

QHBoxLayout* NewSendCancelRow(QWidget* parent, QPushButton*& btSend, QPushButton*& btCancel) {
    btSend = NewButton(parent, "btSend", "送信(&S)");
    btCancel = NewButton(parent, "btCancel", "キャンセル(&C)");
    return NewButtonRow({btSend, btCancel});
}

void LayOutWindow(QWidget* window, QWidget* header, QLayout* body, QStatusBar* statusBar, int spacing) {
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    if (spacing >= 0) layout->setSpacing(spacing);
    layout->addWidget(header);
    // Replaces whatever margins the caller gave the body.
    body->setContentsMargins(6, 0, 6, 0);
    // Only the body stretches; header and status bar keep their own heights as the window grows.
    layout->addLayout(body, 1);
    layout->addWidget(statusBar);
}

void LayOutPeerWindow(QWidget* window, QWidget* header, QWidget* peerBox, QWidget* main, QLayout* buttons,
                      QStatusBar* statusBar, int spacing) {
    auto* body = new QVBoxLayout;
    body->addWidget(peerBox);
    body->addWidget(main, 1);
    body->addLayout(buttons);
    LayOutWindow(window, header, body, statusBar, spacing);
}

QStatusBar* NewStatusBar(QWidget* parent) {
    auto* bar = new QStatusBar(parent);
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setSizeGripEnabled(true);
    return bar;
}

// Sizes of 300 and 100 with lowerHeight 150 become 250 and 150; a stored height of 900 is cut to
// the total, giving 0 and 400. Before the splitter has a size the total is 0 and the wanted height
// would be lost, hence the call after the first show.
void ApplySpliter(QSplitter* splitter, int lowerHeight) {
    const QList<int> sizes = splitter->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    // The inner max keeps the upper bound from falling below 0, which std::clamp requires.
    const int lower = std::clamp(lowerHeight, 0, std::max(0, total));
    splitter->setSizes({total - lower, lower});
}

// The splitter must already hold two panes, as widget(1) is used without a check. The result is
// what ApplySpliter takes to restore the pane.
int LowerPaneHeight(const QSplitter* splitter) {
    return splitter->widget(1)->height();
}

}  // namespace tw

#include "conversation/ConversationWidgets.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QTextCursor>

#include "platform/MessageBox.h"
#include "platform/QtText.h"
#include "settings/Settings.h"
#include "shell/SubUnit.h"
#include "shell/Widgets.h"

namespace tw {

namespace {

// Memos hold "\n" (or the paragraph separator in a selection); the program holds CR LF.
std::string ToCrLf(QString text) {
    text.replace(QChar(0x2029), QLatin1Char('\n'));
    text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return FromQString(text);
}

size_t BytesOf(const QString& text) {
    return ToCrLf(text).size();
}

// The longest start of the text that fits in room bytes, cut between characters.
QString FitInto(const QString& text, long long room) {
    if (room <= 0) return {};
    QString out;
    long long used = 0;
    for (int i = 0; i < text.size();) {
        const int len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QString piece = text.mid(i, len);
        const long long bytes = static_cast<long long>(BytesOf(piece));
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
    explicit TSelectAllFilter(QPlainTextEdit* memo) : QObject(memo), memo_(memo) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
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

bool CheckOutgoingText(bool online, const std::string& cp932, const QString& subject, const QString& particle,
                       QWidget* input, QWidget* window) {
    if (!CheckOnline(online, window)) return false;
    QString refusal;
    if (cp932.empty()) {
        refusal = subject + U("を入力してください。");
    } else if (const Reserved r = FindReserved(cp932); r != Reserved::None) {
        refusal = subject + particle + U("「") + ReservedText(r) + U("」を含めることはできません。");
    }
    if (refusal.isEmpty()) return true;
    input->setFocus();
    MessageBox(refusal, BoxIcon::Warning, BoxButtons::Ok, window);
    return false;
}

Reserved FindReserved(const std::string& cp932) {
    if (cp932.find("&|") != std::string::npos) return Reserved::FieldSeparator;
    if (cp932.find("&:") != std::string::npos) return Reserved::ListSeparator;
    if (cp932.find("\\|") != std::string::npos) return Reserved::LineBreak;
    return Reserved::None;
}

QString ReservedText(Reserved r) {
    switch (r) {
        case Reserved::FieldSeparator:
            return QStringLiteral("&|");
        case Reserved::ListSeparator:
            return QStringLiteral("&:");
        case Reserved::LineBreak:
            return QStringLiteral("\\|");
        case Reserved::None:
            break;
    }
    return {};
}

std::string MemoText(const QPlainTextEdit* memo) {
    return ToCrLf(memo->toPlainText());
}

std::string SelectedMemoText(const QPlainTextEdit* memo) {
    return ToCrLf(memo->textCursor().selectedText());
}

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
    return event->key() == Qt::Key_A && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

void SelectAllOnCtrlA(QPlainTextEdit* memo) {
    memo->installEventFilter(new TSelectAllFilter(memo));
}

QPlainTextEdit* NewReadOnlyMemo(QWidget* parent, const char* objectName) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(QString::fromLatin1(objectName));
    memo->setReadOnly(true);
    memo->setFont(MemoFont());
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    SelectAllOnCtrlA(memo);
    return memo;
}

TByteLimitedMemo::TByteLimitedMemo(int maxBytes, QWidget* parent) : QPlainTextEdit(parent), maxBytes_(maxBytes) {}

long long TByteLimitedMemo::Room() const {
    const long long used = static_cast<long long>(ByteLength());
    const long long selected = static_cast<long long>(SelectedMemoText(this).size());
    return maxBytes_ - (used - selected);
}

void TByteLimitedMemo::keyPressEvent(QKeyEvent* event) {
    QString typed = event->text();
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) typed = QStringLiteral("\n");
    const bool inserts =
        !typed.isEmpty() && (typed.at(0).isPrint() || typed == QStringLiteral("\n") || typed == QStringLiteral("\t"));
    if (inserts && !(event->modifiers() & Qt::ControlModifier) && static_cast<long long>(BytesOf(typed)) > Room()) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TByteLimitedMemo::insertFromMimeData(const QMimeData* source) {
    if (!source->hasText()) return;
    const QString fitting = FitInto(source->text(), Room());
    if (!fitting.isEmpty()) insertPlainText(fitting);
}

void TByteLimitedMemo::inputMethodEvent(QInputMethodEvent* event) {
    const QString commit = event->commitString();
    if (!commit.isEmpty() && static_cast<long long>(BytesOf(commit)) > Room()) {
        QInputMethodEvent cut(event->preeditString(), event->attributes());
        cut.setCommitString(FitInto(commit, Room()), event->replacementStart(), event->replacementLength());
        QPlainTextEdit::inputMethodEvent(&cut);
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

TByteLimitedLine::TByteLimitedLine(int maxBytes, QWidget* parent) : QLineEdit(parent), maxBytes_(maxBytes) {
    connect(this, &QLineEdit::textEdited, this, &TByteLimitedLine::Edited);
    connect(this, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (Cp932Length(t) <= static_cast<size_t>(maxBytes_)) lastText_ = t;
    });
}

void TByteLimitedLine::Edited(const QString& text) {
    if (Cp932Length(text) <= static_cast<size_t>(maxBytes_)) return;
    const int cursor = std::max(0, cursorPosition() - static_cast<int>(text.size() - lastText_.size()));
    const QString previous = lastText_;
    setText(previous);
    setCursorPosition(std::min(cursor, static_cast<int>(previous.size())));
}

QLabel* PlainLabel(QWidget* parent, const char* objectName) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setTextFormat(Qt::PlainText);
    return label;
}

void NewPeerLabels(QWidget* box, QLabel*& laHandle, QLabel*& laMachine) {
    laHandle = PlainLabel(box, "laHandle");
    laMachine = PlainLabel(box, "laMachine");
    for (auto [label, colour] : {std::pair{laHandle, QColor(Qt::blue)}, std::pair{laMachine, QColor(Qt::gray)}}) {
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
        SetLabelColour(label, colour);
    }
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
    statusBar->showMessage(ToQString(recvTime) + U(" 受信"));
}

QScrollArea* NewMessageArea(QWidget* parent, QLabel*& laMessage) {
    auto* area = new QScrollArea(parent);
    area->setObjectName(QStringLiteral("scMessage"));
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    area->setMinimumHeight(16);
    // Not a tab stop: the window's first focus belongs to its input.
    area->setFocusPolicy(Qt::NoFocus);
    laMessage = PlainLabel(area, "laMessage");
    laMessage->setWordWrap(true);
    laMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    laMessage->setContentsMargins(4, 4, 4, 4);
    area->setWidget(laMessage);
    return area;
}

THeaderStrip* InitConversationWindow(QWidget* window, const char* objectName, const char* caption) {
    window->setObjectName(QString::fromLatin1(objectName));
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
    body->setContentsMargins(6, 0, 6, 0);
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

void LoadGeometry(QWidget* window, const char* section, int designedWidth, int designedHeight) {
    const QSize screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() : QSize();
    const IniFile ini(IniFileName());
    const TWindowGeometry g =
        ReadGeometry(ini, section, designedWidth, designedHeight, screen.width(), screen.height());
    window->setGeometry(g.Left, g.Top, g.Width, g.Height);
}

void SaveGeometry(const QWidget* window, const char* section) {
    const QRect r = window->geometry();
    try {
        IniFile ini(IniFileName());
        WriteGeometry(ini, section, TWindowGeometry{r.x(), r.y(), r.width(), r.height()});
    } catch (const IniWriteError&) {
        // A refused write keeps the previous geometry; closing a window must not fail.
    }
}

int ReadSpliter(const char* section, int designedHeight) {
    return IniFile(IniFileName()).ReadInteger(section, "Spliter", designedHeight);
}

void WriteSpliter(const char* section, int height) {
    try {
        IniFile ini(IniFileName());
        ini.WriteInteger(section, "Spliter", height);
    } catch (const IniWriteError&) {
    }
}

void ApplySpliter(QSplitter* splitter, int lowerHeight) {
    const QList<int> sizes = splitter->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    const int lower = std::clamp(lowerHeight, 0, std::max(0, total));
    splitter->setSizes({total - lower, lower});
}

int LowerPaneHeight(const QSplitter* splitter) {
    return splitter->widget(1)->height();
}

}  // namespace tw

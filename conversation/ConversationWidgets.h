#pragma once
// Pieces the conversation windows share: the peer group box, memos and line edits
// limited in CP932 bytes, the remaining-bytes text, the checks for the sequences the
// wire format reserves, and the geometry of a window's settings section.

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <initializer_list>
#include <string>

#include "platform/QtText.h"
#include "ui/WindowSettings.h"

class QHBoxLayout;
class QLayout;
class QPushButton;
class QScrollArea;
class QSplitter;
class QStatusBar;
class QTextLayout;
class QVBoxLayout;

namespace tw {

class THeaderStrip;

// Windows that remote peers open (absence answers, input requests) are bounded per
// kind, so a flood of requests cannot open windows without end.
inline constexpr int kMaxRemoteWindows = 64;

// The count of open windows of one kind (a base of that kind's class).
template <class Kind>
class TRemoteWindowCount {
public:
    // True when no further window of the kind may open.
    static bool AtBound() { return openCount_ >= kMaxRemoteWindows; }

protected:
    TRemoteWindowCount() { ++openCount_; }
    ~TRemoteWindowCount() { --openCount_; }
    TRemoteWindowCount(const TRemoteWindowCount&) = delete;
    TRemoteWindowCount& operator=(const TRemoteWindowCount&) = delete;

private:
    inline static int openCount_ = 0;
};

// "（" + machine name + " <" + client kind + ">）", CP932.
std::string MachineLabelText(const std::string& machineName, const std::string& discrimination);
// "残り " + remaining + "Byte 送信可能".
QString RemainingText(int limit, size_t usedBytes);
// The text shown when an answer or message is attempted while logged out.
QString OfflineText();
// Offline: the warning box over window, and false.
bool CheckOnline(bool online, QWidget* window);
// Before a typed text goes out: offline, then empty ("<subject>を入力してください。") or
// holding one of the wire's reserved sequences (subject, particle, then the sequence in
// 「」 and "を含めることはできません。"); a refused text gives input the focus. True when
// the text may go.
bool CheckOutgoingText(bool online, const std::string& cp932, const QString& subject, const QString& particle,
                       QWidget* input, QWidget* window);

// Line breaks of a memo as CR LF, the text as CP932.
std::string MemoText(const QPlainTextEdit* memo);
std::string SelectedMemoText(const QPlainTextEdit* memo);
void SetMemoText(QPlainTextEdit* memo, const std::string& cp932);
// Ctrl with no other modifier and A.
bool IsCtrlA(const QKeyEvent* event);
// Ctrl+A on the memo selects its whole text.
void SelectAllOnCtrlA(QPlainTextEdit* memo);
// A read-only memo of a received text: memo font, vertical scroll bar, Ctrl+A.
QPlainTextEdit* NewReadOnlyMemo(QWidget* parent, const char* objectName);
// A text for a label: CR LF as a line break.
QString LabelText(const std::string& cp932);

// A memo whose typed, pasted or composed input stops at a limit of CP932 bytes (a
// line break counts two). Text set by the program is taken whole, so the remaining
// count may go below zero.
class TByteLimitedMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TByteLimitedMemo(int maxBytes, QWidget* parent = nullptr);
    size_t ByteLength() const { return MemoText(this).size(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    // Bytes that an insertion replacing the selection may still take.
    long long Room() const;
    int maxBytes_;
};

// A single-line edit limited in CP932 bytes; an edit past the limit is taken back.
class TByteLimitedLine : public QLineEdit {
    Q_OBJECT
public:
    explicit TByteLimitedLine(int maxBytes, QWidget* parent = nullptr);

private:
    void Edited(const QString& text);
    int maxBytes_;
    QString lastText_;
};

// The group box naming the other side: handle name (bold blue) over the machine
// label (bold grey), both plain text.
class TPeerBox : public QGroupBox {
    Q_OBJECT
public:
    explicit TPeerBox(const QString& title, QWidget* parent = nullptr);
    void SetPeer(const std::string& handleName, const std::string& machineName, const std::string& discrimination);

    QLabel* laHandle;
    QLabel* laMachine;
    QVBoxLayout* labels;
};

// laHandle (bold blue, "名前") and laMachine (bold grey, "（マシン）") in a peer box.
void NewPeerLabels(QWidget* box, QLabel*& laHandle, QLabel*& laMachine);
// The "送信元" box of a received text.
TPeerBox* NewSenderBox(QWidget* parent);
// A received text shown: its sender in the box, the text in the memo, the time received
// in the status bar.
void ShowReceived(TPeerBox* box, QPlainTextEdit* memo, QStatusBar* statusBar, const std::string& handleName,
                  const std::string& machineName, const std::string& discrimination, const std::string& text,
                  const std::string& recvTime);

// A label that shows network text as it is.
QLabel* PlainLabel(QWidget* parent, const char* objectName);

// One line of text from the network (a handle name, a machine label, a description):
// it asks its layout for no more room than a short text needs, so a peer's text never
// sizes the window. What does not fit is elided at the right; the whole text stays in
// text(), shows in the tooltip (wrapped, up to a screenful) and is copied by the
// context menu's "コピー(&C)".
class TRemoteTextLabel : public QLabel {
    Q_OBJECT
public:
    explicit TRemoteTextLabel(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The text as it is drawn at the current width.
    QString ShownText() const;
    // The tooltip for the whole text; empty when it is shown whole.
    QString ToolTipText() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int TextWidth() const;
};
QLabel* RemoteTextLabel(QWidget* parent, const char* objectName);

// A message from the network in its scrolling area: wrapped at word boundaries where it
// can and anywhere where it must, so one long word cannot make the label wider than
// the area; the area scrolls vertically over the rest.
class TWrappingLabel : public QLabel {
    Q_OBJECT
public:
    explicit TWrappingLabel(QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Lays the text out at the given width of text; returns its height.
    int LayOut(QTextLayout& layout, int textWidth) const;
    mutable int cachedWidth_ = -1;
    mutable int cachedHeight_ = 0;
    mutable QString cachedText_;
};
// The request's message: a word-wrapping label in a borderless box that scrolls
// vertically only.
QScrollArea* NewMessageArea(QWidget* parent, QLabel*& laMessage);
// Object name, delete on close and caption of a conversation window; returns its header
// strip, which shows the caption too.
THeaderStrip* InitConversationWindow(QWidget* window, const char* objectName, const char* caption);
QPushButton* NewButton(QWidget* parent, const char* objectName, const char* text);
// The buttons at the right of a row.
QHBoxLayout* NewButtonRow(std::initializer_list<QPushButton*> buttons);
// "送信(&S)" and "キャンセル(&C)" at the right of a row.
QHBoxLayout* NewSendCancelRow(QWidget* parent, QPushButton*& btSend, QPushButton*& btCancel);
// Header strip, the given body with side margins, status bar; spacing < 0 keeps the
// style's.
void LayOutWindow(QWidget* window, QWidget* header, QLayout* body, QStatusBar* statusBar, int spacing = -1);
// LayOutWindow with the body: the peer box, the main control taking the height, the
// button row.
void LayOutPeerWindow(QWidget* window, QWidget* header, QWidget* peerBox, QWidget* main, QLayout* buttons,
                      QStatusBar* statusBar, int spacing = -1);
// A status bar with its one simple panel.
QStatusBar* NewStatusBar(QWidget* parent);

// Gives the lower pane that height once the splitter has its size (first show).
void ApplySpliter(QSplitter* splitter, int lowerHeight);
int LowerPaneHeight(const QSplitter* splitter);

}  // namespace tw

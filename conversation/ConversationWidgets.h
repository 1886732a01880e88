#pragma once
// Pieces the conversation windows share: the peer group box, memos and line edits
// limited in CP932 bytes, the remaining-bytes text, the checks for the sequences the
// wire format reserves, and the geometry of a window's settings section.

#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <string>

class QHBoxLayout;
class QLabel;
class QLayout;
class QPushButton;
class QScrollArea;
class QSplitter;
class QStatusBar;
class QVBoxLayout;

namespace tw {

// Windows that remote peers open (absence answers, input requests) are bounded per
// kind, so a flood of requests cannot open windows without end.
inline constexpr int kMaxRemoteWindows = 64;

// A QString from a UTF-8 literal of the program's own.
inline QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// "（" + machine name + " <" + client kind + ">）", CP932.
std::string MachineLabelText(const std::string& machineName, const std::string& discrimination);
// "残り " + remaining + "Byte 送信可能".
QString RemainingText(int limit, size_t usedBytes);
// The text shown when an answer or message is attempted while logged out.
QString OfflineText();

// The sequences that mean something on the wire, in the order they are checked. The
// search runs on the CP932 bytes, since that is what the receiver's decoder sees: a
// double-byte character whose second byte is 0x5C followed by "|" reads there as "\|".
enum class Reserved { None, FieldSeparator, ListSeparator, LineBreak };
Reserved FindReserved(const std::string& cp932);
// "&|", "&:" or "\|".
QString ReservedText(Reserved r);

// Line breaks of a memo as CR LF, the text as CP932.
std::string MemoText(const QPlainTextEdit* memo);
std::string SelectedMemoText(const QPlainTextEdit* memo);
void SetMemoText(QPlainTextEdit* memo, const std::string& cp932);
// Ctrl with no other modifier and A.
bool IsCtrlA(const QKeyEvent* event);
// A text for a label: CR LF as a line break.
QString LabelText(const std::string& cp932);

// A memo whose typed, pasted or composed input stops at a limit of CP932 bytes (a
// line break counts two). Text set by the program is taken whole, so the remaining
// count may go below zero.
class TByteLimitedMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TByteLimitedMemo(int maxBytes, QWidget* parent = nullptr);
    int MaxLength() const { return maxBytes_; }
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

// A label that shows network text as it is.
QLabel* PlainLabel(QWidget* parent, const char* objectName);
// The request's message: a word-wrapping label in a borderless box that scrolls
// vertically only.
QScrollArea* NewMessageArea(QWidget* parent, QLabel*& laMessage);
// "送信(&S)" and "キャンセル(&C)" at the right of a row.
QHBoxLayout* NewSendCancelRow(QWidget* parent, QPushButton*& btSend, QPushButton*& btCancel);
// Header strip, the given body with side margins, status bar.
void LayOutWindow(QWidget* window, QWidget* header, QLayout* body, QStatusBar* statusBar);
// A status bar with its one simple panel.
QStatusBar* NewStatusBar(QWidget* parent);

// Geometry in a window's own section of the settings file.
void LoadGeometry(QWidget* window, const char* section, int designedWidth, int designedHeight);
void SaveGeometry(const QWidget* window, const char* section);
// The "Spliter" key: the height of the pane below the splitter.
int ReadSpliter(const char* section, int designedHeight);
void WriteSpliter(const char* section, int height);
// Gives the lower pane that height once the splitter has its size (first show).
void ApplySpliter(QSplitter* splitter, int lowerHeight);
int LowerPaneHeight(const QSplitter* splitter);

}  // namespace tw

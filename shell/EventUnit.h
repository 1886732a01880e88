#pragma once
// The event window: time-stamped one-line notices (logins, logouts, absence
// changes, arrivals, open receipts) that may close themselves after a countdown.

#include <QElapsedTimer>
#include <QPoint>
#include <QSize>
#include <QTime>
#include <QWidget>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTimer;

namespace tw {

class THeaderStrip;

class TEventForm : public QWidget {
    Q_OBJECT
public:
    // The history a window keeps: a long day of a full office, far more than anyone
    // scrolls back through, yet bounded however much the network sends. Past either
    // bound the oldest lines go.
    static constexpr size_t kMaxLines = 50000;
    static constexpr size_t kMaxTextBytes = size_t{16} << 20;

    // Builds the window and places it from section "EventWindow" (FormCreate).
    TEventForm();
    // Writes the geometry, once the window has been in use, and clears EventForm
    // (FormDestroy).
    ~TEventForm() override;
    // Places the window from section "EventWindow" again, as the constructor does: a
    // window built ahead is placed by the settings of the moment it is taken.
    void PlaceFromSettings();

    // Appends one line (time stamp + text) and restarts the countdown at once; the view,
    // placement and showing follow at the next turn, and at most once a frame, so a burst
    // of lines costs one update and one paint a frame, and a line costs the same however
    // many are shown already.
    void AddLine(const std::string& textCp932);
    // The same, for a text the caller has converted already: `shown` is what ToQString
    // gives for `textCp932`.
    void AddLine(const std::string& textCp932, const QString& shown);
    // Lines or placement are waiting for the view's next update.
    bool ViewPending() const { return FRefreshPending; }

    // The lines as CP932 bytes, separated by a single CR.
    std::string MessageText() const;
    size_t LineCount() const { return FLines.size(); }
    // What the view shows, one row per line (a line's own line breaks included), without
    // the invisible break points it adds to long runs.
    QString ShownText() const;
    int CloseCountdown = 0;

    THeaderStrip* pnHeader;
    // The scrolling, word-wrapping view of the lines; it lays out only the rows in sight.
    QPlainTextEdit* scMessage;
    QPushButton* btClose;
    QStatusBar* sbInformation;
    QLabel* sbInformationText;  // the status bar's one simple panel
    QTimer* tmAutoClose;

public slots:
    void btCloseClick();
    void tmAutoCloseTimer();

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CenterOnScreen();
    void ScheduleRefresh();
    void Refresh();
    // The view's update; it may wait for datagrams still to be read.
    void Update(bool mayWait);
    // An update that is waiting for datagrams is done now.
    void UpdateNowIfWaiting();
    void ScrollToNewest();
    void DropOldestLines();
    void RememberNormalGeometry();
    // A moment after a close, the next window is built ahead.
    static void PrepareAgain();

    std::deque<std::string> FLines;
    size_t FTextBytes = 0;
    std::vector<QString> FPending;  // lines not yet in the view, oldest first
    std::deque<int> FViewRows;      // rows (blocks) of each line in the view, oldest first
    int FRowsToDrop = 0;            // rows of dropped lines still in the view
    bool FRefreshPending = false;
    QTimer* FRefreshTimer;         // the next frame's update, when the last one was too recent
    QElapsedTimer FSinceRefresh;   // since the last update of the view
    QElapsedTimer FHeldSince;      // the update has waited for datagrams since then
    bool FCentrePending = false;   // a line was appended to an open window with centring on
    bool FTopMostPending = false;  // a line was added with topmost on
    bool FClosed = false;          // closed: a refresh still queued must not show it again
    bool FInUse = false;           // has held a line: its place is the user's to keep
    // Where the window is when not minimised: a minimised window's own position is the
    // window manager's business and must not be stored.
    QPoint FNormalPos;
    QSize FNormalSize;
};

// The event window while it exists, else nullptr.
extern TEventForm* EventForm;

// Datagrams wait to be read (the program's engine host); tests replace it. While they
// do, the view's update waits for them, for a frame at most: the answers to the
// datagrams behind a line go out before the window work of the line.
extern std::function<bool()> NetworkInputWaiting;

// "≪HH時MM分SS秒≫ " in CP932, the hour from 00 to 23.
std::string EventTimeStamp(const QTime& time);

// Appends a line to the event window, creating it when none is open.
void AddEventMessage(const std::string& textCp932);
// The same, for a text the caller has converted already (see TEventForm::AddLine).
void AddEventMessage(const std::string& textCp932, const QString& shown);

// Builds an event window ahead, hidden, once the program has been idle for a moment, and
// again a moment after each event window closes: the first line of a spell then shows a
// window that exists already, rather than making the datagrams behind it wait while the
// window is built. The window built ahead goes with `owner` (the main window).
void PrepareEventWindowAhead(QObject* owner);
// The window built ahead and not yet taken, else nullptr.
TEventForm* EventWindowAhead();

}  // namespace tw

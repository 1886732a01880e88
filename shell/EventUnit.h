#pragma once
// The event window: time-stamped one-line notices (logins, logouts, absence
// changes, arrivals, open receipts) that may close themselves after a countdown.

#include <QElapsedTimer>
#include <QPoint>
#include <QSize>
#include <QTime>
#include <QWidget>
#include <deque>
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
    // Writes the geometry and clears EventForm (FormDestroy).
    ~TEventForm() override;

    // Appends one line (time stamp + text) and restarts the countdown at once; the view,
    // placement and showing follow at the next turn, and at most once a frame, so a burst
    // of lines costs one update and one paint a frame, and a line costs the same however
    // many are shown already.
    void AddLine(const std::string& textCp932);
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
    void ScrollToNewest();
    void DropOldestLines();
    void RememberNormalGeometry();

    std::deque<std::string> FLines;
    size_t FTextBytes = 0;
    std::vector<QString> FPending;  // lines not yet in the view, oldest first
    std::deque<int> FViewRows;      // rows (blocks) of each line in the view, oldest first
    int FRowsToDrop = 0;            // rows of dropped lines still in the view
    bool FRefreshPending = false;
    QTimer* FRefreshTimer;         // the next frame's update, when the last one was too recent
    QElapsedTimer FSinceRefresh;   // since the last update of the view
    bool FCentrePending = false;   // a line was appended to an open window with centring on
    bool FTopMostPending = false;  // a line was added with topmost on
    bool FClosed = false;          // closed: a refresh still queued must not show it again
    // Where the window is when not minimised: a minimised window's own position is the
    // window manager's business and must not be stored.
    QPoint FNormalPos;
    QSize FNormalSize;
};

// The event window while it exists, else nullptr.
extern TEventForm* EventForm;

// "≪HH時MM分SS秒≫ " in CP932, the hour from 00 to 23.
std::string EventTimeStamp(const QTime& time);

// Appends a line to the event window, creating it when none is open.
void AddEventMessage(const std::string& textCp932);

}  // namespace tw

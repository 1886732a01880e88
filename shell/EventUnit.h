#pragma once
// The event window: time-stamped one-line notices (logins, logouts, absence
// changes, arrivals, open receipts) that may close themselves after a countdown.

#include <QTime>
#include <QWidget>
#include <string>

class QLabel;
class QPushButton;
class QScrollArea;
class QStatusBar;
class QTimer;

namespace tw {

class THeaderStrip;

class TEventForm : public QWidget {
    Q_OBJECT
public:
    // Builds the window and places it from section "EventWindow" (FormCreate).
    TEventForm();
    // Writes the geometry and clears EventForm (FormDestroy).
    ~TEventForm() override;

    // Appends one line (time stamp + text; after a CR when lines are there already)
    // and restarts the countdown at once; the label, placement and showing follow
    // once per event-loop turn, so a burst of lines costs one re-layout.
    void AddLine(const std::string& textCp932);

    // The lines as CP932 bytes, separated by a single CR.
    const std::string& MessageText() const { return FMessageText; }
    int CloseCountdown = 0;

    THeaderStrip* pnHeader;
    QScrollArea* scMessage;
    QLabel* laMessage;
    QPushButton* btClose;
    QStatusBar* sbInformation;
    QLabel* sbInformationText;  // the status bar's one simple panel
    QTimer* tmAutoClose;

public slots:
    void btCloseClick();
    void tmAutoCloseTimer();
    void FormResize();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CenterOnScreen();
    void ScheduleRefresh();
    void Refresh();

    std::string FMessageText;
    bool FRefreshPending = false;
    bool FCentrePending = false;   // a line was appended to an open window with centring on
    bool FTopMostPending = false;  // a line was added with topmost on
    bool FClosed = false;          // closed: a refresh still queued must not show it again
    bool FLabelStale = true;       // the label's text changed since its height was fitted
};

// "≪HH時MM分SS秒≫ " in CP932, the hour from 00 to 23.
std::string EventTimeStamp(const QTime& time);

// Appends a line to the event window, creating it when none is open.
void AddEventMessage(const std::string& textCp932);

}  // namespace tw

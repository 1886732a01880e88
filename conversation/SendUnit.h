#pragma once
// The send window: one message to one or several logged-in users.

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QGroupBox;
class QLabel;
class QPushButton;
class QStatusBar;
class QToolButton;

namespace tw {

class TByteLimitedMemo;
class THeaderStrip;
class TTellwaterNetwork;

inline constexpr int kSendMessageMaxLength = 2048;

// "> " before the text and after every CR LF of it (a lone CR or LF is no line break).
std::string QuoteMessage(const std::string& text);

// The handle name the peer list shows for a recipient; false when no row matches.
using THandleNameLookup =
    std::function<bool(const std::string& MachineName, const std::string& Discrimination, std::string& HandleName)>;

class TSendForm : public QWidget {
    Q_OBJECT
public:
    // FormCreate: ownerless, geometry from "SendWindow".
    TSendForm(TTellwaterNetwork& network, THandleNameLookup lookup);
    // FormDestroy: writes the geometry.
    ~TSendForm() override;

    void SetRecipients(const std::string& MachineNames, const std::string& Discriminations);
    void ShowRecipient();
    int RecipientCount() const { return FRecipientCount; }

    THeaderStrip* pnHeader;
    QGroupBox* gbRecipient;
    QLabel* laHandle;
    QLabel* laMachine;
    QToolButton* sbUpShow;
    QToolButton* sbDownShow;
    TByteLimitedMemo* mmSendMessage;
    QPushButton* btSend;
    QPushButton* btCancel;
    QStatusBar* StatusBar;

public slots:
    void sbUpShowClick();
    void sbDownShowClick();
    void mmSendMessageChange();
    void btSendClick();
    void btCancelClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void SendToAll(const std::string& text);
    void PutMainWindowAway();

    TTellwaterNetwork& network_;
    THandleNameLookup lookup_;
    std::vector<std::string> FMachineNames;
    std::vector<std::string> FDiscriminations;
    int FRecipientCount = 0;
    int FCurrentRecipient = 0;
    std::string FShownHandleName;  // the bytes behind laHandle
    bool shown_ = false;
};

// ShowSendForm on a given engine; returns the window shown. With no recipient at all
// the window still opens, so the user sees the request, but cannot send.
TSendForm* OpenSendForm(TTellwaterNetwork& network, THandleNameLookup lookup, const std::string& QuoteText,
                        const std::string& MachineNames, const std::string& Discriminations);
// The lookup in the main window's peer list.
THandleNameLookup PeerListLookup();

}  // namespace tw

#pragma once
// The received-message window: the waiting messages, one at a time. At most one
// exists; RecvForm names it while it does.

#include <string>

#include "conversation/ConversationWidgets.h"

namespace tw {

struct TMessageRecvSub;

class TRecvForm : public QWidget {
    Q_OBJECT
public:
    // FormCreate: ownerless, geometry from "RecvWindow".
    TRecvForm();
    // FormDestroy: writes the geometry and empties RecvForm.
    ~TRecvForm() override;

    // Shows one message and remembers its sender for the reply.
    void Fill(const TMessageRecvSub& message);
    const std::string& MachineName() const { return FMachineName; }
    const std::string& Discrimination() const { return FDiscrimination; }

    THeaderStrip* pnHeader;
    TPeerBox* gbSender;
    QPlainTextEdit* mmRecvMessage;
    QPushButton* btNext;
    QPushButton* btReturn;
    QPushButton* btClose;
    QStatusBar* StatusBar;

public slots:
    void btNextClick();
    void btReturnClick();
    void btCloseClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::string FMachineName;
    std::string FDiscrimination;
    std::string FMessage;
    int FShownCount = 0;      // messages filled in so far
    int FCloseArmedFor = -1;  // FShownCount when "閉じる(&C)" went down
};

}  // namespace tw

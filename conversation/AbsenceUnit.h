#pragma once
// The absence-message window: the absence message another user sent back on request.

#include <string>

#include "conversation/ConversationWidgets.h"

namespace tw {

class TAbsenceForm : public QWidget, public TRemoteWindowCount<TAbsenceForm> {
    Q_OBJECT
public:
    // FormCreate: ownerless, geometry from "AbsenceWindow".
    TAbsenceForm(std::string MachineName, std::string Discrimination);
    // FormDestroy: writes the geometry.
    ~TAbsenceForm() override;

    THeaderStrip* pnHeader;
    TPeerBox* gbSender;
    QPlainTextEdit* mmAbsenceMessage;
    QPushButton* btSend;
    QPushButton* btClose;
    QStatusBar* StatusBar;

public slots:
    void btSendClick();
    void btCloseClick();

private:
    std::string FMachineName;
    std::string FDiscrimination;
};

}  // namespace tw

#pragma once
// The notice window: a service peer shows a text; nothing is answered.

#include <string>

#include "conversation/ConversationWidgets.h"

namespace tw {

class TInputMessageForm : public QWidget, public TRemoteWindowCount<TInputMessageForm> {
    Q_OBJECT
public:
    // FormCreate: ownerless, geometry from "InputMessageWindow".
    TInputMessageForm();
    // FormDestroy: writes the geometry.
    ~TInputMessageForm() override;

    THeaderStrip* pnHeader;
    TPeerBox* gbSender;
    QPlainTextEdit* mmRecvMessage;
    QPushButton* btClose;
    QStatusBar* StatusBar;

public slots:
    void btCloseClick();
};

}  // namespace tw

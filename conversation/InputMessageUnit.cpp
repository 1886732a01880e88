#include "conversation/InputMessageUnit.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>

#include "conversation/Conversation.h"
#include "conversation/ConversationWidgets.h"
#include "core/Settings.h"
#include "platform/NotShownUnit.h"
#include "ui/SubUnit.h"
#include "ui/Widgets.h"

namespace tw {

TInputMessageForm::TInputMessageForm() : QWidget(nullptr) {
    pnHeader = InitConversationWindow(this, "InputMessageForm", "通信制御");
    gbSender = NewSenderBox(this);
    mmRecvMessage = NewReadOnlyMemo(this, "mmRecvMessage");
    mmRecvMessage->setAccessibleName(U("通知"));
    btClose = NewButton(this, "btClose", "閉じる(&C)");
    StatusBar = NewStatusBar(this);
    LayOutPeerWindow(this, pnHeader, gbSender, mmRecvMessage, NewButtonRow({btClose}), StatusBar);

    connect(btClose, &QPushButton::clicked, this, &TInputMessageForm::btCloseClick);

    LoadWindowSettings(this, kInputMessageWindow);
}

TInputMessageForm::~TInputMessageForm() {
    SaveWindowSettings(this, kInputMessageWindow);
}

void TInputMessageForm::btCloseClick() {
    close();
}

void ShowInputMessageForm(const std::string& MachineName, const std::string& Discrimination,
                          const std::string& HandleName, const std::string& Message, const std::string& RecvTime) {
    if (TInputMessageForm::AtBound()) {
        NoteNotShown(NotShown::InputMessageWindow);
        return;
    }
    auto* form = new TInputMessageForm;
    ShowReceived(form->gbSender, form->mmRecvMessage, form->StatusBar, HandleName, MachineName, Discrimination,
                 Message, RecvTime);
    ShowWithoutFocus(form);
}

}  // namespace tw

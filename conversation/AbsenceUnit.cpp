#include "conversation/AbsenceUnit.h"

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

TAbsenceForm::TAbsenceForm(std::string MachineName, std::string Discrimination)
    : QWidget(nullptr), FMachineName(std::move(MachineName)), FDiscrimination(std::move(Discrimination)) {
    pnHeader = InitConversationWindow(this, "AbsenceForm", "不在メッセージ");
    gbSender = NewSenderBox(this);
    mmAbsenceMessage = NewReadOnlyMemo(this, "mmAbsenceMessage");
    mmAbsenceMessage->setAccessibleName(U("不在メッセージ"));
    btSend = NewButton(this, "btSend", "メッセージ送信(&S)");
    btClose = NewButton(this, "btClose", "閉じる(&C)");
    StatusBar = NewStatusBar(this);
    LayOutPeerWindow(this, pnHeader, gbSender, mmAbsenceMessage, NewButtonRow({btSend, btClose}), StatusBar);

    connect(btSend, &QPushButton::clicked, this, &TAbsenceForm::btSendClick);
    connect(btClose, &QPushButton::clicked, this, &TAbsenceForm::btCloseClick);

    LoadWindowSettings(this, kAbsenceWindow);
}

TAbsenceForm::~TAbsenceForm() {
    SaveWindowSettings(this, kAbsenceWindow);
}

void TAbsenceForm::btSendClick() {
    ShowSendForm(std::string(), FMachineName, FDiscrimination);
}

void TAbsenceForm::btCloseClick() {
    close();
}

void ShowAbsenceForm(const std::string& HandleName, const std::string& MachineName, const std::string& Discrimination,
                     const std::string& AbsenceMessage, const std::string& RecvTime) {
    if (TAbsenceForm::AtBound()) {
        NoteNotShown(NotShown::AbsenceWindow);
        return;
    }
    auto* form = new TAbsenceForm(MachineName, Discrimination);
    ShowReceived(form->gbSender, form->mmAbsenceMessage, form->StatusBar, HandleName, MachineName, Discrimination,
                 AbsenceMessage, RecvTime);
    ShowWithoutFocus(form);
}

}  // namespace tw

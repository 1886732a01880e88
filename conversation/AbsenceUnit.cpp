#include "conversation/AbsenceUnit.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>

#include "conversation/Conversation.h"
#include "conversation/ConversationWidgets.h"
#include "settings/Settings.h"
#include "shell/NotShownUnit.h"
#include "shell/SubUnit.h"
#include "shell/Widgets.h"

namespace tw {

namespace {
constexpr const char* kSection = "AbsenceWindow";
}

TAbsenceForm::TAbsenceForm(std::string MachineName, std::string Discrimination)
    : QWidget(nullptr), FMachineName(std::move(MachineName)), FDiscrimination(std::move(Discrimination)) {
    pnHeader = InitConversationWindow(this, "AbsenceForm", "不在メッセージ");
    gbSender = NewSenderBox(this);
    mmAbsenceMessage = NewReadOnlyMemo(this, "mmAbsenceMessage");
    btSend = NewButton(this, "btSend", "メッセージ送信(&S)");
    btClose = NewButton(this, "btClose", "閉じる(&C)");
    StatusBar = NewStatusBar(this);
    LayOutPeerWindow(this, pnHeader, gbSender, mmAbsenceMessage, NewButtonRow({btSend, btClose}), StatusBar);

    connect(btSend, &QPushButton::clicked, this, &TAbsenceForm::btSendClick);
    connect(btClose, &QPushButton::clicked, this, &TAbsenceForm::btCloseClick);

    LoadGeometry(this, kSection, kDesignedWidth, kDesignedHeight);
}

TAbsenceForm::~TAbsenceForm() {
    SaveGeometry(this, kSection);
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
    form->show();
    BringToFront(form);
}

}  // namespace tw

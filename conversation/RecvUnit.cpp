#include "conversation/RecvUnit.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>

#include "conversation/Conversation.h"
#include "conversation/ConversationWidgets.h"
#include "core/Settings.h"
#include "platform/QtText.h"
#include "ui/SubUnit.h"
#include "ui/Widgets.h"

namespace tw {

TRecvForm* RecvForm = nullptr;

TRecvForm::TRecvForm() : QWidget(nullptr) {
    pnHeader = InitConversationWindow(this, "RecvForm", "受信メッセージ");
    gbSender = NewSenderBox(this);

    mmRecvMessage = NewReadOnlyMemo(this, "mmRecvMessage");
    mmRecvMessage->setAccessibleName(U("受信メッセージ"));
    // The selection stays visible while another control has the focus.
    QPalette pal = mmRecvMessage->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    mmRecvMessage->setPalette(pal);

    btNext = NewButton(this, "btNext", "次のメッセージ(&N)");
    btReturn = NewButton(this, "btReturn", "返信(&R)");
    btClose = NewButton(this, "btClose", "閉じる(&C)");
    StatusBar = NewStatusBar(this);
    LayOutPeerWindow(this, pnHeader, gbSender, mmRecvMessage, NewButtonRow({btNext, btReturn, btClose}), StatusBar);

    connect(btNext, &QPushButton::clicked, this, &TRecvForm::btNextClick);
    connect(btReturn, &QPushButton::clicked, this, &TRecvForm::btReturnClick);
    connect(btClose, &QPushButton::pressed, this, [this] { FCloseArmedFor = FShownCount; });
    connect(btClose, &QPushButton::clicked, this, &TRecvForm::btCloseClick);

    LoadWindowSettings(this, kRecvWindow);
}

TRecvForm::~TRecvForm() {
    SaveWindowSettings(this, kRecvWindow);
    if (RecvForm == this) RecvForm = nullptr;
}

void TRecvForm::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // The window is deleted only after the current event; a message shown before then
    // must get a new window instead of vanishing with this one (its receipt goes out).
    if (event->isAccepted() && RecvForm == this) RecvForm = nullptr;
}

void TRecvForm::Fill(const TMessageRecvSub& message) {
    ++FShownCount;
    FMachineName = message.MachineName;
    FDiscrimination = message.Discrimination;
    FMessage = message.Message;
    ShowReceived(gbSender, mmRecvMessage, StatusBar, message.HandleName, message.MachineName, message.Discrimination,
                 message.Message, message.RecvTime);
}

void TRecvForm::btNextClick() {
    // The button may be pressed in the moment between the queue emptying and its disabling.
    if (!RecvQueueEmpty(RecvMessages)) ShowRecvForm();
}

void TRecvForm::btReturnClick() {
    std::string quote;
    if (Options.CustomizeRecvWithMessage) {
        quote = SelectedMemoText(mmRecvMessage);
        // The stored text keeps any lone CR or LF that the memo would not give back.
        if (quote.empty()) quote = FMessage;
    }
    ShowSendForm(quote, FMachineName, FDiscrimination);
    if (Options.CustomizeReplyHide) close();
}

void TRecvForm::btCloseClick() {
    // Alt+C releases the button 100 ms after pressing it: a message filled in meanwhile
    // has had its receipt sent and was not what the user meant to close.
    if (FCloseArmedFor != -1 && FCloseArmedFor != FShownCount) {
        FCloseArmedFor = -1;
        return;
    }
    close();
}

void RecvFormNextEnabler(bool enabled) {
    if (RecvForm) RecvForm->btNext->setEnabled(enabled);
}

void ShowRecvForm(TOpenedBy by) {
    if (RecvQueueEmpty(RecvMessages)) return;
    if (!RecvForm) RecvForm = new TRecvForm;
    TRecvForm* form = RecvForm;
    form->Fill(RecvMessages[0]);
    RemoveRecvMessage();
    form->btNext->setEnabled(!RecvQueueEmpty(RecvMessages));
    if (by == TOpenedBy::User) {
        form->show();
        BringToFront(form);
    } else {
        ShowWithoutFocus(form);
    }
}

}  // namespace tw

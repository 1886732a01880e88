#include "conversation/InputMessageUnit.h"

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
constexpr const char* kSection = "InputMessageWindow";
}

TInputMessageForm::TInputMessageForm() : QWidget(nullptr) {
    pnHeader = InitConversationWindow(this, "InputMessageForm", "通信制御");
    gbSender = NewSenderBox(this);
    mmRecvMessage = NewReadOnlyMemo(this, "mmRecvMessage");
    btClose = NewButton(this, "btClose", "閉じる(&C)");
    StatusBar = NewStatusBar(this);
    LayOutPeerWindow(this, pnHeader, gbSender, mmRecvMessage, NewButtonRow({btClose}), StatusBar);

    connect(btClose, &QPushButton::clicked, this, &TInputMessageForm::btCloseClick);

    LoadGeometry(this, kSection, kNoticeDesignedWidth, kNoticeDesignedHeight);
}

TInputMessageForm::~TInputMessageForm() {
    SaveGeometry(this, kSection);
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
    form->show();
    BringToFront(form);
}

}  // namespace tw

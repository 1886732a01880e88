#include "conversation/RecvUnit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include "conversation/Conversation.h"
#include "conversation/ConversationWidgets.h"
#include "platform/QtText.h"
#include "settings/Settings.h"
#include "shell/SubUnit.h"
#include "shell/Widgets.h"

namespace tw {

namespace {
constexpr const char* kSection = "RecvWindow";
}

TRecvForm::TRecvForm() : QWidget(nullptr) {
    setObjectName(QStringLiteral("RecvForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(WindowCaption(U("受信メッセージ")));

    pnHeader = new THeaderStrip(U("\u3000受信メッセージ"), this);
    gbSender = new TPeerBox(U("送信元"), this);
    gbSender->setObjectName(QStringLiteral("gbSender"));

    mmRecvMessage = new QPlainTextEdit(this);
    mmRecvMessage->setObjectName(QStringLiteral("mmRecvMessage"));
    mmRecvMessage->setReadOnly(true);
    mmRecvMessage->setFont(MemoFont());
    mmRecvMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmRecvMessage->installEventFilter(this);
    // The selection stays visible while another control has the focus.
    QPalette pal = mmRecvMessage->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    mmRecvMessage->setPalette(pal);

    btNext = new QPushButton(U("次のメッセージ(&N)"), this);
    btNext->setObjectName(QStringLiteral("btNext"));
    btReturn = new QPushButton(U("返信(&R)"), this);
    btReturn->setObjectName(QStringLiteral("btReturn"));
    btClose = new QPushButton(U("閉じる(&C)"), this);
    btClose->setObjectName(QStringLiteral("btClose"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btNext);
    buttons->addWidget(btReturn);
    buttons->addWidget(btClose);

    StatusBar = NewStatusBar(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pnHeader);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(6, 0, 6, 0);
    body->addWidget(gbSender);
    body->addWidget(mmRecvMessage, 1);
    body->addLayout(buttons);
    layout->addLayout(body, 1);
    layout->addWidget(StatusBar);

    connect(btNext, &QPushButton::clicked, this, &TRecvForm::btNextClick);
    connect(btReturn, &QPushButton::clicked, this, &TRecvForm::btReturnClick);
    connect(btClose, &QPushButton::clicked, this, &TRecvForm::btCloseClick);

    LoadGeometry(this, kSection, kDesignedWidth, kDesignedHeight);
}

TRecvForm::~TRecvForm() {
    SaveGeometry(this, kSection);
    if (RecvForm == this) RecvForm = nullptr;
}

void TRecvForm::Fill(const TMessageRecvSub& message) {
    FMachineName = message.MachineName;
    FDiscrimination = message.Discrimination;
    FMessage = message.Message;
    gbSender->SetPeer(message.HandleName, message.MachineName, message.Discrimination);
    SetMemoText(mmRecvMessage, message.Message);
    StatusBar->showMessage(ToQString(message.RecvTime) + U(" 受信"));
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
    close();
}

bool TRecvForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mmRecvMessage && event->type() == QEvent::KeyPress && IsCtrlA(static_cast<QKeyEvent*>(event))) {
        mmRecvMessage->selectAll();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void RecvFormNextEnabler(bool enabled) {
    if (RecvForm) RecvForm->btNext->setEnabled(enabled);
}

void ShowRecvForm() {
    if (RecvQueueEmpty(RecvMessages)) return;
    if (!RecvForm) RecvForm = new TRecvForm;
    TRecvForm* form = RecvForm;
    form->Fill(RecvMessages[0]);
    RemoveRecvMessage();
    form->btNext->setEnabled(!RecvQueueEmpty(RecvMessages));
    form->show();
    BringToFront(form);
}

}  // namespace tw

#include "conversation/InputMessageUnit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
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
constexpr const char* kSection = "InputMessageWindow";
}

int TInputMessageForm::openCount_ = 0;

TInputMessageForm::TInputMessageForm() : QWidget(nullptr) {
    ++openCount_;
    setObjectName(QStringLiteral("InputMessageForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(WindowCaption(U("通信制御")));

    pnHeader = new THeaderStrip(U("\u3000通信制御"), this);
    gbSender = new TPeerBox(U("送信元"), this);
    gbSender->setObjectName(QStringLiteral("gbSender"));
    mmRecvMessage = new QPlainTextEdit(this);
    mmRecvMessage->setObjectName(QStringLiteral("mmRecvMessage"));
    mmRecvMessage->setReadOnly(true);
    mmRecvMessage->setFont(MemoFont());
    mmRecvMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmRecvMessage->installEventFilter(this);

    btClose = new QPushButton(U("閉じる(&C)"), this);
    btClose->setObjectName(QStringLiteral("btClose"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btClose);

    StatusBar = NewStatusBar(this);
    auto* body = new QVBoxLayout;
    body->addWidget(gbSender);
    body->addWidget(mmRecvMessage, 1);
    body->addLayout(buttons);
    LayOutWindow(this, pnHeader, body, StatusBar);

    connect(btClose, &QPushButton::clicked, this, &TInputMessageForm::btCloseClick);

    LoadGeometry(this, kSection, kNoticeDesignedWidth, kNoticeDesignedHeight);
}

TInputMessageForm::~TInputMessageForm() {
    SaveGeometry(this, kSection);
    --openCount_;
}

void TInputMessageForm::btCloseClick() {
    close();
}

bool TInputMessageForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mmRecvMessage && event->type() == QEvent::KeyPress && IsCtrlA(static_cast<QKeyEvent*>(event))) {
        mmRecvMessage->selectAll();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ShowInputMessageForm(const std::string& MachineName, const std::string& Discrimination,
                          const std::string& HandleName, const std::string& Message, const std::string& RecvTime) {
    if (TInputMessageForm::OpenCount() >= kMaxRemoteWindows) return;
    auto* form = new TInputMessageForm;
    form->gbSender->SetPeer(HandleName, MachineName, Discrimination);
    SetMemoText(form->mmRecvMessage, Message);
    form->StatusBar->showMessage(ToQString(RecvTime) + U(" 受信"));
    form->show();
    BringToFront(form);
}

}  // namespace tw

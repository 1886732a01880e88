#include "conversation/AbsenceUnit.h"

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
constexpr const char* kSection = "AbsenceWindow";
}

int TAbsenceForm::openCount_ = 0;

TAbsenceForm::TAbsenceForm(std::string MachineName, std::string Discrimination)
    : QWidget(nullptr), FMachineName(std::move(MachineName)), FDiscrimination(std::move(Discrimination)) {
    ++openCount_;
    setObjectName(QStringLiteral("AbsenceForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(WindowCaption(U("不在メッセージ")));

    pnHeader = new THeaderStrip(U("\u3000不在メッセージ"), this);
    gbSender = new TPeerBox(U("送信元"), this);
    gbSender->setObjectName(QStringLiteral("gbSender"));

    mmAbsenceMessage = new QPlainTextEdit(this);
    mmAbsenceMessage->setObjectName(QStringLiteral("mmAbsenceMessage"));
    mmAbsenceMessage->setReadOnly(true);
    mmAbsenceMessage->setFont(MemoFont());
    mmAbsenceMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmAbsenceMessage->installEventFilter(this);

    btSend = new QPushButton(U("メッセージ送信(&S)"), this);
    btSend->setObjectName(QStringLiteral("btSend"));
    btClose = new QPushButton(U("閉じる(&C)"), this);
    btClose->setObjectName(QStringLiteral("btClose"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btSend);
    buttons->addWidget(btClose);

    StatusBar = NewStatusBar(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pnHeader);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(6, 0, 6, 0);
    body->addWidget(gbSender);
    body->addWidget(mmAbsenceMessage, 1);
    body->addLayout(buttons);
    layout->addLayout(body, 1);
    layout->addWidget(StatusBar);

    connect(btSend, &QPushButton::clicked, this, &TAbsenceForm::btSendClick);
    connect(btClose, &QPushButton::clicked, this, &TAbsenceForm::btCloseClick);

    LoadGeometry(this, kSection, kDesignedWidth, kDesignedHeight);
}

TAbsenceForm::~TAbsenceForm() {
    SaveGeometry(this, kSection);
    --openCount_;
}

void TAbsenceForm::btSendClick() {
    ShowSendForm(std::string(), FMachineName, FDiscrimination);
}

void TAbsenceForm::btCloseClick() {
    close();
}

bool TAbsenceForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mmAbsenceMessage && event->type() == QEvent::KeyPress && IsCtrlA(static_cast<QKeyEvent*>(event))) {
        mmAbsenceMessage->selectAll();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ShowAbsenceForm(const std::string& HandleName, const std::string& MachineName, const std::string& Discrimination,
                     const std::string& AbsenceMessage, const std::string& RecvTime) {
    if (TAbsenceForm::OpenCount() >= kMaxRemoteWindows) return;
    auto* form = new TAbsenceForm(MachineName, Discrimination);
    form->gbSender->SetPeer(HandleName, MachineName, Discrimination);
    SetMemoText(form->mmAbsenceMessage, AbsenceMessage);
    form->StatusBar->showMessage(ToQString(RecvTime) + U(" 受信"));
    form->show();
    BringToFront(form);
}

}  // namespace tw

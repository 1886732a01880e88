#include "conversation/InputLineUnit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QVBoxLayout>

#include "conversation/Conversation.h"
#include "conversation/ConversationWidgets.h"
#include "network/TellwaterNetwork.h"
#include "platform/MessageBox.h"
#include "platform/QtText.h"
#include "settings/Settings.h"
#include "shell/MainUnit.h"
#include "shell/SubUnit.h"
#include "shell/Widgets.h"

namespace tw {

namespace {
constexpr const char* kSection = "InputLineWindow";
}

int TInputLineForm::openCount_ = 0;

TInputLineForm::TInputLineForm(TTellwaterNetwork& network, std::string MachineName, std::string Discrimination,
                               std::string LineDiscrimination)
    : QWidget(nullptr),
      network_(network),
      FMachineName(std::move(MachineName)),
      FDiscrimination(std::move(Discrimination)),
      FLineDiscrimination(std::move(LineDiscrimination)) {
    ++openCount_;
    setObjectName(QStringLiteral("InputLineForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(WindowCaption(U("通信制御")));

    pnHeader = new THeaderStrip(U("\u3000通信制御"), this);
    gbControl = new TPeerBox(U("制御先"), this);
    gbControl->setObjectName(QStringLiteral("gbControl"));
    scMessage = NewMessageArea(this, laMessage);

    plLine = PlainLabel(this, "plLine");
    plLine->setText(U("説明"));
    plLine->setFrameShape(QFrame::Panel);
    plLine->setFrameShadow(QFrame::Sunken);
    mmLine = new TByteLimitedLine(kInputLineMaxLength, this);
    mmLine->setObjectName(QStringLiteral("mmLine"));
    mmLine->setFont(MemoFont());
    auto* lineRow = new QHBoxLayout;
    lineRow->addWidget(plLine);
    lineRow->addWidget(mmLine, 1);

    StatusBar = NewStatusBar(this);
    auto* body = new QVBoxLayout;
    body->addWidget(gbControl);
    body->addWidget(scMessage, 1);
    body->addLayout(lineRow);
    body->addLayout(NewSendCancelRow(this, btSend, btCancel));
    LayOutWindow(this, pnHeader, body, StatusBar);

    connect(mmLine, &QLineEdit::textChanged, this, &TInputLineForm::mmLineChange);
    // mmLineKeyPress: Enter answers; the line never takes a line break.
    connect(mmLine, &QLineEdit::returnPressed, this, &TInputLineForm::btSendClick);
    connect(btSend, &QPushButton::clicked, this, &TInputLineForm::btSendClick);
    connect(btCancel, &QPushButton::clicked, this, &TInputLineForm::btCancelClick);

    LoadGeometry(this, kSection, kDesignedWidth, kDesignedHeight);
}

TInputLineForm::~TInputLineForm() {
    SaveGeometry(this, kSection);
    --openCount_;
}

void TInputLineForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    mmLineChange();
}

void TInputLineForm::mmLineChange() {
    StatusBar->showMessage(RemainingText(kInputLineMaxLength, Cp932Length(mmLine->text())));
}

void TInputLineForm::btSendClick() {
    if (!network_.LoginStates()) {
        MessageBox(OfflineText(), BoxIcon::Warning, BoxButtons::Ok, this);
        return;
    }
    const std::string line = FromQString(mmLine->text());
    const QString description = plLine->text();
    QString refusal;
    if (line.empty()) {
        refusal = description + U("を入力してください。");
    } else if (const Reserved r = FindReserved(line); r != Reserved::None) {
        refusal = description + U("に「") + ReservedText(r) + U("」を含めることはできません。");
    }
    if (!refusal.isEmpty()) {
        mmLine->setFocus();
        MessageBox(refusal, BoxIcon::Warning, BoxButtons::Ok, this);
        return;
    }
    network_.InputReturn(FLineDiscrimination, line, FMachineName, FDiscrimination);
    close();
}

void TInputLineForm::btCancelClick() {
    close();
}

TInputLineForm* OpenInputLineForm(TTellwaterNetwork& network, const std::string& HandleName,
                                  const std::string& MachineName, const std::string& Discrimination,
                                  const std::string& Message, const std::string& MessageLine,
                                  const std::string& LineDiscrimination) {
    if (TInputLineForm::OpenCount() >= kMaxRemoteWindows) return nullptr;
    auto* form = new TInputLineForm(network, MachineName, Discrimination, LineDiscrimination);
    form->gbControl->SetPeer(HandleName, MachineName, Discrimination);
    form->laMessage->setText(LabelText(Message));
    form->plLine->setText(ToQString(MessageLine));
    form->show();
    BringToFront(form);
    return form;
}

void ShowInputLineForm(const std::string& HandleName, const std::string& MachineName,
                       const std::string& Discrimination, const std::string& Message, const std::string& MessageLine,
                       const std::string& LineDiscrimination) {
    if (MainForm)
        OpenInputLineForm(MainForm->TWN, HandleName, MachineName, Discrimination, Message, MessageLine,
                          LineDiscrimination);
}

}  // namespace tw

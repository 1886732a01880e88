#include "conversation/InputTextUnit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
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
constexpr const char* kSection = "InputTextWindow";
}

int TInputTextForm::openCount_ = 0;

TInputTextForm::TInputTextForm(TTellwaterNetwork& network, std::string MachineName, std::string Discrimination,
                               std::string TextDiscrimination)
    : QWidget(nullptr),
      network_(network),
      FMachineName(std::move(MachineName)),
      FDiscrimination(std::move(Discrimination)),
      FTextDiscrimination(std::move(TextDiscrimination)) {
    ++openCount_;
    setObjectName(QStringLiteral("InputTextForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(WindowCaption(U("通信制御")));

    pnHeader = new THeaderStrip(U("\u3000通信制御"), this);
    gbControl = new TPeerBox(U("制御先"), this);
    gbControl->setObjectName(QStringLiteral("gbControl"));

    Splitter = new QSplitter(Qt::Vertical, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setChildrenCollapsible(false);
    scMessage = NewMessageArea(Splitter, laMessage);
    mmText = new TByteLimitedMemo(kInputTextMaxLength, Splitter);
    mmText->setObjectName(QStringLiteral("mmText"));
    mmText->setFont(MemoFont());
    mmText->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmText->installEventFilter(this);
    // The stored height may be smaller than the control would ask for.
    mmText->setMinimumHeight(16);
    Splitter->addWidget(scMessage);
    Splitter->addWidget(mmText);
    Splitter->setStretchFactor(0, 1);
    Splitter->setStretchFactor(1, 0);

    StatusBar = NewStatusBar(this);
    auto* body = new QVBoxLayout;
    body->addWidget(gbControl);
    body->addWidget(Splitter, 1);
    body->addLayout(NewSendCancelRow(this, btSend, btCancel));
    LayOutWindow(this, pnHeader, body, StatusBar);

    connect(mmText, &QPlainTextEdit::textChanged, this, &TInputTextForm::mmTextChange);
    connect(btSend, &QPushButton::clicked, this, &TInputTextForm::btSendClick);
    connect(btCancel, &QPushButton::clicked, this, &TInputTextForm::btCancelClick);

    LoadGeometry(this, kSection, kDesignedWidth, kDesignedHeight);
    spliter_ = ReadSpliter(kSection, kInputTextDesignedSpliter);
}

TInputTextForm::~TInputTextForm() {
    SaveGeometry(this, kSection);
    WriteSpliter(kSection, shown_ ? LowerPaneHeight(Splitter) : spliter_);
    --openCount_;
}

void TInputTextForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shown_) {
        shown_ = true;
        ApplySpliter(Splitter, spliter_);
    }
    mmTextChange();
}

void TInputTextForm::mmTextChange() {
    StatusBar->showMessage(RemainingText(kInputTextMaxLength, mmText->ByteLength()));
}

bool TInputTextForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mmText && event->type() == QEvent::KeyPress && IsCtrlA(static_cast<QKeyEvent*>(event))) {
        mmText->selectAll();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TInputTextForm::btSendClick() {
    if (!network_.LoginStates()) {
        MessageBox(OfflineText(), BoxIcon::Warning, BoxButtons::Ok, this);
        return;
    }
    const std::string text = MemoText(mmText);
    QString refusal;
    if (text.empty()) {
        refusal = U("テキストを入力してください。");
    } else if (const Reserved r = FindReserved(text); r != Reserved::None) {
        refusal = U("テキストに「") + ReservedText(r) + U("」を含めることはできません。");
    }
    if (!refusal.isEmpty()) {
        mmText->setFocus();
        MessageBox(refusal, BoxIcon::Warning, BoxButtons::Ok, this);
        return;
    }
    network_.InputReturn(FTextDiscrimination, text, FMachineName, FDiscrimination);
    close();
}

void TInputTextForm::btCancelClick() {
    close();
}

TInputTextForm* OpenInputTextForm(TTellwaterNetwork& network, const std::string& HandleName,
                                  const std::string& MachineName, const std::string& Discrimination,
                                  const std::string& Message, const std::string& TextDiscrimination) {
    if (TInputTextForm::OpenCount() >= kMaxRemoteWindows) return nullptr;
    auto* form = new TInputTextForm(network, MachineName, Discrimination, TextDiscrimination);
    form->gbControl->SetPeer(HandleName, MachineName, Discrimination);
    form->laMessage->setText(LabelText(Message));
    form->show();
    BringToFront(form);
    return form;
}

void ShowInputTextForm(const std::string& HandleName, const std::string& MachineName,
                       const std::string& Discrimination, const std::string& Message,
                       const std::string& TextDiscrimination) {
    if (MainForm)
        OpenInputTextForm(MainForm->TWN, HandleName, MachineName, Discrimination, Message, TextDiscrimination);
}

}  // namespace tw

#include "conversation/InputRequestUnit.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

#include "conversation/ConversationWidgets.h"
#include "core/Settings.h"
#include "network/TellwaterNetwork.h"
#include "platform/QtText.h"
#include "ui/SubUnit.h"
#include "ui/Widgets.h"

namespace tw {

// The engine and the section are kept as references and used until the window's end, the section
// even in the destructor, so both must outlive the window.
TInputRequestForm::TInputRequestForm(const char* objectName, const TWindowSection& section,
                                     TTellwaterNetwork& network, std::string MachineName, std::string Discrimination,
                                     std::string ReturnDiscrimination)
    : QWidget(nullptr),
      network_(network),
      section_(section),
      FMachineName(std::move(MachineName)),
      FDiscrimination(std::move(Discrimination)),
      FReturnDiscrimination(std::move(ReturnDiscrimination)) {
    pnHeader = InitConversationWindow(this, objectName, "通信制御");
    gbControl = new TPeerBox(U("制御先"), this);
    gbControl->setObjectName(QStringLiteral("gbControl"));
}

TInputRequestForm::~TInputRequestForm() {
    TWindowSettings extras;
    // A window that was never shown has not had the stored height applied to its splitter, so the
    // loaded value is written back instead of a measured one.
    if (Splitter) extras.Spliter = shown_ ? LowerPaneHeight(Splitter) : spliter_;
    SaveWindowSettings(this, section_, extras);
}

void TInputRequestForm::NewMessageSplitter(const std::function<QWidget*(QSplitter*)>& makeLower) {
    Splitter = new QSplitter(Qt::Vertical, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setChildrenCollapsible(false);
    scMessage = NewMessageArea(Splitter, laMessage);
    QWidget* lower = makeLower(Splitter);
    // The stored height may be smaller than the control would ask for.
    lower->setMinimumHeight(16);
    // Adding in this order fixes the indexes the stretch factors use: 0 is the message, 1 the
    // lower pane. Extra window height goes to the message.
    Splitter->addWidget(scMessage);
    Splitter->addWidget(lower);
    Splitter->setStretchFactor(0, 1);
    Splitter->setStretchFactor(1, 0);
}

// Call this once the main control exists, and connect btSend only afterwards, since the button is
// created here.
void TInputRequestForm::FinishLayout(QWidget* main, QLayout* extra) {
    StatusBar = NewStatusBar(this);
    auto* body = new QVBoxLayout;
    body->addWidget(gbControl);
    body->addWidget(main, 1);
    if (extra) body->addLayout(extra);
    body->addLayout(NewSendCancelRow(this, btSend, btCancel));
    LayOutWindow(this, pnHeader, body, StatusBar);

    connect(btCancel, &QPushButton::clicked, this, &TInputRequestForm::btCancelClick);

    // Only remembered for now; the height is applied at the first show, when the splitter has its
    // size.
    spliter_ = LoadWindowSettings(this, section_).Spliter;
}

void TInputRequestForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Later shows skip this, so a pane height the user has dragged is kept.
    if (!shown_) {
        shown_ = true;
        if (Splitter) ApplySpliter(Splitter, spliter_);
    }
}

void TInputRequestForm::btCancelClick() {
    close();
}

bool TInputRequestForm::Online() {
    return CheckOnline(network_.LoginStates(), this);
}

bool TInputRequestForm::CheckAnswer(const std::string& text, const QString& subject, QWidget* input) {
    // The login state is read at each attempt, so a connection lost while the window was open is
    // noticed.
    return CheckOutgoingText(network_.LoginStates(), text, subject, U("に"), input, this);
}

void TInputRequestForm::Answer(const std::string& value) {
    network_.InputReturn(FReturnDiscrimination, value, FMachineName, FDiscrimination);
    close();
}

void TInputRequestForm::Present(const std::string& HandleName, const std::string& Message) {
    gbControl->SetPeer(HandleName, FMachineName, FDiscrimination);
    laMessage->setText(LabelText(Message));
    ShowWithoutFocus(this);
}

}  // namespace tw

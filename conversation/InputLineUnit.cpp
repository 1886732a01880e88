/*
 * Shows a request for one line of text and passes the typed line on as the answer.
 * ShowInputLineForm is the way in: it turns the request away at the window bound, or builds the
 * form, fills in the description and presents it. From then on each change of the line updates the
 * remaining-bytes text. Enter and the send button both end in btSendClick, which checks the line
 * before answering.
 */
#include "conversation/InputLineUnit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>

#include "conversation/Conversation.h"
#include "platform/NotShownUnit.h"
#include "platform/QtText.h"
#include "ui/MainWindowHost.h"
#include "ui/SubUnit.h"
#include "ui/Widgets.h"

namespace tw {

TInputLineForm::TInputLineForm(TTellwaterNetwork& network, std::string MachineName, std::string Discrimination,
                               std::string LineDiscrimination)
    : TInputRequestForm("InputLineForm", kInputLineWindow, network, std::move(MachineName), std::move(Discrimination),
                        std::move(LineDiscrimination)) {
    scMessage = NewMessageArea(this, laMessage);

    plLine = RemoteTextLabel(this, "plLine");
    // A placeholder; ShowInputLineForm puts the request's own description here before the window
    // is presented.
    plLine->setText(U("説明"));
    plLine->setFrameShape(QFrame::Panel);
    plLine->setFrameShadow(QFrame::Sunken);
    // The same constant feeds the count in mmLineChange; the two have to stay equal for the count
    // to reach 0 exactly when the line is full.
    mmLine = new TByteLimitedLine(kInputLineMaxLength, this);
    mmLine->setObjectName(QStringLiteral("mmLine"));
    mmLine->setFont(MemoFont());
    plLine->setBuddy(mmLine);  // the line is named after the request's description
    auto* lineRow = new QHBoxLayout;
    lineRow->addWidget(plLine);
    lineRow->addWidget(mmLine, 1);
    FinishLayout(scMessage, lineRow);
    // The answer is typed as soon as the user gives the window the keyboard.
    mmLine->setFocus();

    connect(mmLine, &QLineEdit::textChanged, this, &TInputLineForm::mmLineChange);
    // mmLineKeyPress: Enter answers; the line never takes a line break.
    connect(mmLine, &QLineEdit::returnPressed, this, &TInputLineForm::btSendClick);
    connect(btSend, &QPushButton::clicked, this, &TInputLineForm::btSendClick);
}

// An untouched line has sent no textChanged, so the first count is written here.
void TInputLineForm::showEvent(QShowEvent* event) {
    TInputRequestForm::showEvent(event);
    mmLineChange();
}

void TInputLineForm::mmLineChange() {
    StatusBar->showMessage(RemainingText(kInputLineMaxLength, Cp932Length(mmLine->text())));
}

void TInputLineForm::btSendClick() {
    // Converted once, so the bytes that are checked are the bytes that are answered.
    // plLine->text() is the whole description, even where the label draws it elided.
    const std::string line = FromQString(mmLine->text());
    if (CheckAnswer(line, plLine->text(), mmLine)) Answer(line);
}

TInputLineForm* ShowInputLineForm(TTellwaterNetwork& network, const std::string& HandleName,
                                  const std::string& MachineName, const std::string& Discrimination,
                                  const std::string& Message, const std::string& MessageLine,
                                  const std::string& LineDiscrimination) {
    // Tested before the form is built, because constructing it already raises the count. The
    // caller gets nullptr and has to allow for it.
    if (TInputLineForm::AtBound()) {
        NoteNotShown(NotShown::InputLineWindow);
        return nullptr;
    }
    auto* form = new TInputLineForm(network, MachineName, Discrimination, LineDiscrimination);
    form->plLine->setText(ToQString(MessageLine));
    form->Present(HandleName, Message);
    return form;
}

}  // namespace tw

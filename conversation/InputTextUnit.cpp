#include "conversation/InputTextUnit.h"

#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>

#include "conversation/Conversation.h"
#include "platform/NotShownUnit.h"
#include "ui/MainWindowHost.h"
#include "ui/SubUnit.h"
#include "ui/Widgets.h"

namespace tw {

TInputTextForm::TInputTextForm(TTellwaterNetwork& network, std::string MachineName, std::string Discrimination,
                               std::string TextDiscrimination)
    : TInputRequestForm("InputTextForm", kInputTextWindow, network, std::move(MachineName), std::move(Discrimination),
                        std::move(TextDiscrimination)) {
    NewMessageSplitter([this](QSplitter* splitter) {
        mmText = new TByteLimitedMemo(kInputTextMaxLength, splitter);
        mmText->setObjectName(QStringLiteral("mmText"));
        mmText->setAccessibleName(U("入力テキスト"));
        mmText->setFont(MemoFont());
        mmText->setLineWrapMode(QPlainTextEdit::NoWrap);
        mmText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        SelectAllOnCtrlA(mmText);
        return mmText;
    });
    FinishLayout(Splitter);
    // The answer is typed as soon as the user gives the window the keyboard.
    mmText->setFocus();

    connect(mmText, &QPlainTextEdit::textChanged, this, &TInputTextForm::mmTextChange);
    connect(btSend, &QPushButton::clicked, this, &TInputTextForm::btSendClick);
}

void TInputTextForm::showEvent(QShowEvent* event) {
    TInputRequestForm::showEvent(event);
    // No edit has happened at the first show, so the count is written here once instead of waiting
    // for textChanged.
    mmTextChange();
}

void TInputTextForm::mmTextChange() {
    // Counted as it would be sent, with line breaks as CR LF: "ab", a line break and "c" take 5
    // bytes.
    StatusBar->showMessage(RemainingText(kInputTextMaxLength, mmText->ByteLength()));
}

void TInputTextForm::btSendClick() {
    const std::string text = MemoText(mmText);
    // A refused text stays in the memo, which gets the focus, and the window remains open.
    if (CheckAnswer(text, U("テキスト"), mmText)) Answer(text);
}

TInputTextForm* ShowInputTextForm(TTellwaterNetwork& network, const std::string& HandleName,
                                  const std::string& MachineName, const std::string& Discrimination,
                                  const std::string& Message, const std::string& TextDiscrimination) {
    if (TInputTextForm::AtBound()) {
        NoteNotShown(NotShown::InputTextWindow);
        return nullptr;
    }
    auto* form = new TInputTextForm(network, MachineName, Discrimination, TextDiscrimination);
    form->Present(HandleName, Message);
    return form;
}

}  // namespace tw

#include "conversation/InputSelectUnit.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>

#include "conversation/Conversation.h"
#include "network/TellwaterNetwork.h"
#include "platform/NotShownUnit.h"
#include "platform/QtText.h"
#include "ui/MainWindowHost.h"
#include "ui/SubUnit.h"

namespace tw {

TInputSelectForm::TInputSelectForm(TTellwaterNetwork& network, std::string MachineName, std::string Discrimination,
                                   std::string SelectDiscrimination)
    : TInputRequestForm("InputSelectForm", kInputSelectWindow, network, std::move(MachineName),
                        std::move(Discrimination), std::move(SelectDiscrimination)) {
    NewMessageSplitter([this](QSplitter* splitter) {
        lbSelect = new QListWidget(splitter);
        lbSelect->setObjectName(QStringLiteral("lbSelect"));
        lbSelect->setSelectionMode(QAbstractItemView::SingleSelection);
        lbSelect->setAccessibleName(U("選択肢"));
        lbSelect->installEventFilter(this);
        return lbSelect;
    });
    FinishLayout(Splitter);
    // The choice is made as soon as the user gives the window the keyboard.
    lbSelect->setFocus();

    connect(lbSelect, &QListWidget::itemDoubleClicked, this, &TInputSelectForm::lbSelectDblClick);
    connect(btSend, &QPushButton::clicked, this, &TInputSelectForm::btSendClick);
}

// Choices "A&:B&:C" with returns "1&:2" give three rows with the values "1", "2" and an empty one.
// Choices "A&:&:C" give only the row "A", because the empty second item ends the list.
void TInputSelectForm::SetChoices(const std::string& SelectList, const std::string& SelectReturn) {
    lbSelect->clear();
    FSelectReturn.clear();
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the condition would
    // never fail. At most 256 choices are taken.
    for (int index = 0; index <= 255; ++index) {
        const auto i = static_cast<uint8_t>(index);
        const std::string choice = TTellwaterNetwork::GetDelimitedItem("&:", SelectList, i);
        if (choice.empty()) break;
        lbSelect->addItem(ToQString(choice));
        // Pushed for each added row, even when empty, so that the two lists stay in step.
        FSelectReturn.push_back(TTellwaterNetwork::GetDelimitedItem("&:", SelectReturn, i));
    }
    if (lbSelect->count() > 0) lbSelect->setCurrentRow(0);
    // A request without choices has no value to answer with; it can only be cancelled.
    btSend->setEnabled(lbSelect->count() > 0);
}

bool TInputSelectForm::eventFilter(QObject* watched, QEvent* event) {
    // lbSelectKeyPress: Enter answers.
    if (watched == lbSelect && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Key_Return is the main key, Key_Enter the one on the keypad.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            btSendClick();
            // The key is consumed, so the list does not act on it as well.
            return true;
        }
    }
    return TInputRequestForm::eventFilter(watched, event);
}

void TInputSelectForm::lbSelectDblClick() {
    btSendClick();
}

void TInputSelectForm::btSendClick() {
    // The value comes from the request and is not typed, so only the login is checked here, not
    // the text as CheckAnswer would.
    if (!Online()) return;
    // Without a selected entry there is no value to answer with.
    const QList<QListWidgetItem*> selected = lbSelect->selectedItems();
    if (selected.isEmpty()) return;
    const auto row = static_cast<size_t>(lbSelect->row(selected.first()));
    // The row indexes the values directly; at() would throw if the lists ever differed in length.
    Answer(FSelectReturn.at(row));
}

TInputSelectForm* ShowInputSelectForm(TTellwaterNetwork& network, const std::string& HandleName,
                                      const std::string& MachineName, const std::string& Discrimination,
                                      const std::string& Message, const std::string& SelectList,
                                      const std::string& SelectReturn, const std::string& SelectDiscrimination) {
    if (TInputSelectForm::AtBound()) {
        NoteNotShown(NotShown::InputSelectWindow);
        return nullptr;
    }
    auto* form = new TInputSelectForm(network, MachineName, Discrimination, SelectDiscrimination);
    form->SetChoices(SelectList, SelectReturn);
    form->Present(HandleName, Message);
    return form;
}

}  // namespace tw

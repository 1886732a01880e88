#include "conversation/InputSelectUnit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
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
constexpr const char* kSection = "InputSelectWindow";
}

int TInputSelectForm::openCount_ = 0;

TInputSelectForm::TInputSelectForm(TTellwaterNetwork& network, std::string MachineName, std::string Discrimination,
                                   std::string SelectDiscrimination)
    : QWidget(nullptr),
      network_(network),
      FMachineName(std::move(MachineName)),
      FDiscrimination(std::move(Discrimination)),
      FSelectDiscrimination(std::move(SelectDiscrimination)) {
    ++openCount_;
    setObjectName(QStringLiteral("InputSelectForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(WindowCaption(U("通信制御")));

    pnHeader = new THeaderStrip(U("\u3000通信制御"), this);
    gbControl = new TPeerBox(U("制御先"), this);
    gbControl->setObjectName(QStringLiteral("gbControl"));

    Splitter = new QSplitter(Qt::Vertical, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setChildrenCollapsible(false);
    scMessage = NewMessageArea(Splitter, laMessage);
    lbSelect = new QListWidget(Splitter);
    lbSelect->setObjectName(QStringLiteral("lbSelect"));
    lbSelect->setSelectionMode(QAbstractItemView::SingleSelection);
    lbSelect->installEventFilter(this);
    // The stored height may be smaller than the control would ask for.
    lbSelect->setMinimumHeight(16);
    Splitter->addWidget(scMessage);
    Splitter->addWidget(lbSelect);
    Splitter->setStretchFactor(0, 1);
    Splitter->setStretchFactor(1, 0);

    StatusBar = NewStatusBar(this);
    auto* body = new QVBoxLayout;
    body->addWidget(gbControl);
    body->addWidget(Splitter, 1);
    body->addLayout(NewSendCancelRow(this, btSend, btCancel));
    LayOutWindow(this, pnHeader, body, StatusBar);

    connect(lbSelect, &QListWidget::itemDoubleClicked, this, &TInputSelectForm::lbSelectDblClick);
    connect(btSend, &QPushButton::clicked, this, &TInputSelectForm::btSendClick);
    connect(btCancel, &QPushButton::clicked, this, &TInputSelectForm::btCancelClick);

    LoadGeometry(this, kSection, kDesignedWidth, kDesignedHeight);
    spliter_ = ReadSpliter(kSection, kInputSelectDesignedSpliter);
}

TInputSelectForm::~TInputSelectForm() {
    SaveGeometry(this, kSection);
    WriteSpliter(kSection, shown_ ? LowerPaneHeight(Splitter) : spliter_);
    --openCount_;
}

void TInputSelectForm::SetChoices(const std::string& SelectList, const std::string& SelectReturn) {
    lbSelect->clear();
    FSelectReturn.clear();
    for (int index = 0; index <= 255; ++index) {
        const auto i = static_cast<uint8_t>(index);
        const std::string choice = TTellwaterNetwork::GetDelimitedItem("&:", SelectList, i);
        if (choice.empty()) break;
        lbSelect->addItem(ToQString(choice));
        FSelectReturn.push_back(TTellwaterNetwork::GetDelimitedItem("&:", SelectReturn, i));
    }
    if (lbSelect->count() > 0) lbSelect->setCurrentRow(0);
    // A request without choices has no value to answer with; it can only be cancelled.
    btSend->setEnabled(lbSelect->count() > 0);
}

void TInputSelectForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shown_) {
        shown_ = true;
        ApplySpliter(Splitter, spliter_);
    }
}

bool TInputSelectForm::eventFilter(QObject* watched, QEvent* event) {
    // lbSelectKeyPress: Enter answers.
    if (watched == lbSelect && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            btSendClick();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TInputSelectForm::lbSelectDblClick() {
    btSendClick();
}

void TInputSelectForm::btSendClick() {
    const QList<QListWidgetItem*> selected = lbSelect->selectedItems();
    if (selected.isEmpty()) return;
    if (!network_.LoginStates()) {
        MessageBox(OfflineText(), BoxIcon::Warning, BoxButtons::Ok, this);
        return;
    }
    const auto row = static_cast<size_t>(lbSelect->row(selected.first()));
    network_.InputReturn(FSelectDiscrimination, FSelectReturn.at(row), FMachineName, FDiscrimination);
    close();
}

void TInputSelectForm::btCancelClick() {
    close();
}

TInputSelectForm* OpenInputSelectForm(TTellwaterNetwork& network, const std::string& HandleName,
                                      const std::string& MachineName, const std::string& Discrimination,
                                      const std::string& Message, const std::string& SelectList,
                                      const std::string& SelectReturn, const std::string& SelectDiscrimination) {
    if (TInputSelectForm::OpenCount() >= kMaxRemoteWindows) return nullptr;
    auto* form = new TInputSelectForm(network, MachineName, Discrimination, SelectDiscrimination);
    form->gbControl->SetPeer(HandleName, MachineName, Discrimination);
    form->laMessage->setText(LabelText(Message));
    form->SetChoices(SelectList, SelectReturn);
    form->show();
    BringToFront(form);
    return form;
}

void ShowInputSelectForm(const std::string& HandleName, const std::string& MachineName,
                         const std::string& Discrimination, const std::string& Message, const std::string& SelectList,
                         const std::string& SelectReturn, const std::string& SelectDiscrimination) {
    if (MainForm)
        OpenInputSelectForm(MainForm->TWN, HandleName, MachineName, Discrimination, Message, SelectList, SelectReturn,
                            SelectDiscrimination);
}

}  // namespace tw

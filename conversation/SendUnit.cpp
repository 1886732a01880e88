/*
 * Runs the send window from opening to log entry. OpenSendForm builds the form, stores the
 * recipients and the quoted text, then shows it; the first show displays recipient 1, and the two
 * arrow buttons page from there. Sending checks the text once, passes it to the recipients one by
 * one, logs the successes if the option asks for it, and closes the window. FMachineNames and
 * FDiscriminations run in parallel, one index for one recipient, while FCurrentRecipient counts
 * from 1. SetRecipients has to run before the first show.
 */
#include "conversation/SendUnit.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "conversation/Conversation.h"
#include "conversation/ConversationWidgets.h"
#include "core/Settings.h"
#include "network/TellwaterNetwork.h"
#include "platform/MessageBox.h"
#include "platform/QtText.h"
#include "ui/MainWindowHost.h"
#include "ui/MessageLog.h"
#include "ui/SubUnit.h"
#include "ui/Widgets.h"

namespace tw {

// Copies byte by byte and adds a prefix after each CR LF pair: "a\r\nb" becomes "> a\r\n> b". A
// text that ends in CR LF gets a last line holding just "> ", and an empty text gives "> ".
std::string QuoteMessage(const std::string& text) {
    std::string quoted = "> ";
    for (size_t i = 0; i < text.size(); ++i) {
        quoted += text[i];
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            quoted += '\n';
            ++i;
            quoted += "> ";
        }
    }
    return quoted;
}

THandleNameLookup PeerListLookup() {
    return [](const std::string& machineName, const std::string& discrimination, std::string& handleName) {
        // MainForm is looked up at each call, not captured, so a send window may keep this lookup
        // while the main window comes or goes. On false, handleName is left untouched.
        if (!MainForm) return false;
        auto found = MainForm->PeerHandleName(machineName, discrimination);
        if (!found) return false;
        handleName = std::move(*found);
        return true;
    };
}

TSendForm::TSendForm(TTellwaterNetwork& network, THandleNameLookup lookup)
    : QWidget(nullptr), network_(network), lookup_(std::move(lookup)) {
    pnHeader = InitConversationWindow(this, "SendForm", "メッセージ送信");

    gbRecipient = new QGroupBox(U("送信先"), this);
    gbRecipient->setObjectName(QStringLiteral("gbRecipient"));
    NewPeerLabels(gbRecipient, laHandle, laMachine);
    sbUpShow = new QToolButton(gbRecipient);
    sbUpShow->setObjectName(QStringLiteral("sbUpShow"));
    sbUpShow->setText(U("▲"));
    sbUpShow->setAutoRaise(true);
    sbDownShow = new QToolButton(gbRecipient);
    sbDownShow->setObjectName(QStringLiteral("sbDownShow"));
    sbDownShow->setText(U("▼"));
    sbDownShow->setAutoRaise(true);
    // Flat paging buttons take no keyboard focus, so typing goes to the memo.
    sbUpShow->setFocusPolicy(Qt::NoFocus);
    sbDownShow->setFocusPolicy(Qt::NoFocus);
    auto* labels = new QVBoxLayout;
    labels->addWidget(laHandle);
    labels->addWidget(laMachine);
    auto* paging = new QVBoxLayout;
    paging->setSpacing(0);
    paging->addWidget(sbUpShow);
    paging->addWidget(sbDownShow);
    auto* groupRow = new QHBoxLayout(gbRecipient);
    groupRow->addLayout(labels, 1);
    groupRow->addLayout(paging);

    mmSendMessage = new TByteLimitedMemo(kSendMessageMaxLength, this);
    mmSendMessage->setObjectName(QStringLiteral("mmSendMessage"));
    mmSendMessage->setAccessibleName(U("送信メッセージ"));
    mmSendMessage->setFont(MemoFont());
    mmSendMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    SelectAllOnCtrlA(mmSendMessage);

    QHBoxLayout* buttons = NewSendCancelRow(this, btSend, btCancel);
    StatusBar = NewStatusBar(this);
    LayOutPeerWindow(this, pnHeader, gbRecipient, mmSendMessage, buttons, StatusBar, 4);

    connect(sbUpShow, &QToolButton::clicked, this, &TSendForm::sbUpShowClick);
    connect(sbDownShow, &QToolButton::clicked, this, &TSendForm::sbDownShowClick);
    connect(mmSendMessage, &QPlainTextEdit::textChanged, this, &TSendForm::mmSendMessageChange);
    connect(btSend, &QPushButton::clicked, this, &TSendForm::btSendClick);
    connect(btCancel, &QPushButton::clicked, this, &TSendForm::btCancelClick);

    LoadWindowSettings(this, kSendWindow);
}

TSendForm::~TSendForm() {
    SaveWindowSettings(this, kSendWindow);
}

void TSendForm::SetRecipients(const std::string& MachineNames, const std::string& Discriminations) {
    FMachineNames.clear();
    FDiscriminations.clear();
    FRecipientCount = 0;
    // The item index is a uint8_t, so at most 256 recipients are taken. The counter is an int
    // because a uint8_t would wrap from 255 to 0 and the loop condition would always hold.
    for (int index = 0; index <= 255; ++index) {
        const auto i = static_cast<uint8_t>(index);
        std::string machine = TTellwaterNetwork::GetDelimitedItem("&|", MachineNames, i);
        // The first empty machine name ends the list, even if more items follow it.
        if (machine.empty()) break;
        FMachineNames.push_back(std::move(machine));
        // Stored even when empty, so that both vectors keep the same length and SendToAll can use
        // one index for both.
        FDiscriminations.push_back(TTellwaterNetwork::GetDelimitedItem("&|", Discriminations, i));
        ++FRecipientCount;
    }
    // Without a recipient there is nobody to send to; the window stays open to be read
    // and cancelled.
    btSend->setEnabled(FRecipientCount > 0);
}

void TSendForm::ShowRecipient() {
    // With c = 2 and n = 3 the title ends in "（2/3）" and both arrows are enabled. With no
    // recipient, c = 1 and n = 0: the title has no count, the machine label is cleared and both
    // arrows are off.
    const int c = FCurrentRecipient;
    const int n = FRecipientCount;
    gbRecipient->setTitle(n <= 1 ? U("送信先")
                                 : U("送信先（") + QString::number(c) + U("/") + QString::number(n) + U("）"));
    if (c >= 1 && c <= n) {
        const std::string& machine = FMachineNames[static_cast<size_t>(c - 1)];
        const std::string& kind = FDiscriminations[static_cast<size_t>(c - 1)];
        laMachine->setText(ToQString(MachineLabelText(machine, kind)));
        std::string handle;
        // The placeholder for an unknown handle name is stored as well as shown, since SendToAll
        // writes FShownHandleName into the log.
        FShownHandleName = lookup_ && lookup_(machine, kind, handle) ? handle : Sjis("-ハンドル名 不明-");
    } else {
        laMachine->clear();
        FShownHandleName = Sjis("-ハンドル名 不明-");
    }
    laHandle->setText(ToQString(FShownHandleName));
    sbUpShow->setEnabled(c > 1);
    sbDownShow->setEnabled(c < n);
}

void TSendForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window gets further show events, for instance after being hidden. The flag limits the
    // setup to the first one, so the recipient the user paged to is kept.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TSendForm::FormShow() {
    // An empty memo has sent no textChanged yet, so the remaining length would be absent from the
    // status bar until the first key press.
    mmSendMessageChange();
    FCurrentRecipient = 1;
    ShowRecipient();
    mmSendMessage->setFocus(Qt::OtherFocusReason);
}

void TSendForm::sbUpShowClick() {
    if (FCurrentRecipient <= 1) return;
    --FCurrentRecipient;
    ShowRecipient();
}

void TSendForm::sbDownShowClick() {
    if (FCurrentRecipient >= FRecipientCount) return;
    ++FCurrentRecipient;
    ShowRecipient();
}

void TSendForm::mmSendMessageChange() {
    StatusBar->showMessage(RemainingText(kSendMessageMaxLength, mmSendMessage->ByteLength()));
}

void TSendForm::btSendClick() {
    // SetRecipients already disables the button for an empty list; this also covers a direct call
    // of the slot.
    if (FRecipientCount == 0) return;
    const std::string text = MemoText(mmSendMessage);
    // Refusals before anything is sent.
    if (!CheckOutgoingText(network_.LoginStates(), text, U("メッセージ"), U("内に"), mmSendMessage, this)) return;
    // A failure for one recipient does not hold back the rest, and the window closes afterwards in
    // either case. A refusal by the check above returns early instead and leaves the window open
    // with its text.
    SendToAll(text);
    PutMainWindowAway();
    close();
}

void TSendForm::SendToAll(const std::string& text) {
    // Copies: a failure box runs a nested event loop in which this window's state may change.
    const std::vector<std::string> machines = FMachineNames;
    const std::vector<std::string> kinds = FDiscriminations;
    const std::string sender = network_.HandleName() + "<" + network_.MachineName() + ">";
    // With a single recipient the name on display is that recipient's, so the log gets
    // "handle<machine>". With several, FShownHandleName belongs to whichever page is showing, so a
    // common text stands for all of them.
    const std::string receiver =
        machines.size() == 1 ? FShownHandleName + "<" + machines[0] + ">" : Sjis("<複数ユーザ>");
    for (size_t i = 0; i < machines.size(); ++i) {
        const std::string id = network_.SendMessage(text, machines[i], kinds[i]);
        // An empty id marks a failed send. The user is told which recipient it was, and the loop
        // goes on without a log entry: three recipients with one failure give two entries.
        if (id.empty()) {
            MessageBox(U("マシン名「") + ToQString(machines[i]) + U("」、識別情報「") + ToQString(kinds[i]) +
                           U("」に対してのメッセージ送信に失敗しました。\r"
                             "既に相手先がオフラインになってしまっている可能性があります。\r\r"
                             "このメッセージが毎回表示されるようでしたらTCP/IPサービスが正常に開始されているかを"
                             "確認してください。"),
                       BoxIcon::Warning, BoxButtons::Ok, this);
            continue;
        }
        if (Options.CustomizeLog) WriteLog(0, sender, receiver, text);
    }
}

void TSendForm::PutMainWindowAway() {
    if (Options.CustomizeSendHide && MainForm) MainForm->PutAwayAfterSend();
}

void TSendForm::btCancelClick() {
    close();
}

TSendForm* OpenSendForm(TTellwaterNetwork& network, THandleNameLookup lookup, const std::string& QuoteText,
                        const std::string& MachineNames, const std::string& Discriminations) {
    auto* form = new TSendForm(network, std::move(lookup));
    // Must come before show(): the show event calls FormShow, which displays recipient 1 from
    // these lists.
    form->SetRecipients(MachineNames, Discriminations);
    // An empty quote is skipped, because QuoteMessage would still put "> " into the memo.
    // Otherwise the cursor goes to the end, so that the reply is typed after the quote.
    if (!QuoteText.empty()) {
        SetMemoText(form->mmSendMessage, QuoteMessage(QuoteText));
        form->mmSendMessage->moveCursor(QTextCursor::End);
    }
    form->show();
    BringToFront(form);
    return form;
}

void ShowSendForm(const std::string& QuoteText, const std::string& MachineNames, const std::string& Discriminations) {
    // The network object comes from the main window, so without one no send window opens.
    if (!MainForm) return;
    OpenSendForm(MainForm->Network(), PeerListLookup(), QuoteText, MachineNames, Discriminations);
}

}  // namespace tw

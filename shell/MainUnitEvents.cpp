/*
 * Turns the engine's message callbacks into queue entries, event lines, log entries, sounds and
 * windows. An incoming message is handled in two steps: TWNMessage puts it into the shared
 * RecvMessages queue at once and notes it in arrivals_, and AnnounceArrivals, posted to the event
 * loop, tells the user about everything noted by then. The other handlers keep no state and act
 * directly, with an event line, a warning box or a window. The select, line and text requests also
 * hand the raising engine to their window.
 */
#include "shell/MainUnitEvents.h"

#include <functional>

#include "conversation/Conversation.h"
#include "conversation/ConversationWidgets.h"
#include "conversation/InputLineUnit.h"
#include "conversation/InputSelectUnit.h"
#include "conversation/InputTextUnit.h"
#include "network/TellwaterNetwork.h"
#include "platform/MessageBox.h"
#include "platform/NotShownUnit.h"
#include "platform/QtText.h"
#include "shell/AnimationUnit.h"
#include "shell/EventUnit.h"
#include "shell/TrayIcon.h"
#include "ui/MessageLog.h"
#include "ui/SubUnit.h"

namespace tw {

// The callbacks keep a plain pointer to this object and nothing here takes them back, so it has to
// be alive whenever the engine raises one of these events.
TMessageEvents::TMessageEvents(TTellwaterNetwork& engine, TTaskTray& tray, QObject* parent)
    : QObject(parent), engine_(engine), tray_(tray) {
    using namespace std::placeholders;
    engine.OnMessage = std::bind(&TMessageEvents::TWNMessage, this, _1, _2, _3, _4, _5, _6, _7);
    engine.OnMessageOpen = std::bind(&TMessageEvents::TWNMessageOpen, this, _1, _2, _3, _4, _5);
    engine.OnAbsenceMessage = std::bind(&TMessageEvents::TWNAbsenceMessage, this, _1, _2, _3, _4, _5, _6);
    engine.OnMenuNothing = std::bind(&TMessageEvents::TWNMenuNothing, this, _1, _2, _3, _4);
    engine.OnInputSelect = std::bind(&TMessageEvents::TWNInputSelect, this, _1, _2, _3, _4, _5, _6, _7, _8);
    engine.OnInputLine = std::bind(&TMessageEvents::TWNInputLine, this, _1, _2, _3, _4, _5, _6, _7);
    engine.OnInputText = std::bind(&TMessageEvents::TWNInputText, this, _1, _2, _3, _4, _5, _6);
    engine.OnInputMessage = std::bind(&TMessageEvents::TWNInputMessage, this, _1, _2, _3, _4, _5, _6);
}

void TMessageEvents::TWNMessage(TTellwaterNetwork*, const std::string& Message, const std::string& MessageID,
                                const std::string& HandleName, const std::string& MachineName,
                                const std::string& Discrimination, const std::string& RecvTime) {
    // Copied first: the overflow box runs a nested loop in which the engine reuses the
    // buffers these references point into.
    const TMessageRecvSub received{Message, MessageID, HandleName, MachineName, Discrimination, RecvTime};
    // The warning depends on both tests, the queueing on neither: with the box held back the
    // message is still appended below.
    if (RecvQueueFull(RecvMessages) && MayShowNetworkBox(NotShown::OverflowWarning)) {
        NetworkMessageBox(U("最大受信待機数をオーバーしました。\r"
                            "一番古い待機メッセージが消去され、新しく受信したメッセージが待機されます。\r\r"
                            "削除されたメッセージの内容を知りたい場合はログを参照してください。"),
                          BoxIcon::Warning);
    }
    // Looks for a free slot again: messages may have been shown or queued while the box was open.
    AppendRecvMessage(RecvMessages, received);

    // The rest is window work, done once the turn's datagrams are handled, so that the
    // confirmations of the messages behind this one in the socket do not wait for it.
    arrivals_.push_back(received);
    // The push comes before this test, so the first arrival finds the size 1 and posts the call,
    // and later ones join it: three messages before the call runs give sizes 1, 2 and 3 and a
    // single announcement round for all three.
    if (arrivals_.size() == 1)
        QMetaObject::invokeMethod(this, &TMessageEvents::AnnounceArrivals, Qt::QueuedConnection);
}

void TMessageEvents::AnnounceArrivals() {
    // Taken out first: a box shown from here runs a nested loop in which more may arrive.
    const std::vector<TMessageRecvSub> arrived = std::move(arrivals_);
    // TWNMessage posts again only when a push brings the size to exactly 1, so the vector has to
    // be empty from here on, whatever the move left in it.
    arrivals_.clear();
    for (const TMessageRecvSub& received : arrived) {
        // A message shown meanwhile may have emptied the queue and switched the indicators off.
        const bool waiting = !RecvQueueEmpty(RecvMessages);
        if (waiting) {
            emit MessageWaiting();
            RecvFormNextEnabler(true);
        }
        // The event line, log entry and sound report the arrival itself and so do not depend on
        // waiting; the indicators and the blinking do.
        if (Options.EventRecv) AddEventMessage(Sjis("【メッセージ受信】 ") + received.HandleName);
        if (Options.CustomizeLog)
            WriteLog(1, received.HandleName + "<" + received.MachineName + ">",
                     engine_.HandleName() + "<" + engine_.MachineName() + ">", received.Message);
        PlayEventSound(2);
        if (Options.AnimationMouse != 0) StartAnimation(Options.AnimationMouse);
        if (waiting) tray_.StartBlink();
        // The queue is asked again instead of using waiting, which was read before the steps
        // above. While RecvForm is set, no further window is opened from here.
        if (Options.CustomizeAutoRecv && !RecvForm && !RecvQueueEmpty(RecvMessages)) ShowRecvForm(TOpenedBy::Network);
    }
    // The turn's entries in one rewrite, started now rather than one more turn later.
    SubmitLog();
}

void TMessageEvents::TWNMessageOpen(TTellwaterNetwork*, const std::string&, const std::string& HandleName,
                                    const std::string&, const std::string&) {
    if (Options.EventMessageOpen) AddEventMessage(Sjis("【メッセージ開封】 ") + HandleName);
}

void TMessageEvents::TWNAbsenceMessage(TTellwaterNetwork*, const std::string& AbsenceMessage,
                                       const std::string& HandleName, const std::string& MachineName,
                                       const std::string& Discrimination, const std::string& RecvTime) {
    // The text "Nothing" marks a peer without an absence message and is compared exactly; any
    // other text, even an empty one, opens the absence window.
    if (AbsenceMessage == "Nothing") {
        const QString text = ToQString(HandleName) + U(" の不在メッセージはありません。");
        if (MayShowNetworkBox(NotShown::NoAbsenceMessage)) NetworkMessageBox(text, BoxIcon::Warning);
        return;
    }
    ShowAbsenceForm(HandleName, MachineName, Discrimination, AbsenceMessage, RecvTime);
}

void TMessageEvents::TWNMenuNothing(TTellwaterNetwork*, const std::string& HandleName, const std::string&,
                                    const std::string&) {
    // Built before the box opens, so that nothing is read from HandleName once the box's nested
    // loop lets the engine reuse its buffer.
    const QString text =
        ToQString(HandleName) + U(" へのメニューリクエストの受け付けが拒否されました。\r"
                                  "相手側がメニューをサポートしていないか、メニューの受付が停止されています。");
    if (MayShowNetworkBox(NotShown::MenuRefused)) NetworkMessageBox(text, BoxIcon::Warning);
}

void TMessageEvents::TWNInputSelect(TTellwaterNetwork* Sender, const std::string& Message,
                                    const std::string& SelectList, const std::string& SelectReturn,
                                    const std::string& SelectDiscrimination, const std::string& HandleName,
                                    const std::string& MachineName, const std::string& Discrimination) {
    // Sender must not be null, since it is passed on as a reference. The peer's three names go
    // first here, while the callback has them last.
    ShowInputSelectForm(*Sender, HandleName, MachineName, Discrimination, Message, SelectList, SelectReturn,
                        SelectDiscrimination);
}

void TMessageEvents::TWNInputLine(TTellwaterNetwork* Sender, const std::string& Message,
                                  const std::string& MessageLine, const std::string& LineDiscrimination,
                                  const std::string& HandleName, const std::string& MachineName,
                                  const std::string& Discrimination) {
    ShowInputLineForm(*Sender, HandleName, MachineName, Discrimination, Message, MessageLine, LineDiscrimination);
}

void TMessageEvents::TWNInputText(TTellwaterNetwork* Sender, const std::string& Message,
                                  const std::string& TextDiscrimination, const std::string& HandleName,
                                  const std::string& MachineName, const std::string& Discrimination) {
    ShowInputTextForm(*Sender, HandleName, MachineName, Discrimination, Message, TextDiscrimination);
}

void TMessageEvents::TWNInputMessage(TTellwaterNetwork*, const std::string& Message, const std::string& HandleName,
                                     const std::string& MachineName, const std::string& Discrimination,
                                     const std::string& RecvTime) {
    // The one input request whose window gets no engine. Its arguments start with machine name,
    // client kind and handle name, unlike those of the other input windows, and as all are strings
    // a swap would still compile.
    ShowInputMessageForm(MachineName, Discrimination, HandleName, Message, RecvTime);
}

}  // namespace tw

// The send window: recipients and paging, quoting, the remaining-bytes indicator, the
// refusals in their order, and sending to every recipient with the log.

#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <map>

#include "conversation/ConversationWidgets.h"
#include "conversation/SendUnit.h"
#include "core/IniFile.h"
#include "platform/AppEvents.h"
#include "tests/gui/ConversationFixture.h"
#include "ui/MessageLog.h"

namespace tw::test {
namespace {

// Opens real send windows on an engine named ME and checks what they show, which boxes they raise,
// what two peer engines receive and what the log holds. SetUp joins the three engines and has the
// peers collect their incoming messages; a test then opens a window through Open, fills the memo
// and clicks. A click alone does not finish the work: lan.DeliverAll carries messages across,
// EndTurn gets the log written, and sending the posted DeferredDelete events removes a closed
// window. Tests that need a result therefore run these steps, in that order, before looking.
class SendWindowTest : public ConversationTest {
protected:
    void SetUp() override {
        ConversationTest::SetUp();
        me = &AddEngine("ME", "10.0.0.1", Sjis("自分"));
        peerA = &AddEngine("PEERA", "10.0.0.2", Sjis("相手A"));
        peerB = &AddEngine("PEERB", "10.0.0.3", Sjis("相手B"));
        for (TTellwaterNetwork* peer : {peerA, peerB}) {
            // The peer pointer is captured by value, so each callback files messages under its own
            // engine and not under the one the loop ended on.
            peer->OnMessage = [this, peer](TTellwaterNetwork*, const std::string& message, const std::string&,
                                           const std::string&, const std::string&, const std::string&,
                                           const std::string&) { received[peer].push_back(message); };
        }
    }

    TSendForm* Open(const std::string& quote, const std::string& machines, const std::string& kinds) {
        return OpenSendForm(*me, lookup, quote, machines, kinds);
    }

    // A mouse click on a disabled button would be ignored silently; the assertion turns that into
    // a failure. It leaves only this helper, so the calling test still runs on.
    static void Click(QAbstractButton* b) {
        ASSERT_TRUE(b->isEnabled());
        QTest::mouseClick(b, Qt::LeftButton);
    }

    TTellwaterNetwork* me = nullptr;
    TTellwaterNetwork* peerA = nullptr;
    TTellwaterNetwork* peerB = nullptr;
    // Keyed by the receiving engine. Indexing a peer that got nothing creates an empty list, so
    // tests can ask for it without a lookup first.
    std::map<TTellwaterNetwork*, std::vector<std::string>> received;
    // The peer list as the window sees it: only PEERA is listed.
    THandleNameLookup lookup = [](const std::string& machine, const std::string& kind, std::string& handle) {
        // Both machine and kind must match. PEERB is refused although it is logged in, which gives
        // the tests a reachable recipient whose handle name is unknown.
        if (machine != "PEERA" || kind != "Tellwater2") return false;
        handle = Sjis("相手A");
        return true;
    };
};

// The mark goes at the start and after every CR LF, also after one that ends the text: "one\r\n"
// has one line break and so gets two marks, the second on an empty last line.
TEST_F(SendWindowTest, QuotingPutsMarkAtEveryCrLfLine) {
    struct Case {
        const char* text;
        const char* quoted;
    };
    const Case cases[] = {
        {"one", "> one"},
        {"one\r\ntwo", "> one\r\n> two"},
        {"one\r\n", "> one\r\n> "},
        {"a\r\n\r\nb\r\nc", "> a\r\n> \r\n> b\r\n> c"},
        {"lone\rcr\nlf", "> lone\rcr\nlf"},  // only CR LF breaks a line
    };
    for (const Case& c : cases) EXPECT_EQ(QuoteMessage(c.text), c.quoted) << c.text;
}

TEST_F(SendWindowTest, ReplyQuoteFillsMemoAndIndicatorCountsCp932Bytes) {
    TSendForm* form = Open(Sjis("表示\r\n"), "PEERA", "Tellwater2");
    // "> 表示" CR LF "> ": 2 + 4 + 2 + 2 bytes.
    EXPECT_EQ(form->mmSendMessage->toPlainText(), U8("> 表示\n> "));
    // 2048 less the 10 bytes counted above. The memo's single "\n" is charged as the two bytes of
    // CR LF.
    EXPECT_EQ(form->StatusBar->currentMessage(), U8("残り 2038Byte 送信可能"));
    // The caret stands behind the quote, so an answer is typed below it.
    EXPECT_EQ(form->mmSendMessage->textCursor().position(), form->mmSendMessage->toPlainText().size());

    TSendForm* empty = Open("", "PEERA", "Tellwater2");
    EXPECT_EQ(empty->mmSendMessage->toPlainText(), QString());
    EXPECT_EQ(empty->StatusBar->currentMessage(), U8("残り 2048Byte 送信可能"));

    // Text set by the program may pass the limit; the indicator then goes negative.
    TSendForm* longQuote = Open(std::string(2100, 'x'), "PEERA", "Tellwater2");
    // The quote mark counts too: 2 + 2100 = 2102 bytes, and 2048 - 2102 = -54.
    EXPECT_EQ(longQuote->StatusBar->currentMessage(), U8("残り -54Byte 送信可能"));
}

TEST_F(SendWindowTest, TypingStopsAtTheByteLimit) {
    TSendForm* form = Open("", "PEERA", "Tellwater2");
    // 2045 leaves 3 bytes: the first 表 takes 2, and the 1 left is too little for a second 表 or a
    // line break but enough for "b".
    form->mmSendMessage->setPlainText(QString(2045, QLatin1Char('a')));
    // setPlainText leaves the cursor at the start, so without this the typed text would land in
    // front of the filler.
    form->mmSendMessage->moveCursor(QTextCursor::End);
    TypeText(form->mmSendMessage, U8("表表"));  // 2 bytes each: only the first fits
    EXPECT_EQ(form->mmSendMessage->toPlainText(), QString(2045, QLatin1Char('a')) + U8("表"));
    QTest::keyClick(form->mmSendMessage, Qt::Key_Return);  // a line break takes 2
    TypeText(form->mmSendMessage, U8("b"));
    // The single byte was still free for "b", so the refused character and the refused Return cost
    // nothing: 2045 + 2 + 1 = 2048.
    EXPECT_EQ(form->StatusBar->currentMessage(), U8("残り 0Byte 送信可能"));
    EXPECT_EQ(form->mmSendMessage->toPlainText(), QString(2045, QLatin1Char('a')) + U8("表b"));
}

TEST_F(SendWindowTest, RecipientPagingAndHandleNames) {
    TSendForm* one = Open("", "PEERA", "Tellwater2");
    EXPECT_EQ(one->gbRecipient->title(), U8("送信先"));
    EXPECT_EQ(one->laHandle->text(), U8("相手A"));
    EXPECT_EQ(one->laMachine->text(), U8("（PEERA <Tellwater2>）"));
    EXPECT_FALSE(one->sbUpShow->isEnabled());
    EXPECT_FALSE(one->sbDownShow->isEnabled());

    // Three machines but two kinds, joined by "&|". The machine list decides the number of
    // recipients, and the third one gets an empty kind.
    TSendForm* three = Open("", "PEERA&|PEERB&|GONE", "Tellwater2&|Tellwater2");
    ASSERT_EQ(three->RecipientCount(), 3);
    EXPECT_EQ(three->gbRecipient->title(), U8("送信先（1/3）"));
    EXPECT_FALSE(three->sbUpShow->isEnabled());
    EXPECT_TRUE(three->sbDownShow->isEnabled());
    Click(three->sbDownShow);
    EXPECT_EQ(three->gbRecipient->title(), U8("送信先（2/3）"));
    EXPECT_EQ(three->laHandle->text(), U8("-ハンドル名 不明-"));  // not in the peer list
    EXPECT_TRUE(three->sbUpShow->isEnabled());
    Click(three->sbDownShow);
    EXPECT_EQ(three->gbRecipient->title(), U8("送信先（3/3）"));
    EXPECT_EQ(three->laMachine->text(), U8("（GONE <>）"));  // the kinds list was shorter
    EXPECT_FALSE(three->sbDownShow->isEnabled());
    Click(three->sbUpShow);
    EXPECT_EQ(three->gbRecipient->title(), U8("送信先（2/3）"));

    // A handle name is shown as the characters it is made of.
    THandleNameLookup markup = [](const std::string&, const std::string&, std::string& h) {
        h = "<b>x</b>";
        return true;
    };
    TSendForm* plain = OpenSendForm(*me, markup, "", "PEERA", "Tellwater2");
    // QLabel's default format detects markup by itself and would show this name as a bold x, so
    // the plain format is checked as well as the text.
    EXPECT_EQ(plain->laHandle->textFormat(), Qt::PlainText);
    EXPECT_EQ(plain->laHandle->text(), U8("<b>x</b>"));
}

// An empty machine list gives zero recipients, not one with an empty name.
TEST_F(SendWindowTest, NoRecipientLeavesNothingToSend) {
    TSendForm* form = Open("", "", "");
    EXPECT_EQ(form->RecipientCount(), 0);
    EXPECT_FALSE(form->btSend->isEnabled());
    EXPECT_EQ(form->laHandle->text(), U8("-ハンドル名 不明-"));
    EXPECT_FALSE(form->sbUpShow->isEnabled());
    EXPECT_FALSE(form->sbDownShow->isEnabled());
}

TEST_F(SendWindowTest, RefusalsInTheirOrderKeepTheWindowAndSendNothing) {
    struct Case {
        const char* name;
        std::string text;  // CP932
        bool offline;
        // Null stands for the offline text, which comes from OfflineText() and not from a literal
        // here.
        const char* box;
        bool memoFocus;
    };
    const std::string offline = FromQString(OfflineText());
    // The refusals follow the order of the checks, not the position in the text: "a&:b&|c" holds
    // "&:" first, yet "&|" is the one named. Being offline comes before any look at the text, so
    // even an empty memo gives the offline box.
    const Case cases[] = {
        {"offline first", "text", true, nullptr, false},
        {"offline before empty", "", true, nullptr, false},
        {"empty", "", false, "メッセージを入力してください。", true},
        {"field separator", "a&|b", false, "メッセージ内に「&|」を含めることはできません。", true},
        {"list separator", "a&:b", false, "メッセージ内に「&:」を含めることはできません。", true},
        {"both separators: &| first", "a&:b&|c", false, "メッセージ内に「&|」を含めることはできません。", true},
        {"escaped line break", "a\\|b", false, "メッセージ内に「\\|」を含めることはできません。", true},
        // 表 is 0x95 0x5C in CP932: with "|" after it the bytes hold "\|", which the
        // receiver would turn into a line break.
        {"trail byte 0x5C then |", Sjis("表|"), false, "メッセージ内に「\\|」を含めることはできません。", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Boxes and sent packets are emptied for each case, because the checks below expect
        // exactly one box and no message from this case alone.
        boxes.boxes.clear();
        lan.ClearSent();
        if (c.offline) {
            me->Logout();
            lan.DeliverAll();
        }
        QPointer<TSendForm> form = Open("", "PEERA", "Tellwater2");
        SetMemoText(form->mmSendMessage, c.text);
        // The focus is moved off the memo first, so finding it there afterwards shows that the
        // refusal put it there.
        form->btCancel->setFocus();
        Click(form->btSend);
        // A closed window is deleted later, not at once. Running the pending deletes makes the
        // null check below able to notice a window that was closed by mistake.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(form.isNull());
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(MemoText(form->mmSendMessage), c.text);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, c.box ? U8(c.box) : OfflineText());
        EXPECT_EQ(boxes.boxes[0].icon, BoxIcon::Warning);
        EXPECT_EQ(boxes.boxes[0].buttons, BoxButtons::Ok);
        EXPECT_EQ(form->focusWidget() == form->mmSendMessage, c.memoFocus);
        // This looks at what left the engines, so it needs no delivery first.
        EXPECT_TRUE(lan.SentContaining("TWMESSAGE:MESSAGE&|").empty());
        form->close();
        if (c.offline) {
            // The engine is shared by all cases, so it must be online again before the next one.
            me->Login();
            lan.DeliverAll();
        }
    }
    EXPECT_TRUE(received[peerA].empty());
}

TEST_F(SendWindowTest, DoubleByteCharactersWithoutReservedBytesAreSent) {
    Options.CustomizeLog = true;
    QPointer<TSendForm> form = Open("", "PEERA", "Tellwater2");
    // Several lead and trail pairs here end in 0x5C (表, 能, ソ), but none is followed by "|": the
    // "|" comes after 力, whose trail byte is 0xCD. The lone "|" and the lone "&" are allowed as
    // well.
    const std::string text = Sjis("表示\r\n能力|ソ&");
    SetMemoText(form->mmSendMessage, text);
    Click(form->btSend);
    lan.DeliverAll();
    EndTurn();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(form.isNull());
    ASSERT_EQ(received[peerA].size(), 1u);
    // The CR LF and every CP932 byte arrive unchanged.
    EXPECT_EQ(received[peerA][0], text);
    const std::string log = LogFileBytes();
    EXPECT_EQ(Count(log, Sjis("【メッセージ送信】")), 1u);
    EXPECT_NE(log.find(Sjis("≪送信者≫ 自分<ME>\r\n")), std::string::npos);
    EXPECT_NE(log.find(Sjis("≪受信者≫ 相手A<PEERA>\r\n")), std::string::npos);
    EXPECT_NE(log.find(text + "\r\n"), std::string::npos);
}

TEST_F(SendWindowTest, OneOfTwoRecipientsGoneGivesOneFailureAndOneLogEntry) {
    Options.CustomizeLog = true;
    QPointer<TSendForm> form = Open("", "PEERA&|PEERB", "Tellwater2&|Tellwater2");
    // PEERB leaves after the window has opened, so it is still on the recipient list when Send is
    // clicked.
    peerB->Logout();
    lan.DeliverAll();
    SetMemoText(form->mmSendMessage, "hello");
    Click(form->btSend);
    lan.DeliverAll();
    EndTurn();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text,
              U8("マシン名「PEERB」、識別情報「Tellwater2」に対してのメッセージ送信に失敗しました。\r"
                 "既に相手先がオフラインになってしまっている可能性があります。\r\r"
                 "このメッセージが毎回表示されるようでしたらTCP/IPサービスが正常に開始されているかを確認してく"
                 "ださい。"));
    EXPECT_EQ(boxes.boxes[0].icon, BoxIcon::Warning);
    // A failure for one recipient does not keep the window open, unlike the refusals made before
    // sending.
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(received[peerA], std::vector<std::string>{"hello"});
    EXPECT_TRUE(received[peerB].empty());
    const std::string log = LogFileBytes();
    // Only the delivery that worked is logged. Its receiver still reads as several users, since
    // the label follows the window's recipient list and not the number reached.
    EXPECT_EQ(Count(log, Sjis("【メッセージ送信】")), 1u);
    EXPECT_EQ(Count(log, Sjis("≪受信者≫ <複数ユーザ>\r\n")), 1u);
}

TEST_F(SendWindowTest, SeveralRecipientsLogOnceEachAndNothingWithoutLogging) {
    Options.CustomizeLog = true;
    TSendForm* form = Open("", "PEERA&|PEERB", "Tellwater2&|Tellwater2");
    SetMemoText(form->mmSendMessage, "hi");
    Click(form->btSend);
    lan.DeliverAll();
    EndTurn();
    // One entry for each recipient, both with the same collective label in place of a name.
    EXPECT_EQ(Count(LogFileBytes(), Sjis("≪受信者≫ <複数ユーザ>\r\n")), 2u);
    EXPECT_EQ(received[peerA].size(), 1u);
    EXPECT_EQ(received[peerB].size(), 1u);

    Options.CustomizeLog = false;
    const std::string before = LogFileBytes();
    TSendForm* again = Open("", "PEERA", "Tellwater2");
    SetMemoText(again->mmSendMessage, "quiet");
    Click(again->btSend);
    lan.DeliverAll();
    EndTurn();
    // The second message did arrive, so the unchanged log below comes from the option and not from
    // a send that failed.
    EXPECT_EQ(received[peerA].size(), 2u);
    EXPECT_EQ(LogFileBytes(), before);
}

TEST_F(SendWindowTest, LogEntriesReachAnOpenViewerAndAFailedSaveIsToldPerEntry) {
    struct Entry {
        uint8_t kind;
        std::string sender, receiver, date, message;
    };
    std::vector<Entry> viewer;
    // The connection is kept because the lambda has no receiver object whose end would break the
    // link.
    const QMetaObject::Connection viewerLink =
        QObject::connect(&AppEvents(), &TAppEvents::LogEntryWritten,
                         [&](uint8_t kind, const std::string& sender, const std::string& receiver,
                             const std::string& date, const std::string& message) {
                             viewer.push_back({kind, sender, receiver, date, message});
                         });
    Options.CustomizeLog = true;

    TSendForm* form = Open("", "PEERA", "Tellwater2");
    SetMemoText(form->mmSendMessage, "noted");
    Click(form->btSend);
    EXPECT_TRUE(viewer.empty());  // written when the turn ends
    EndTurn();
    ASSERT_EQ(viewer.size(), 1u);
    EXPECT_EQ(viewer[0].kind, 0);
    EXPECT_EQ(viewer[0].sender, Sjis("自分<ME>"));
    EXPECT_EQ(viewer[0].receiver, Sjis("相手A<PEERA>"));
    EXPECT_EQ(viewer[0].message, "noted");
    // The date is taken from the signal, so the file can be compared without knowing the time of
    // the run.
    EXPECT_NE(LogFileBytes().find(Sjis("≪日時≫ ") + viewer[0].date + "\r\n"), std::string::npos);

    // A log that cannot be rewritten: every entry tells so, and the sending goes on.
    const std::string logPath = ProgramPath + "Tellwater2.LOG";
    ASSERT_TRUE(QFile::remove(QString::fromStdString(logPath)));
    // A folder under the log's name makes saving fail even for root, whom write permissions would
    // not stop.
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(logPath)));
    QPointer<TSendForm> both = Open("", "PEERA&|PEERB", "Tellwater2&|Tellwater2");
    SetMemoText(both->mmSendMessage, "lost");
    Click(both->btSend);
    lan.DeliverAll();
    EndTurn();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QString saveError = U8(
        "ログを保存中にエラーが発生しました。ログファイルがロックされているか、書き込み禁止になっている可能性があり"
        "ます。\rログを保存することが出来ませんでした。");
    // Two recipients mean two entries, and each lost entry raises its own box.
    EXPECT_EQ(boxes.Texts(), QStringList({saveError, saveError}));
    EXPECT_EQ(boxes.boxes[0].icon, BoxIcon::Warning);
    // PEERA also has "noted" from the first half, so only its last message is compared; PEERB was
    // sent nothing else.
    EXPECT_EQ(received[peerA].back(), "lost");
    EXPECT_EQ(received[peerB], std::vector<std::string>{"lost"});
    EXPECT_TRUE(both.isNull());
    EXPECT_EQ(viewer.size(), 1u);  // the viewer hears nothing of a lost entry
    // The lambda refers to the local viewer list, so the link is cut before that list goes out of
    // scope.
    QObject::disconnect(viewerLink);
}

TEST_F(SendWindowTest, GeometryIsWrittenOnCloseAndReadOnOpen) {
    TSendForm* form = Open("", "PEERA", "Tellwater2");
    form->setGeometry(40, 50, 400, 300);
    Click(form->btCancel);
    // The cancelled window is fully deleted before the file is read, so whatever it writes on its
    // way out is there.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const IniFile ini(IniPath());
    // The default of -1 matches none of the expected values, so a missing key fails the check.
    EXPECT_EQ(ini.ReadInteger("SendWindow", "Left", -1), 40);
    EXPECT_EQ(ini.ReadInteger("SendWindow", "Top", -1), 50);
    EXPECT_EQ(ini.ReadInteger("SendWindow", "Width", -1), 400);
    EXPECT_EQ(ini.ReadInteger("SendWindow", "Height", -1), 300);

    TSendForm* reopened = Open("", "PEERA", "Tellwater2");
    EXPECT_EQ(reopened->geometry(), QRect(40, 50, 400, 300));
    // Cancelling saves the place but sends nothing.
    EXPECT_TRUE(lan.SentContaining("TWMESSAGE:MESSAGE&|").empty());
}

}  // namespace
}  // namespace tw::test

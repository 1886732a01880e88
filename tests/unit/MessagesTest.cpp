// Messages, confirmations, absence and menu requests and remote input requests
// between engines on the fake segment.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "tests/unit/EngineSegment.h"

namespace tw::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

using Messages = EngineSegment;

// A message to the own machine takes the same way as any other: it goes out, comes back in, is
// confirmed and frees its entry. Entries in the send history are numbered from 1, and entry n is
// watched by the timer kSendTimerBase + n for 30000 ms. An empty MachineName marks a free entry.
TEST_F(Messages, AMessageToTheOwnMachineIsSentConfirmedAndRaised) {
    Start(1);
    Copy& c = (*this)[0];
    const std::string id = c.twn->SendMessage("hello", "PC01", "Tellwater2");
    ASSERT_EQ(id.size(), 12u);
    EXPECT_EQ(c.twn->SendHistory(1).MessageID, id);
    EXPECT_EQ(c.twn->SendHistory(1).MachineName, "PC01");
    EXPECT_EQ(c.host->TimerInterval(TTellwaterNetwork::kSendTimerBase + 1), 30000u);
    lan.DeliverAll();

    // The receiver's address and kind come first, so that a machine can tell whether the message
    // is meant for it. Then follow the sender's user, machine, address and kind, the ID and the
    // text.
    EXPECT_THAT(
        Broadcasts(c, "TWMESSAGE:MESSAGE"),
        ElementsAre("TWMESSAGE:MESSAGE&|10.0.0.1&|Tellwater2&|User1&|PC01&|10.0.0.1&|Tellwater2&|" + id + "&|hello"));
    // The prefix has no colon here, so it selects both Message and MessageOk and shows their
    // order.
    EXPECT_THAT(c.EventsOf("Message"), ElementsAre("Message:hello|" + id + "|User1|PC01|Tellwater2|T",
                                                   "MessageOk:" + id + "|User1|PC01|Tellwater2"));
    EXPECT_TRUE(c.twn->SendHistory(1).MachineName.empty());
    EXPECT_FALSE(c.host->TimerRunning(TTellwaterNetwork::kSendTimerBase + 1));
    // Twice the timeout passes, so a timer still running for the confirmed message would show up
    // as ErrorSend.
    lan.Advance(60000);
    EXPECT_THAT(c.EventsOf("ErrorSend:"), IsEmpty());
}

// The receiver gets two copies with the same ID and has to raise and confirm the message once.
TEST_F(Messages, ABroadcastAndADirectCopyAreConfirmedAndRaisedOnce) {
    Start(2);
    Copy& sender = (*this)[0];
    Copy& receiver = (*this)[1];
    // The broadcast address is set to PC02's own, so the broadcast copy reaches the same machine
    // as the direct one.
    sender.twn->SetBroadcastIP("10.0.0.2");
    const std::string id = sender.twn->SendMessage("once", "PC02", "Tellwater2");
    ASSERT_FALSE(id.empty());
    lan.DeliverAll();

    EXPECT_THAT(lan.SentContaining("&|once"), SizeIs(2));
    EXPECT_THAT(receiver.EventsOf("Message:"), ElementsAre("Message:once|" + id + "|User1|PC01|Tellwater2|T"));
    EXPECT_THAT(Broadcasts(receiver, "TWMESSAGE:MESSAGE_OK"), SizeIs(1));
    EXPECT_THAT(sender.EventsOf("MessageOk:"), SizeIs(1));

    // The same text sent again is a new message.
    const std::string again = sender.twn->SendMessage("once", "PC02", "Tellwater2");
    lan.DeliverAll();
    // A fresh ID is what sets a message sent again apart from a second copy of the first, even
    // when the text is the same.
    EXPECT_NE(again, id);
    EXPECT_THAT(receiver.EventsOf("Message:"), SizeIs(2));
}

// A confirmation has to free the entry with its ID and no other, even when it belongs to the later
// message.
TEST_F(Messages, OnlyTheUnconfirmedOfTwoMessagesTimesOutAndOnlyOnce) {
    Start(3);
    Copy& c = (*this)[0];
    // Only PC02's confirmations are held back. The message itself still reaches PC02, so the
    // sender times out although its text arrived.
    lan.fault = [](const FakeLan::Sent& s) {
        return s.from == "PC02" && MessageOf(s.bytes).rfind("TWMESSAGE:MESSAGE_OK", 0) == 0 ? Fault::Hold
                                                                                            : Fault::Deliver;
    };
    const std::string first = c.twn->SendMessage("to two", "PC02", "Tellwater2");
    const std::string second = c.twn->SendMessage("to three", "PC03", "Tellwater2");
    EXPECT_EQ(c.twn->SendHistory(1).MessageID, first);
    EXPECT_EQ(c.twn->SendHistory(2).MessageID, second);
    lan.DeliverAll();

    EXPECT_EQ(c.twn->SendHistory(1).MessageID, first);
    // PC03 confirmed the second message, so entry 2 is free while entry 1 keeps waiting.
    EXPECT_TRUE(c.twn->SendHistory(2).MachineName.empty());
    EXPECT_TRUE(c.host->TimerRunning(TTellwaterNetwork::kSendTimerBase + 1));
    EXPECT_FALSE(c.host->TimerRunning(TTellwaterNetwork::kSendTimerBase + 2));

    // One millisecond short of 30000 nothing may be reported; the single step after it completes
    // the time.
    lan.Advance(29999);
    EXPECT_THAT(c.EventsOf("ErrorSend:"), IsEmpty());
    lan.Advance(1);
    EXPECT_THAT(c.EventsOf("ErrorSend:"), ElementsAre("ErrorSend:to two|" + first + "|PC02|Tellwater2"));
    EXPECT_TRUE(c.twn->SendHistory(1).MachineName.empty());
    EXPECT_FALSE(c.host->TimerRunning(TTellwaterNetwork::kSendTimerBase + 1));
    // Four more timeout periods go by to show that the entry's timer has stopped and does not
    // repeat.
    lan.Advance(120000);
    EXPECT_THAT(c.EventsOf("ErrorSend:"), SizeIs(1));

    // The late confirmation frees nothing but is still raised.
    c.events.clear();
    lan.fault = nullptr;
    lan.ReleaseAll();
    lan.DeliverAll();
    EXPECT_THAT(c.events, ElementsAre("MessageOk:" + first + "|User2|PC02|Tellwater2"));
}

// Logging out must neither clear the waiting entries nor stop their timers, or the user would not
// learn that a message was lost.
TEST_F(Messages, SendsPendingAtLogoutAreStillReported) {
    Start(2);
    Copy& c = (*this)[0];
    (*this)[1].twn->Close();
    const std::string id = c.twn->SendMessage("gone", "PC02", "Tellwater2");
    // PC02 has closed already, but the sender still knows its address; a machine it does not know
    // would give an empty ID.
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(c.twn->Logout());
    lan.Advance(30000);
    EXPECT_THAT(c.EventsOf("ErrorSend:"), ElementsAre("ErrorSend:gone|" + id + "|PC02|Tellwater2"));
}

TEST_F(Messages, WithEveryEntryWaitingAMessageStillGoesOutUnwatched) {
    Start(2);
    Copy& c = (*this)[0];
    // Nothing from PC02 gets through, so no confirmation can free an entry while the history fills
    // up.
    lan.fault = [](const FakeLan::Sent& s) { return s.from == "PC02" ? Fault::Drop : Fault::Deliver; };
    std::vector<std::string> ids;
    // The history has 255 entries, and this loop takes each of them.
    for (int i = 1; i <= 255; ++i) {
        ids.push_back(c.twn->SendMessage("m" + std::to_string(i), "PC02", "Tellwater2"));
        ASSERT_EQ(ids.back().size(), 12u);
    }
    EXPECT_EQ(c.twn->SendHistory(255).Message, "m255");
    // The 256th message finds no free entry. It gets an ID and is delivered like the others, but
    // no timer watches it, so its missing confirmation is not reported.
    const std::string extra = c.twn->SendMessage("extra", "PC02", "Tellwater2");
    EXPECT_FALSE(extra.empty());
    lan.DeliverAll();
    EXPECT_THAT((*this)[1].EventsOf("Message:"), SizeIs(256));

    lan.Advance(30000);
    const auto errors = c.EventsOf("ErrorSend:");
    ASSERT_THAT(errors, SizeIs(255));
    // The timers run out in the order of the entries, so the errors come in the order of sending.
    EXPECT_EQ(errors.front(), "ErrorSend:m1|" + ids.front() + "|PC02|Tellwater2");
    EXPECT_EQ(errors.back(), "ErrorSend:m255|" + ids.back() + "|PC02|Tellwater2");
    for (const auto& e : errors) EXPECT_EQ(e.find("extra"), std::string::npos);
}

// The texts are compared whole, since the receiving side reads the fields by position. The kind is
// passed on as given: KindZ is not the kind PC02 was started with, and the request goes out all
// the same.
TEST_F(Messages, RequestsCarryTheirFieldsInOrder) {
    Start(2);
    Copy& c = (*this)[0];
    lan.ClearSent();
    // The expected text of the message holds <id> because the real ID is not known until the
    // message is sent. It is filled in from the send history before comparing.
    struct Request {
        std::function<bool()> send;
        std::string keyword;
        std::string expected;
    };
    const std::vector<Request> requests = {
        {[&] { return !c.twn->SendMessage("text", "PC02", "KindZ").empty(); }, "TWMESSAGE:MESSAGE",
         "TWMESSAGE:MESSAGE&|10.0.0.2&|KindZ&|User1&|PC01&|10.0.0.1&|Tellwater2&|<id>&|text"},
        {[&] { return c.twn->OpenCheck("ID12", "PC02", "KindZ"); }, "TWMESSAGE:OPEN_CHECK",
         "TWMESSAGE:OPEN_CHECK&|10.0.0.2&|KindZ&|User1&|PC01&|Tellwater2&|ID12"},
        {[&] { return c.twn->AbsenceCheck("PC02", "KindZ"); }, "TWMESSAGE:HUZAI_CHECK",
         "TWMESSAGE:HUZAI_CHECK&|10.0.0.2&|KindZ&|10.0.0.1&|Tellwater2"},
        {[&] { return c.twn->MenuCheck("PC02", "KindZ"); }, "TWMESSAGE:MENU_CHECK",
         "TWMESSAGE:MENU_CHECK&|10.0.0.2&|KindZ&|User1&|PC01&|10.0.0.1&|Tellwater2"},
        {[&] { return c.twn->InputReturn("Tag", "Answer", "PC02", "KindZ"); }, "TWMESSAGE:INPUT_RETURN",
         "TWMESSAGE:INPUT_RETURN&|10.0.0.2&|KindZ&|User1&|PC01&|Tellwater2&|Tag&|Answer"},
    };
    for (const auto& r : requests) {
        SCOPED_TRACE(r.keyword);
        ASSERT_TRUE(r.send());
        // Nothing is delivered within the loop, so no answers from PC02 mix with what was sent.
        auto sent = Broadcasts(c, r.keyword);
        ASSERT_THAT(sent, SizeIs(1));
        std::string expected = r.expected;
        if (r.keyword == "TWMESSAGE:MESSAGE")
            expected.replace(expected.find("<id>"), 4, c.twn->SendHistory(1).MessageID);
        EXPECT_EQ(sent[0], expected);
    }
}

TEST_F(Messages, RequestsToAnUnknownMachineOrWhileLoggedOutSendNothing) {
    Start(2);
    Copy& c = (*this)[0];
    // Each request is reduced to a function of the machine name that tells whether it was sent;
    // for a message that means a non-empty ID.
    const std::vector<std::function<bool(const std::string&)>> requests = {
        [&](const std::string& m) { return !c.twn->SendMessage("text", m, "Tellwater2").empty(); },
        [&](const std::string& m) { return c.twn->OpenCheck("ID", m, "Tellwater2"); },
        [&](const std::string& m) { return c.twn->AbsenceCheck(m, "Tellwater2"); },
        [&](const std::string& m) { return c.twn->MenuCheck(m, "Tellwater2"); },
        [&](const std::string& m) { return c.twn->InputReturn("Tag", "Answer", m, "Tellwater2"); },
    };
    lan.ClearSent();
    // PC09 is in no peer table, so there is no address to write into the request and nothing may
    // leave.
    for (size_t i = 0; i < requests.size(); ++i) EXPECT_FALSE(requests[i]("PC09")) << i;
    EXPECT_THAT(lan.sent, IsEmpty());

    // The broadcast copy fails: nothing is reported as sent, no entry waits.
    c.host->sendFails = true;
    for (size_t i = 0; i < requests.size(); ++i) EXPECT_FALSE(requests[i]("PC02")) << i;
    // An entry left behind by the failed send would raise ErrorSend later for a message the caller
    // already knows was not sent.
    EXPECT_TRUE(c.twn->SendHistory(1).MachineName.empty());
    c.host->sendFails = false;

    ASSERT_TRUE(c.twn->Logout());
    // Logging out sends messages of its own, which must not count as sent requests.
    lan.ClearSent();
    for (size_t i = 0; i < requests.size(); ++i) EXPECT_FALSE(requests[i]("PC02")) << i;
    EXPECT_THAT(lan.sent, IsEmpty());
}

// One kind of incoming message: its fields, the events it has to raise, and the one answer it
// causes, if any. No events and no reply means the message is ignored.
struct ReceiptCase {
    const char* name;
    std::string type;
    std::string fields;  // after the receiver's address and kind
    std::vector<std::string> events;
    std::string reply;  // the automatic answer, or empty
};

class Receipt : public EngineSegment, public ::testing::WithParamInterface<ReceiptCase> {};

// PC01 at 10.0.0.1 of kind Tellwater2 receives from Bob on PCX at 10.0.0.9, kind Kind9.
TEST_P(Receipt, RaisesItsEventAndAnswersOnlyWhenAddressedExactly) {
    // Only one engine runs, so Bob's machine is unknown to it. Receipt and answer must work from
    // the fields of the message alone.
    Start(1);
    Copy& c = (*this)[0];
    const ReceiptCase& p = GetParam();
    // The comparison is exact. The four cases are another address, the kind in other letter case,
    // a trailing space in the address, and both fields empty.
    const std::vector<std::string> wrongAddressing = {"10.0.0.99&|Tellwater2", "10.0.0.1&|tellwater2",
                                                      "10.0.0.1 &|Tellwater2", "&|"};
    for (const auto& addressing : wrongAddressing) {
        c.events.clear();
        lan.ClearSent();
        // The same fields follow as in the good message below, so the addressing alone accounts
        // for the silence.
        Inject(c, "TWMESSAGE:" + p.type + "&|" + addressing + "&|" + p.fields);
        EXPECT_THAT(c.events, IsEmpty()) << addressing;
        EXPECT_THAT(lan.sent, IsEmpty()) << addressing;
    }

    c.events.clear();
    lan.ClearSent();
    Inject(c, "TWMESSAGE:" + p.type + "&|10.0.0.1&|Tellwater2&|" + p.fields);
    EXPECT_EQ(c.events, p.events);
    if (p.reply.empty()) {
        EXPECT_THAT(lan.sent, IsEmpty());
    } else {
        EXPECT_THAT(Broadcasts(c), ElementsAre(p.reply));
    }
    // Short or unlisted messages are passed over quietly and not reported as errors to the host.
    EXPECT_THAT(c.host->errors, IsEmpty());
}

// Fields are parted by &| and the items within a field by &: so the three choices of InputSelect
// stay together in one field. Fields missing at the end read as empty: OPEN_CHECK with only Bob
// still raises its event, with empty ID, machine and kind. Keywords are matched with regard to
// case, so message is not MESSAGE.
INSTANTIATE_TEST_SUITE_P(
    Types, Receipt,
    ::testing::Values(
        ReceiptCase{"Message",
                    "MESSAGE",
                    "Bob&|PCX&|10.0.0.9&|Kind9&|MSGID&|Hi there",
                    {"Message:Hi there|MSGID|Bob|PCX|Kind9|T"},
                    "TWMESSAGE:MESSAGE_OK&|10.0.0.9&|Kind9&|User1&|PC01&|Tellwater2&|MSGID"},
        // No address to confirm to: raised, not answered.
        ReceiptCase{"MessageWithoutSenderAddress",
                    "MESSAGE",
                    "Bob&|PCX&|&|Kind9&|MSGID&|Hi there",
                    {"Message:Hi there|MSGID|Bob|PCX|Kind9|T"},
                    ""},
        ReceiptCase{"MessageOk", "MESSAGE_OK", "Bob&|PCX&|Kind9&|MSGID", {"MessageOk:MSGID|Bob|PCX|Kind9"}, ""},
        ReceiptCase{"OpenCheck", "OPEN_CHECK", "Bob&|PCX&|Kind9&|MSGID", {"MessageOpen:MSGID|Bob|PCX|Kind9"}, ""},
        ReceiptCase{"HuzaiCheck",
                    "HUZAI_CHECK",
                    "10.0.0.9&|Kind9",
                    {},
                    "TWMESSAGE:HUZAI_MESSAGE&|10.0.0.9&|Kind9&|User1&|PC01&|Tellwater2&|Nothing"},
        ReceiptCase{"HuzaiMessage",
                    "HUZAI_MESSAGE",
                    "Bob&|PCX&|Kind9&|Out for lunch",
                    {"Absence:Out for lunch|Bob|PCX|Kind9|T"},
                    ""},
        // Menu is off here, so the bound handler is not asked.
        ReceiptCase{"MenuCheck",
                    "MENU_CHECK",
                    "Bob&|PCX&|10.0.0.9&|Kind9",
                    {},
                    "TWMESSAGE:MENU_NOTHING&|10.0.0.9&|Kind9&|User1&|PC01&|Tellwater2"},
        ReceiptCase{"MenuNothing", "MENU_NOTHING", "Bob&|PCX&|Kind9", {"MenuNothing:Bob|PCX|Kind9"}, ""},
        ReceiptCase{"InputSelect",
                    "INPUT_SELECT",
                    "Bob&|PCX&|Kind9&|SelTag&|Pick one&|Red&:Green&:Blue&|r&:g&:b",
                    {"InputSelect:Pick one|Red&:Green&:Blue|r&:g&:b|SelTag|Bob|PCX|Kind9"},
                    ""},
        ReceiptCase{"InputLine",
                    "INPUT_LINE",
                    "Bob&|PCX&|Kind9&|LineTag&|Your name?&|Name:",
                    {"InputLine:Your name?|Name:|LineTag|Bob|PCX|Kind9"},
                    ""},
        ReceiptCase{"InputText",
                    "INPUT_TEXT",
                    "Bob&|PCX&|Kind9&|TextTag&|Describe it",
                    {"InputText:Describe it|TextTag|Bob|PCX|Kind9"},
                    ""},
        ReceiptCase{"InputReturn",
                    "INPUT_RETURN",
                    "Bob&|PCX&|Kind9&|RetTag&|42",
                    {"InputReturn:RetTag|42|Bob|PCX|Kind9"},
                    ""},
        ReceiptCase{"InputMessage",
                    "INPUT_MESSAGE",
                    "Bob&|PCX&|Kind9&|Server restarts",
                    {"InputMessage:Server restarts|Bob|PCX|Kind9|T"},
                    ""},
        ReceiptCase{"LowerCaseKeyword", "message", "Bob&|PCX&|10.0.0.9&|Kind9&|MSGID&|Hi", {}, ""},
        ReceiptCase{"UnlistedKeyword", "PING", "Bob&|PCX&|10.0.0.9&|Kind9", {}, ""},
        ReceiptCase{"MissingFieldsReadEmpty", "OPEN_CHECK", "Bob", {"MessageOpen:|Bob||"}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The confirmation says that a message arrived, not that a user saw it, so it must not depend on
// the handler.
TEST_F(Messages, AMessageIsConfirmedEvenWithoutAHandlerAndBeforeTheHandlerRuns) {
    Start(2);
    Copy& sender = (*this)[0];
    Copy& receiver = (*this)[1];
    // With no handler bound the receiver has to skip the call and still confirm.
    receiver.twn->OnMessage = nullptr;
    const std::string id = sender.twn->SendMessage("unheard", "PC02", "Tellwater2");
    lan.DeliverAll();
    EXPECT_THAT(sender.EventsOf("MessageOk:"), ElementsAre("MessageOk:" + id + "|User2|PC02|Tellwater2"));

    // A handler that answers at once: the confirmation is already on its way.
    receiver.twn->OnMessage = [](TTellwaterNetwork* self, S, S, S, S machine, S kind, S) {
        self->SendMessage("reply", machine, kind);
    };
    // The confirmation of the first message would otherwise be counted with the answers to the
    // second.
    lan.ClearSent();
    sender.twn->SendMessage("ping", "PC02", "Tellwater2");
    lan.DeliverAll();
    std::vector<std::string> fromReceiver;
    // Each text is cut at its first field separator, which leaves the keyword. IDs differ between
    // messages and do not matter for the order.
    for (const auto& m : Broadcasts(receiver)) fromReceiver.push_back(m.substr(0, m.find("&|")));
    EXPECT_THAT(fromReceiver, ElementsAre("TWMESSAGE:MESSAGE_OK", "TWMESSAGE:MESSAGE"));
    EXPECT_THAT(sender.EventsOf("Message:"), SizeIs(1));
}

// The state of the machine that is asked and the text its answer has to carry.
struct AbsenceCase {
    const char* name;
    bool absent;
    std::string text;
    std::string answer;
};

class AbsenceAnswer : public EngineSegment, public ::testing::WithParamInterface<AbsenceCase> {};

TEST_P(AbsenceAnswer, GivesTheTextOnlyWhenAbsentWithOne) {
    Start(2);
    Copy& asker = (*this)[0];
    Copy& peer = (*this)[1];
    // Text and absence are set separately, so a text may be kept while the user is present and
    // must then not be given out.
    peer.twn->SetAbsence(GetParam().absent);
    peer.twn->SetAbsenceMessage(GetParam().text);
    ASSERT_TRUE(asker.twn->AbsenceCheck("PC02", "Tellwater2"));
    lan.DeliverAll();
    EXPECT_THAT(asker.EventsOf("Absence:"), ElementsAre("Absence:" + GetParam().answer + "|User2|PC02|Tellwater2|T"));
}

// Being present and being absent without a text both give Nothing, so the asker cannot tell the
// two apart.
INSTANTIATE_TEST_SUITE_P(Cases, AbsenceAnswer,
                         ::testing::Values(AbsenceCase{"AbsentWithText", true, "Back at 3", "Back at 3"},
                                           AbsenceCase{"AbsentWithoutText", true, "", "Nothing"},
                                           AbsenceCase{"PresentWithText", false, "Back at 3", "Nothing"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct MenuCase {
    const char* name;
    bool menu;
    bool handler;
    bool asked;  // else MENU_NOTHING comes back
};

class MenuAnswer : public EngineSegment, public ::testing::WithParamInterface<MenuCase> {};

// The asker gets exactly one outcome: either the other side's handler is asked, or MENU_NOTHING
// comes back.
TEST_P(MenuAnswer, AsksTheHandlerOnlyWhenMenuIsOnAndOneIsBound) {
    Start(2);
    Copy& asker = (*this)[0];
    Copy& peer = (*this)[1];
    peer.twn->SetMenu(GetParam().menu);
    // The engines start with handlers that record events, so the case without a handler has to
    // take this one away again.
    if (!GetParam().handler) peer.twn->OnMenuRequest = nullptr;
    ASSERT_TRUE(asker.twn->MenuCheck("PC02", "Tellwater2"));
    lan.DeliverAll();
    if (GetParam().asked) {
        EXPECT_THAT(peer.EventsOf("MenuRequest:"), ElementsAre("MenuRequest:User1|PC01|Tellwater2"));
        EXPECT_THAT(asker.EventsOf("MenuNothing:"), IsEmpty());
    } else {
        EXPECT_THAT(peer.EventsOf("MenuRequest:"), IsEmpty());
        EXPECT_THAT(asker.EventsOf("MenuNothing:"), ElementsAre("MenuNothing:User2|PC02|Tellwater2"));
    }
}

// The setting and the handler must both be there: either one missing leads to the same answer.
INSTANTIATE_TEST_SUITE_P(Cases, MenuAnswer,
                         ::testing::Values(MenuCase{"OnWithHandler", true, true, true},
                                           MenuCase{"OnWithoutHandler", true, false, false},
                                           MenuCase{"OffWithHandler", false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// INPUT_LINE names the sender's machine but not its address. The answer is sent by machine name,
// so it relies on PC01 being in the peer table of PC02.
TEST_F(Messages, AnInputRequestIsAnsweredThroughThePeerTable) {
    Start(2);
    Copy& service = (*this)[0];
    Copy& user = (*this)[1];
    user.twn->OnInputLine = [](TTellwaterNetwork* self, S, S, S tag, S, S machine, S kind) {
        // The tag goes back unchanged, as it is what lets the asking side match the answer to its
        // question.
        self->InputReturn(tag, "Alice", machine, kind);
    };
    // The request is handed straight to PC02 as if it came from a user Service on PC01; the engine
    // on PC01 did not send it and still receives the answer.
    Inject(user, "TWMESSAGE:INPUT_LINE&|10.0.0.2&|Tellwater2&|Service&|PC01&|Tellwater2&|Q7&|Who?&|Name");
    EXPECT_THAT(service.EventsOf("InputReturn:"), ElementsAre("InputReturn:Q7|Alice|User2|PC02|Tellwater2"));
}

}  // namespace
}  // namespace tw::test

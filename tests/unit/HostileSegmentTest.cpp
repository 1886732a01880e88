// What one careless or hostile host on the segment can do to a copy: fill the reassembly
// slots, reuse another sender's packet ID, send oversized datagrams, announce an empty
// machine name. None of it may cost a conforming peer its packets.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <set>

#include "network/WireFormat.h"
#include "tests/unit/EngineSegment.h"

namespace tw::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

using HostileSegment = EngineSegment;

// One plain datagram holding the message, with a packet ID of our choosing.
std::string Packet(const std::string& message, int id) {
    char head[64];
    std::snprintf(head, sizeof head, "%5zu2026 1 5 9 3 7 42%5d", message.size() + wire::kPacketIDLength, id);
    return std::string("\x01") + "0" + head + message + std::string(1, '\0');
}

// A tiny piece that can never complete: fragment 2 with one byte of payload.
std::string Splinter(char c) {
    return std::string("\x02") + c + std::string(1, '\0');
}

int SlotsOf(const TTellwaterNetwork& twn, const std::string& address) {
    int n = 0;
    for (int i = 0; i < TTellwaterNetwork::kRecvSlots; ++i) n += twn.RecvDataBack(i).IPAddress == address;
    return n;
}

int BusySlots(const TTellwaterNetwork& twn) {
    int n = 0;
    for (int i = 0; i < TTellwaterNetwork::kRecvSlots; ++i) n += !twn.RecvDataBack(i).IPAddress.empty();
    return n;
}

struct Flood {
    int flooders;
    int splintersEach;
    int slotsTaken;
    bool longMessageArrives;  // a message of several datagrams still finds a slot
};

void PrintTo(const Flood& f, std::ostream* os) {
    *os << f.flooders << " flooders of " << f.splintersEach << " splinters";
}

class SlotFillers : public EngineSegment, public testing::WithParamInterface<Flood> {};

TEST_P(SlotFillers, CannotKeepOtherPacketsOut) {
    const Flood& c = GetParam();
    Start(2);
    Copy& asker = (*this)[0];
    Copy& target = (*this)[1];
    target.twn->SetAbsence(true);
    target.twn->SetAbsenceMessage("out");
    for (int k = 0; k < c.splintersEach; ++k)
        for (int f = 0; f < c.flooders; ++f)
            lan.Inject(*target.host, Splinter(static_cast<char>('a' + k % 26)), "10.0.9." + std::to_string(f + 1));
    lan.DeliverAll();
    EXPECT_EQ(BusySlots(*target.twn), c.slotsTaken);
    for (int f = 0; f < c.flooders; ++f)
        EXPECT_LE(SlotsOf(*target.twn, "10.0.9." + std::to_string(f + 1)), TTellwaterNetwork::kRecvSlotShare);

    // A one-datagram request from another host is answered at once, whatever the slots hold.
    ASSERT_TRUE(asker.twn->AbsenceCheck("PC02", "Tellwater2"));
    lan.DeliverAll();
    EXPECT_THAT(asker.EventsOf("Absence:"), ElementsAre("Absence:out|User2|PC02|Tellwater2|T"));
    // So is one from a flooder itself.
    Inject(target, "TWMESSAGE:INPUT_MESSAGE&|10.0.0.2&|Tellwater2&|H&|FLOOD&|K&|hello", "10.0.9.1");
    EXPECT_THAT(target.EventsOf("InputMessage:"), ElementsAre("InputMessage:hello|H|FLOOD|K|T"));

    const std::string id = asker.twn->SendMessage(std::string(1500, 'x'), "PC02", "Tellwater2");
    ASSERT_FALSE(id.empty());
    lan.DeliverAll();
    EXPECT_THAT(target.EventsOf("Message:"), SizeIs(c.longMessageArrives ? 1 : 0));
    EXPECT_THAT(asker.EventsOf("MessageOk:"), SizeIs(c.longMessageArrives ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(HostileSegment, SlotFillers,
                         testing::Values(Flood{1, 20, 4, true}, Flood{1, 200, 4, true}, Flood{4, 20, 16, true},
                                         Flood{5, 20, 20, false}, Flood{20, 1, 20, false}));

TEST_F(HostileSegment, ASenderAtItsShareStartsOverInItsOwnOldestSlot) {
    Start(1);
    Copy& c = (*this)[0];
    for (char piece : std::string("abcdef")) {
        lan.Inject(*c.host, Splinter(piece), "10.0.9.1");
        lan.DeliverAll();
        lan.Advance(10);
    }
    std::set<std::string> held;
    for (int i = 0; i < TTellwaterNetwork::kRecvSlots; ++i) {
        const TTWN_RecvDataBack& slot = c.twn->RecvDataBack(i);
        if (slot.IPAddress == "10.0.9.1") held.insert(slot.Pieces.at(1));
    }
    EXPECT_EQ(held, (std::set<std::string>{"c", "d", "e", "f"}));
}

TEST_F(HostileSegment, ARepeatIsTheSamePacketIDFromTheSameSender) {
    Start(1);
    Copy& c = (*this)[0];
    const auto notice = [](const std::string& from) {
        return "TWMESSAGE:INPUT_MESSAGE&|10.0.0.1&|Tellwater2&|H&|" + from + "&|K&|hi";
    };
    // Two senders that happen to draw the same packet ID in the same millisecond.
    lan.Inject(*c.host, Packet(notice("A"), 4711), "10.0.0.7");
    lan.Inject(*c.host, Packet(notice("B"), 4711), "10.0.0.8");
    lan.DeliverAll();
    EXPECT_THAT(c.EventsOf("InputMessage:"), ElementsAre("InputMessage:hi|H|A|K|T", "InputMessage:hi|H|B|K|T"));
    // Each repeating its packet (a broadcast and a direct copy) is handled once.
    lan.Inject(*c.host, Packet(notice("A"), 4711), "10.0.0.7");
    lan.Inject(*c.host, Packet(notice("B"), 4711), "10.0.0.8");
    lan.DeliverAll();
    EXPECT_THAT(c.EventsOf("InputMessage:"), SizeIs(2));
}

TEST_F(HostileSegment, LoginOkAnswersWithOnePacketIDAllReachTheTable) {
    Start(1);
    Copy& c = (*this)[0];
    for (int peer = 1; peer <= 3; ++peer) {
        const std::string ip = "10.0.0." + std::to_string(50 + peer);
        lan.Inject(*c.host,
                   Packet("TWMESSAGE:LOGIN_OK&|10.0.0.1&|Tellwater2&|PC5" + std::to_string(peer) + "&|" + ip +
                              "&|Tellwater2&|U&|200&|0&|0",
                          12345),
                   ip);
    }
    lan.DeliverAll();
    EXPECT_THAT(c.TableMachines(), ElementsAre("PC01", "PC51", "PC52", "PC53"));
}

TEST_F(HostileSegment, DatagramsLongerThan512BytesAreDropped) {
    Start(1);
    Copy& c = (*this)[0];
    const std::string packet = Packet("TWMESSAGE:INPUT_MESSAGE&|10.0.0.1&|Tellwater2&|H&|M&|K&|long", 1);
    struct Case {
        size_t size;
        bool handled;
    };
    for (const Case& k : {Case{512, true}, Case{513, false}, Case{1500, false}, Case{511, true}}) {
        SCOPED_TRACE(k.size);
        c.events.clear();
        std::string bytes = packet;
        bytes.resize(k.size, 'Z');  // a whole packet and its NUL, then padding
        lan.Inject(*c.host, bytes, "10.0.0." + std::to_string(k.size % 200 + 2));
        lan.DeliverAll();
        EXPECT_THAT(c.EventsOf("InputMessage:"), SizeIs(k.handled ? 1 : 0));
        EXPECT_EQ(BusySlots(*c.twn), 0);
    }
}

TEST_F(HostileSegment, AnUnconfirmedMessageToAnEmptyMachineNameIsReported) {
    Start(2);
    Copy& c = (*this)[0];
    // A peer that announces no machine name, and never confirms anything.
    Inject(c, "TWMESSAGE:LOGIN&|&|10.0.0.99&|Tellwater2&|Nameless&|200&|0&|0", "10.0.0.99");
    ASSERT_EQ(c.twn->FindIPAddress(""), "10.0.0.99");
    const std::string lost = c.twn->SendMessage("to nobody", "", "Tellwater2");
    ASSERT_EQ(lost.size(), 12u);
    // The next message takes the next entry, not the one still waiting.
    const std::string kept = c.twn->SendMessage("to PC02", "PC02", "Tellwater2");
    EXPECT_EQ(c.twn->SendHistory(1).MessageID, lost);
    lan.DeliverAll();
    EXPECT_THAT(c.EventsOf("MessageOk:"), ElementsAre("MessageOk:" + kept + "|User2|PC02|Tellwater2"));
    lan.Advance(TTellwaterNetwork::kConfirmMs);
    EXPECT_THAT(c.EventsOf("ErrorSend:"), ElementsAre("ErrorSend:to nobody|" + lost + "||Tellwater2"));
    lan.Advance(TTellwaterNetwork::kConfirmMs);
    EXPECT_THAT(c.EventsOf("ErrorSend:"), SizeIs(1));
    EXPECT_TRUE(c.twn->SendHistory(1).MessageID.empty());
}

}  // namespace
}  // namespace tw::test

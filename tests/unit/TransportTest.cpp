// The engine's transport on the fake segment: bytes sent, reassembly, repeats, expiry,
// scrambling, direct addresses and the life cycle of the socket.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "core/Cp932.h"
#include "network/TellwaterNetwork.h"
#include "network/WireFormat.h"
#include "tests/support/FakeLan.h"

namespace tw {
namespace {

// The engine's text parameters, spelt short for the handlers below.
using S = const std::string&;

constexpr uint32_t kBroadcast = 0xFFFFFFFFu;
// Built by count because a std::string made from the literal "\0" stops at the NUL and comes out
// empty, which would drop the terminator from each datagram put together with it.
const std::string kNul(1, '\0');

// Records what the engine would dispatch, and lets the tests log in without the presence code.
class ProbeEngine : public TTellwaterNetwork {
public:
    using TTellwaterNetwork::RecvTimeText;
    using TTellwaterNetwork::SendFrame;
    using TTellwaterNetwork::SendPacket;
    using TTellwaterNetwork::TTellwaterNetwork;
    using TTellwaterNetwork::Unscramble;

    // Sets the flag directly, so no LOGIN goes out and lan.sent holds just what a test sends
    // itself.
    void SetLoggedIn(bool v) { FLoginStates = v; }
    // Fills a pending-send entry without sending anything or starting its timer. A test that wants
    // the timeout posts the timer message itself.
    void SetPending(int n, const TTWN_SendHistory& entry) { FSendHistory[n] = entry; }
    // A slot counts as taken while its IPAddress is not empty, so this also shows whether the
    // engine cleared a slot after completing or expiring its packet.
    int BusySlots() const {
        int busy = 0;
        for (int i = 0; i < kRecvSlots; ++i) busy += !RecvDataBack(i).IPAddress.empty();
        return busy;
    }

    // Copies in order of handling. Packets dropped as repeats, or received while logged out, do
    // not appear here.
    std::vector<TTWN_RecvInformation> handled;

protected:
    // Does not call the base version, so a received message has no effect beyond this record. The
    // copy is needed because FRecvInformation is a single member of the engine, not one per
    // packet.
    void HandleMessage() override { handled.push_back(FRecvInformation); }
};

// Two logged-in engines on one segment: PC01 sends, PC02 receives.
struct Segment {
    // The order of the members matters: the hosts are created from lan and the engines from the
    // hosts. Destruction runs in reverse, so both engines are gone before the segment they use.
    test::FakeLan lan;
    test::FakeHost& a;
    test::FakeHost& b;
    ProbeEngine sender;
    ProbeEngine receiver;

    // EXPECT is used because the fatal ASSERT macros contain a return statement that a constructor
    // cannot take. Login is set after Open, by hand, on both sides.
    Segment() : a(lan.AddHost("PC01", "192.168.0.5")), b(lan.AddHost("PC02", "192.168.0.9")), sender(a), receiver(b) {
        EXPECT_TRUE(sender.Open());
        EXPECT_TRUE(receiver.Open());
        sender.SetLoggedIn(true);
        receiver.SetLoggedIn(true);
    }

    // Raw bytes into the receiver's socket, then handled.
    void Inject(const std::string& bytes, const std::string& from = "10.0.0.1") {
        // The default source address belongs to neither host, so injected packets cannot be mixed
        // up with those of PC01. DeliverAll also delivers whatever else is still waiting on the
        // segment.
        lan.Inject(b, bytes, from);
        lan.DeliverAll();
    }
};

// Gives the 22 characters of a packet ID: 17 of time, equal to the fake clock at the start of a
// test, and the number right-aligned in five. PacketID(7) ends in "42    7". Numbers above 99999
// would widen the field and shift the message behind it.
std::string PacketID(int n) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "2026 1 5 9 3 7 42%5d", n);
    return buffer;
}

// Right-aligned with blanks, so 85 becomes three blanks and "85". Five characters hold at most
// 99999, the bound that OversizedPacketsAreNotSentAtAll checks.
std::string LengthField(size_t n) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%5zu", n);
    return buffer;
}

// An unscrambled frame of a packet whose text has no CR LF.
std::string PlainFrame(const std::string& packet) {
    // The leading "0" is the flag for plain text. A CR LF in the packet would go out unescaped,
    // and the receiver removes raw CR LF before reading.
    return "0" + LengthField(packet.size()) + packet;
}

// Cuts with the engine's own wire::CutFrame. Receive tests may lean on it because the send tests
// check the cutting against ExpectedDatagrams, which does not use it.
std::vector<std::string> Datagrams(const std::string& frame) {
    std::vector<std::string> datagrams;
    EXPECT_TRUE(wire::CutFrame(frame, datagrams));
    return datagrams;
}

// A message that makes a frame of exactly frameLength characters.
std::string MessageForFrame(size_t frameLength) {
    std::string message = "TWMESSAGE:X&|";
    // Takes off the flag, the five-character length and the packet ID. For a frame of 508 that
    // leaves 508 - 1 - 5 - 22 = 480 characters. frameLength must be at least 41, enough for the
    // 13-character start of the message; below 28 the unsigned subtraction would wrap.
    const size_t length = frameLength - 1 - 5 - wire::kPacketIDLength;
    // The filler is letters only, so when the first piece is missing, a later piece cannot be
    // taken for a flag and a length field. The changing letters also make swapped pieces visible
    // in a comparison.
    for (size_t i = message.size(); i < length; ++i) message += static_cast<char>('a' + i % 26);
    return message;
}

// The offset comes first, as two digits and not shifted itself, then each byte plus the offset
// modulo 256. "A" (0x41) with offset 1 gives "0142"; with offset 0xFF the sum wraps to 0x40 and
// gives "FF40". The offset must stay below 256, or the first digit would be read past the table.
std::string Hex(const std::string& bytes, unsigned offset, bool lower) {
    const char* digits = lower ? "0123456789abcdef" : "0123456789ABCDEF";
    std::string out;
    out += digits[offset >> 4];
    out += digits[offset & 15];
    for (unsigned char c : bytes) {
        const unsigned v = (c + offset) & 255;
        out += digits[v >> 4];
        out += digits[v & 15];
    }
    return out;
}

TEST(TransportSendTest, LoginDatagramOfTheExample) {
    Segment s;
    // Fixes the number that ends the packet ID, so the whole datagram can be written out as a
    // literal.
    s.a.random = [](uint32_t) { return 123u; };
    const std::string message =
        wire::BuildMessage("LOGIN", {"PC01", "192.168.0.5", "Tellwater2", "User", "200", "0", "0"});
    ASSERT_TRUE(s.sender.SendPacket(message, ""));
    ASSERT_EQ(s.lan.sent.size(), 1u);
    const auto& d = s.lan.sent[0];
    // One byte of number, one of flag, five of length, 85 of packet and a closing NUL make 93. The
    // packet is the 22-character ID and a message of 63.
    EXPECT_EQ(d.bytes.size(), 93u);
    // The literal is split after "\x01" because a hex escape takes in every hex digit that
    // follows; written in one piece, the flag "0" would become part of the escape.
    EXPECT_EQ(d.bytes,
              "\x01"
              "0   85"
              "2026 1 5 9 3 7 42  123" +
                  message + kNul);
    EXPECT_EQ(d.toIPv4, kBroadcast);
    EXPECT_EQ(d.port, 51000);
}

TEST(TransportSendTest, FragmentsOnTheWireAndReassembled) {
    struct Case {
        size_t frameLength;
        std::vector<size_t> sizes;
    };
    // A datagram is a number byte, up to 510 characters and a NUL. 508 gives 1 + 508 + 1 = 510
    // bytes; 509 is padded with a second NUL to 512; 510 fills one datagram and is followed by an
    // empty one of 2 bytes; 1100 splits into 510, 510 and 80.
    const Case cases[] = {{508, {510}}, {509, {512}}, {510, {512, 2}}, {1100, {512, 512, 82}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frameLength);
        Segment s;
        const std::string message = MessageForFrame(c.frameLength);
        ASSERT_TRUE(s.sender.SendPacket(message, ""));
        ASSERT_EQ(s.lan.sent.size(), c.sizes.size());
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            EXPECT_EQ(s.lan.sent[i].bytes.size(), c.sizes[i]);
            EXPECT_EQ(static_cast<unsigned char>(s.lan.sent[i].bytes[0]), i + 1);
        }
        // With 509 characters the payload ends at byte 509, so bytes 510 and 511 are both NUL.
        if (c.frameLength == 509) {
            EXPECT_EQ(s.lan.sent[0].bytes.substr(510), std::string(2, '\0'));
        }
        s.lan.DeliverAll();
        ASSERT_EQ(s.receiver.handled.size(), 1u);
        EXPECT_EQ(s.receiver.handled[0].Data, message);
        EXPECT_EQ(s.receiver.handled[0].IPAddress, "192.168.0.5");
        // The two-byte tail of a 510-character frame arrives after the packet is complete,
        // takes a slot of its own and stays there until expiry.
        EXPECT_EQ(s.receiver.BusySlots(), c.frameLength == 510 ? 1 : 0);
        // The pieces arrived at time 0. At the tick of 60000 a leftover slot is exactly a minute
        // old and stays; the tick of 65000 frees it. The expired tail must not be handled as a
        // second packet.
        s.lan.Advance(65000);
        EXPECT_EQ(s.receiver.BusySlots(), 0);
        EXPECT_EQ(s.receiver.handled.size(), 1u);
    }
}

TEST(TransportSendTest, LineBreaksTravelEscaped) {
    Segment s;
    // The second field already holds a backslash and a bar, the same two characters that stand for
    // CR LF on the wire. The receiver cannot tell them apart, so this field arrives as a line
    // break. A lone CR or LF is not escaped and comes through unchanged.
    const std::string message = wire::BuildMessage("X", {"a\r\nb", "c\\|d", "x\ry\nz"});
    ASSERT_TRUE(s.sender.SendPacket(message, ""));
    ASSERT_EQ(s.lan.sent.size(), 1u);
    const std::string& wireBytes = s.lan.sent[0].bytes;
    EXPECT_EQ(wireBytes.find("\r\n"), std::string::npos);
    EXPECT_NE(wireBytes.find("a\\|b"), std::string::npos);
    EXPECT_NE(wireBytes.find("x\ry\nz"), std::string::npos);
    s.lan.DeliverAll();
    ASSERT_EQ(s.receiver.handled.size(), 1u);
    EXPECT_EQ(s.receiver.handled[0].Data, wire::BuildMessage("X", {"a\r\nb", "c\r\nd", "x\ry\nz"}));
}

TEST(TransportSendTest, OversizedPacketsAreNotSentAtAll) {
    struct Case {
        size_t packetLength;  // packet ID and message
        bool security;
        size_t datagrams;  // 0: refused
    };
    // 99999 gives a frame of 100005, that is 196 full pieces and 45 characters; 100000 no longer
    // fits the length field. Scrambling doubles the size: 65018 gives 1 + 2 * (1 + 5 + 65018) =
    // 130049, or 254 full pieces and 509 characters. One byte more gives 130051, which needs a
    // 256th piece, and the number is a single byte.
    const Case cases[] = {
        {99999, false, 197},
        {100000, false, 0},
        {65018, true, 255},  // scrambled frame of 130049 characters
        {65019, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.packetLength);
        Segment s;
        s.sender.SetSecurity(c.security);
        // In spite of its name this sets the list of direct addresses that get a copy after the
        // broadcast. Here it is the receiver, which therefore gets each packet twice.
        s.sender.SetBroadcastIP("192.168.0.9");
        // 22 is the packet ID and 13 the start of the message, so that ID and message together
        // have packetLength characters.
        const std::string message = "TWMESSAGE:X&|" + std::string(c.packetLength - 22 - 13, 'q');
        EXPECT_EQ(s.sender.SendPacket(message, ""), c.datagrams != 0);
        // The direct copy goes out too when the broadcast did.
        EXPECT_EQ(s.lan.sent.size(), 2 * c.datagrams);
        // For a refused packet the size check above has already shown that not even the first
        // pieces went out, so there is nothing to deliver.
        if (c.datagrams == 0) continue;
        s.lan.DeliverAll();
        // Both copies arrive in full, hundreds of datagrams in the large cases, yet the shared
        // packet ID lets only one be handled.
        ASSERT_EQ(s.receiver.handled.size(), 1u);
        EXPECT_EQ(s.receiver.handled[0].Data, message);
    }
}

TEST(TransportSendTest, FailedBroadcastIsReportedFailedDirectCopyIsNot) {
    Segment s;
    s.a.sendFails = true;
    EXPECT_FALSE(s.sender.SendPacket("TWMESSAGE:X", ""));
    s.a.sendFails = false;
    s.sender.SetBroadcastIP("not an address");
    EXPECT_TRUE(s.sender.SendPacket("TWMESSAGE:X", ""));
    // Counts both calls: the failed broadcast left no datagram, and the second call sent its
    // broadcast but nothing for the address that cannot be read.
    EXPECT_EQ(s.lan.sent.size(), 1u);
}

TEST(TransportSendTest, DirectAddressesFollowTheBroadcast) {
    std::string many;
    for (int i = 0; i < 300; ++i)
        many += (i ? "&|10.1." : "10.1.") + std::to_string(i / 256) + "." + std::to_string(i % 256);
    struct Case {
        std::string list;
        std::vector<std::string> destinations;  // after the broadcast
    };
    const Case cases[] = {
        {"", {}},
        {"192.168.1.5&|&|10.0.0.7", {"192.168.1.5"}},
        {"10.0.0.1&|bogus&|10.0.0.3", {"10.0.0.1", "10.0.0.3"}},
        {"255.255.255.255&|10.0.0.3", {"10.0.0.3"}},
        {"010.1", {"8.0.0.1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        Segment s;
        s.sender.SetBroadcastIP(c.list);
        ASSERT_TRUE(s.sender.SendPacket("TWMESSAGE:X", ""));
        ASSERT_EQ(s.lan.sent.size(), 1 + c.destinations.size());
        EXPECT_EQ(s.lan.sent[0].toIPv4, kBroadcast);
        for (size_t i = 0; i < c.destinations.size(); ++i) {
            EXPECT_EQ(wire::FormatIPv4(s.lan.sent[i + 1].toIPv4), c.destinations[i]);
            EXPECT_EQ(s.lan.sent[i + 1].bytes, s.lan.sent[0].bytes) << "one packet ID for every copy";
        }
    }
    Segment s;
    s.sender.SetBroadcastIP(many);
    ASSERT_TRUE(s.sender.SendPacket("TWMESSAGE:X", ""));
    ASSERT_EQ(s.lan.sent.size(), 1u + 255u);
    EXPECT_EQ(wire::FormatIPv4(s.lan.sent.back().toIPv4), "10.1.0.254");
}

TEST(TransportSendTest, BroadcastAndDirectCopyAreHandledOnce) {
    Segment s;
    // The receiver's own address, so it gets the broadcast and the direct copy of the same packet.
    s.sender.SetBroadcastIP("192.168.0.9");
    ASSERT_TRUE(s.sender.SendPacket("TWMESSAGE:X&|1", ""));
    s.lan.DeliverAll();
    EXPECT_EQ(s.receiver.handled.size(), 1u);
    EXPECT_EQ(s.sender.handled.size(), 1u) << "a broadcast reaches its sender too";
}

TEST(TransportSendTest, ScrambledFramesDrawAnOffsetPerCopy) {
    // The starting offsets include both ends of the range. With 0xFF the second copy's offset
    // wraps to 0, where the hex digits are the plain bytes.
    for (unsigned first : {0x00u, 0x5Au, 0xFFu}) {
        SCOPED_TRACE(first);
        Segment s;
        unsigned next = first;
        // The bound tells the draws apart: 256 asks for a scrambling offset, any other bound for
        // the packet number. The offsets count up, so the second copy must show first + 1.
        s.a.random = [&next](uint32_t below) { return below == 256 ? next++ % 256 : 777u; };
        s.sender.SetSecurity(true);
        s.sender.SetBroadcastIP("192.168.0.9");
        const std::string message = wire::BuildMessage("X", {"line\r\nbreak"});
        ASSERT_TRUE(s.sender.SendPacket(message, ""));
        ASSERT_EQ(s.lan.sent.size(), 2u);
        for (size_t copy = 0; copy < 2; ++copy) {
            const std::string& d = s.lan.sent[copy].bytes;
            // The length is taken before escaping, which does no harm because CR LF and its escape
            // are both two characters. Escaping comes before scrambling; a CR LF hidden in hex
            // digits could no longer be found. The fake clock has not moved since the send, so the
            // packet ID can be made again.
            std::string escaped =
                LengthField(22 + message.size()) + wire::MakePacketID(s.a.GetLocalTime(), 777) + message;
            TTellwaterNetwork::ReplaceAll("\r\n", "\\|", escaped);
            EXPECT_EQ(d,
                      "\x01"
                      "1" +
                          Hex(escaped, (first + copy) % 256, false) + kNul);
        }
        s.lan.DeliverAll();
        // The copies differ in every scrambled byte, so the receiver can recognise the repeat only
        // by the packet ID it reads after unscrambling.
        ASSERT_EQ(s.receiver.handled.size(), 1u);
        EXPECT_EQ(s.receiver.handled[0].Data, message);
    }
}

// The datagrams of one frame as the wire format defines them, built here independently
// of the engine: length and packet, CR LF escaped, flag (and hexadecimal scrambling with
// the given offset), then numbered pieces of 510 characters each ending in NUL.
std::vector<std::string> ExpectedDatagrams(const std::string& packet, bool scrambled, unsigned offset) {
    std::string body = LengthField(packet.size()) + packet;
    for (size_t at = body.find("\r\n"); at != std::string::npos; at = body.find("\r\n")) body.replace(at, 2, "\\|");
    const std::string frame = scrambled ? "1" + Hex(body, offset, false) : "0" + body;
    std::vector<std::string> out;
    size_t rest = frame.size(), pos = 0;
    // A full piece always continues the loop, even when nothing is left, so a frame of exactly 510
    // or 1020 characters ends with an empty piece of number and NUL. A rest of 509 gets two NULs
    // and fills its datagram to 512 bytes.
    for (char number = 1;; ++number, pos += 510, rest -= 510) {
        if (rest >= 510) {
            out.push_back(std::string(1, number) + frame.substr(pos, 510) + kNul);
            continue;
        }
        out.push_back(std::string(1, number) + frame.substr(pos) + std::string(rest == 509 ? 2 : 1, '\0'));
        return out;
    }
}

TEST(TransportSendTest, EveryCopyOfEveryTextIsTheFrameOfThePacket) {
    // Texts around the one-datagram bound (frames of 508 to 511 characters), of plain
    // lengths, with line breaks and double-byte characters; plain and scrambled; sent
    // as a broadcast with its direct copies, and as single frames to each address.
    const auto filled = [](size_t n) {
        std::string t;
        for (size_t i = 0; i < n; ++i) t += static_cast<char>('a' + i % 26);
        return t;
    };
    // The last text ends in a double-byte character whose second byte is a backslash, the byte
    // that also begins the escape for CR LF. Sending does not look at the message format, so an
    // empty text and a bare "x" are valid here.
    std::vector<std::string> texts = {"", "x", "a\r\nb\r\n\r\nc", "TWMESSAGE:X&|\x82\xa0\x82\xa2\x95\\"};
    // These are lengths of the text alone; the 28 characters in front of it move the frame past
    // the bound. The next line aims at the frame length itself.
    for (size_t n : {508, 509, 510, 511, 1020, 2048}) texts.push_back(filled(n));
    for (size_t frame : {508, 509, 510, 511, 1019, 1020, 1021}) texts.push_back(MessageForFrame(frame));
    const std::string directs = "10.0.0.7&|bogus&|255.255.255.255&|10.0.0.8";
    const std::vector<uint32_t> destinations = {kBroadcast, 0x0A000007u, 0x0A000008u};
    for (bool scrambled : {false, true}) {
        for (const std::string& text : texts) {
            SCOPED_TRACE(testing::Message() << (scrambled ? "scrambled, " : "plain, ") << text.size() << " bytes");
            Segment s;
            unsigned draw = 0;
            // The packet number first, then an offset for each scrambled copy.
            s.a.random = [&draw](uint32_t below) { return below == 256 ? (0x5Bu + 0x61u * draw++) % 256 : 4242u; };
            s.sender.SetSecurity(scrambled);
            s.sender.SetBroadcastIP(directs);
            // Equals the packet SendPacket builds by itself: the fake clock still stands at the
            // time in PacketID, and the random source gives 4242.
            const std::string packet = PacketID(4242) + text;

            ASSERT_TRUE(s.sender.SendPacket(text, ""));
            // A copy, because the list in the segment is emptied before the second round.
            std::vector<test::FakeLan::Sent> sent = s.lan.sent;
            // The same packet as single frames, to the broadcast address and each direct one.
            s.lan.ClearSent();
            // An empty address means the broadcast. SendFrame takes a finished packet and adds no
            // ID of its own, unlike SendPacket.
            ASSERT_TRUE(s.sender.SendFrame(packet, ""));
            ASSERT_TRUE(s.sender.SendFrame(packet, "10.0.0.7"));
            EXPECT_FALSE(s.sender.SendFrame(packet, "bogus"));
            ASSERT_TRUE(s.sender.SendFrame(packet, "10.0.0.8"));
            sent.insert(sent.end(), s.lan.sent.begin(), s.lan.sent.end());

            std::vector<std::pair<std::string, uint32_t>> expected;
            for (int round = 0; round < 2; ++round) {
                for (size_t copy = 0; copy < destinations.size(); ++copy) {
                    const unsigned offset = (0x5Bu + 0x61u * (round * 3 + copy)) % 256;
                    for (const std::string& d : ExpectedDatagrams(packet, scrambled, offset))
                        expected.emplace_back(d, destinations[copy]);
                }
            }
            ASSERT_EQ(sent.size(), expected.size());
            for (size_t i = 0; i < sent.size(); ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ(sent[i].bytes, expected[i].first);
                EXPECT_EQ(sent[i].toIPv4, expected[i].second);
                EXPECT_EQ(sent[i].port, 51000);
            }
        }
    }
}

TEST(TransportReceiveTest, ScrambledFramesReadInEitherCase) {
    Segment s;
    const std::string packet = PacketID(1) + "TWMESSAGE:X&|\x82\xa0";
    const std::string body = LengthField(packet.size()) + packet;
    // Lower-case digits here and upper-case with another offset below. Had the second form been
    // read wrongly, it would have held a slot instead of being dropped as a repeat, but only the
    // count of handled packets is checked.
    s.Inject(Datagrams("1" + Hex(body, 0xAB, true))[0]);
    s.Inject(Datagrams("1" + Hex(body, 0x3C, false))[0]);
    ASSERT_EQ(s.receiver.handled.size(), 1u) << "the second copy carries the same packet ID";
    EXPECT_EQ(s.receiver.handled[0].Data, "TWMESSAGE:X&|\x82\xa0");
}

TEST(TransportReceiveTest, BadHexNeverCompletesAndExpires) {
    Segment s;
    const std::string packet = PacketID(1) + "TWMESSAGE:X";
    std::string scrambled = Hex(LengthField(packet.size()) + packet, 0x10, false);
    // After the two digits of the offset, position 20 is the first digit of the tenth byte, inside
    // the packet ID. One bad digit makes the whole text unreadable, so not even the intact length
    // field counts and the slot stays taken.
    scrambled[20] = 'G';
    s.Inject(Datagrams("1" + scrambled)[0]);
    EXPECT_TRUE(s.receiver.handled.empty());
    EXPECT_EQ(s.receiver.BusySlots(), 1);
    s.lan.Advance(65000);
    EXPECT_EQ(s.receiver.BusySlots(), 0);
}

TEST(TransportReceiveTest, UnscrambleTable) {
    struct Case {
        std::string text;
        std::string bytes;
    };
    // The first two digits are subtracted from each byte modulo 256, so "FF40" gives 0x40 - 0xFF =
    // 0x41. A single digit left at the end counts as a byte of its own: in "10414" the last 4
    // gives 4 - 0x10 = 0xF4. Any bad digit empties the result, including the bytes already read
    // before it.
    const Case cases[] = {
        {"", ""},      {"4", ""},     {"00", ""},          {"0041", "A"},   {"0142", "A"},
        {"FF40", "A"}, {"ff40", "A"}, {"fF40fe", "A\xff"}, {"004", "\x04"}, {"10414", "1\xf4"},
        {"0G41", ""},  {"004Z", ""},  {"00414", "A\x04"},  {"0041 4", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ProbeEngine::Unscramble(c.text), c.bytes) << c.text;
}

TEST(TransportReceiveTest, CompletionTestOnTheJoinedPieces) {
    const std::string id = PacketID(7);
    struct Case {
        std::string frame;
        bool complete;
        std::string data;
    };
    // The ID is 22 characters, so 30 announces 8 of message. Reaching the length is enough and
    // extra text is kept. Any flag but "1" means plain. Raw CR LF is removed before the length is
    // read, and an escape counts as the two characters it stands for. The length may have leading
    // blanks or zeros but no sign, letter or trailing blank.
    const Case cases[] = {
        {"0   30" + id + "12345678", true, "12345678"},
        {"0   30" + id + "1234567", false, ""},
        {"0   30" + id + "12345678EXTRA", true, "12345678EXTRA"},
        {"000030" + id + "12345678", true, "12345678"},
        {"2   30" + id + "12345678", true, "12345678"},
        {"0  \r\n 30" + id + "1234\r\n5678", true, "12345678"},
        {"0   28" + id + "ab\\|cd", true, "ab\r\ncd"},
        {"0    0" + id, true, ""},
        {"030   " + id + "12345678", false, ""},
        {"0  -30" + id + "12345678", false, ""},
        {"0 0x1E" + id + "12345678", false, ""},
        {"0abcde" + id + "12345678", false, ""},
        {"0     " + id + "12345678", false, ""},
        {"0  30", false, ""},
        {"0", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        // A new segment for each case, because they share one packet ID and a second complete
        // packet would be dropped as a repeat.
        Segment s;
        s.Inject("\x01" + c.frame + kNul);
        ASSERT_EQ(s.receiver.handled.size(), c.complete ? 1u : 0u);
        if (c.complete) {
            EXPECT_EQ(s.receiver.handled[0].Data, c.data);
            EXPECT_EQ(s.receiver.RecvHistory(0).PacketID, id);
            EXPECT_EQ(s.receiver.RecvHistory(0).IPAddress, "10.0.0.1");
        }
        // Each frame that does not complete holds a slot, even the empty one, which arrives as
        // nothing but a number and a NUL.
        EXPECT_EQ(s.receiver.BusySlots(), c.complete ? 0 : 1);
    }
}

// The completion test as the whole joined text reads, to hold the piece-by-piece reading to.
bool ReadJoinedText(const std::string& joined, std::string& data) {
    // The order of the steps is the rule being tested: CR LF goes first, since it may split the
    // flag, the length or a pair of hex digits; then the text is unscrambled; only then are
    // escapes turned into line breaks, or the removal would take those out too.
    std::string text = joined;
    TTellwaterNetwork::ReplaceAll("\r\n", "", text);
    if (text.empty()) return false;
    std::string body = text.substr(1);
    if (text[0] == '1') body = ProbeEngine::Unscramble(body);
    TTellwaterNetwork::ReplaceAll("\\|", "\r\n", body);
    if (body.size() < 5) return false;
    size_t i = 0;
    while (i < 5 && body[i] == ' ') ++i;
    if (i == 5) return false;
    size_t length = 0;
    for (; i < 5; ++i) {
        if (body[i] < '0' || body[i] > '9') return false;
        length = length * 10 + static_cast<size_t>(body[i] - '0');
    }
    // The body has at least five characters at this point, so the subtraction cannot wrap.
    if (body.size() - 5 < length) return false;
    data = body.substr(5);
    return true;
}

// Frames in pieces of every size, with line breaks, escapes and stray CR and LF where
// removing CR LF joins neighbours across pieces, plain and scrambled, some with bad hex or
// a wrong length: after every piece the engine must agree with the whole-text reading.
TEST(TransportReceiveTest, PiecesReadAsTheirWholeJoinedText) {
    // A fixed seed, so a failing round comes up again in the next run under the number that
    // SCOPED_TRACE prints.
    uint32_t x = 2026;
    const auto next = [&x](uint32_t below) {
        x = x * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short cycles, so they are shifted out
        // before the remainder is taken.
        return (x >> 8) % below;
    };
    // CR LF appears twice to make line breaks more frequent, and the backslash and the bar can
    // meet to form an escape. Digits and F look like lengths and hex in the wrong places.
    const std::string alphabet = "ab \r\n\r\n\\|0123456789Ff";
    int completed = 0;
    for (int round = 0; round < 2000; ++round) {
        SCOPED_TRACE(round);
        std::string packet = PacketID(round);
        for (uint32_t n = next(1200); n > 0; --n) packet += alphabet[next(alphabet.size())];
        // Between two less and two more than the true size. A length that is too small lets the
        // packet complete with text to spare; one that is too large can leave it incomplete to the
        // end.
        const size_t announced = packet.size() + next(5) - 2;
        std::string frame = next(4) == 0 ? "1" + Hex(LengthField(announced) + packet, next(256), next(2) == 0)
                                         : "0" + LengthField(announced) + packet;
        // Up to seven stray CR or LF at any place, the flag, the length field and the hex digits
        // included. Two that meet form a CR LF that has to vanish.
        for (uint32_t n = next(8); n > 0; --n) frame.insert(next(frame.size()), next(2) ? "\r" : "\n");
        if (next(10) == 0) frame[next(frame.size())] = 'G';

        Segment s;
        std::string joined;
        // Stops at 255 because the number travels in one byte. Pieces have 1 to kPiece characters,
        // so short ones split length fields, escapes and hex pairs.
        for (size_t at = 0, number = 1; at < frame.size() && number < 256; ++number) {
            const std::string piece = frame.substr(at, 1 + next(wire::kPiece));
            at += piece.size();
            joined += piece;
            s.Inject(static_cast<char>(number) + piece + kNul);
            std::string data;
            if (ReadJoinedText(joined, data)) {
                ASSERT_EQ(s.receiver.handled.size(), 1u) << "after piece " << number;
                // The packet ID is not part of Data. A length too small may complete the packet
                // before the ID has fully arrived; std::min then gives an empty text where substr
                // would throw for a start past the end.
                EXPECT_EQ(s.receiver.handled[0].Data, data.substr(std::min(data.size(), wire::kPacketIDLength)));
                EXPECT_EQ(s.receiver.BusySlots(), 0);
                ++completed;
                // A further piece would no longer belong to this packet and would open a slot of
                // its own.
                break;
            }
            ASSERT_TRUE(s.receiver.handled.empty()) << "after piece " << number;
        }
    }
    // Without this bound the test could pass with frames that all stay incomplete, comparing
    // nothing but refusals.
    EXPECT_GT(completed, 200) << "the cases should complete often enough to mean something";
}

TEST(TransportReceiveTest, ThreeFragmentsInEveryOrder) {
    const std::string message = MessageForFrame(1100);
    const auto datagrams = Datagrams(PlainFrame(PacketID(1) + message));
    ASSERT_EQ(datagrams.size(), 3u);
    // next_permutation visits all six orders only when it starts from the sorted one.
    std::array<size_t, 3> order = {0, 1, 2};
    do {
        SCOPED_TRACE(testing::Message() << order[0] << order[1] << order[2]);
        Segment s;
        s.Inject(datagrams[order[0]]);
        s.Inject(datagrams[order[1]]);
        EXPECT_TRUE(s.receiver.handled.empty());
        EXPECT_EQ(s.receiver.BusySlots(), 1);
        s.Inject(datagrams[order[2]]);
        ASSERT_EQ(s.receiver.handled.size(), 1u);
        EXPECT_EQ(s.receiver.handled[0].Data, message);
        EXPECT_EQ(s.receiver.BusySlots(), 0);
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST(TransportReceiveTest, InterleavedPacketsOfOneSenderUseTwoSlots) {
    const std::string first = MessageForFrame(1100);
    std::string second = first;
    // Keeps the 13-character start and turns the rest around, so both packets have the same length
    // and a piece put in the wrong slot shows up in the text alone.
    std::reverse(second.begin() + 13, second.end());
    const auto a = Datagrams(PlainFrame(PacketID(1) + first));
    const auto b = Datagrams(PlainFrame(PacketID(2) + second));
    Segment s;
    s.Inject(a[0]);
    s.Inject(b[0]);
    EXPECT_EQ(s.receiver.BusySlots(), 2);
    // Later pieces carry a number but no packet ID. The first packet's piece 2 comes before the
    // second's, so each can go to the earliest of the sender's packets that still lacks it.
    s.Inject(a[1]);
    s.Inject(b[1]);
    s.Inject(a[2]);
    ASSERT_EQ(s.receiver.handled.size(), 1u);
    EXPECT_EQ(s.receiver.handled[0].Data, first);
    s.Inject(b[2]);
    ASSERT_EQ(s.receiver.handled.size(), 2u);
    EXPECT_EQ(s.receiver.handled[1].Data, second);
    EXPECT_EQ(s.receiver.BusySlots(), 0);
}

// A one-datagram packet is read on its own and leaves the sender's incomplete packets alone.
TEST(TransportReceiveTest, OneDatagramPacketBesideAnIncompleteOne) {
    const std::string longMessage = MessageForFrame(1100);
    const auto parts = Datagrams(PlainFrame(PacketID(1) + longMessage));
    ASSERT_EQ(parts.size(), 3u);
    const std::string shortMessage = "TWMESSAGE:X&|short";
    const std::string single = Datagrams(PlainFrame(PacketID(2) + shortMessage))[0];
    // The pieces that arrive before the short packet. They include cases without piece 1, where
    // the text in the slot does not begin with a flag and a length.
    const std::vector<std::vector<size_t>> orders = {{0}, {1}, {2}, {1, 2}, {0, 2}};
    for (const auto& before : orders) {
        SCOPED_TRACE(testing::Message() << "pieces before: " << before.size() << ", first " << before[0]);
        Segment s;
        for (size_t i : before) s.Inject(parts[i]);
        s.Inject(single);
        ASSERT_EQ(s.receiver.handled.size(), 1u);
        EXPECT_EQ(s.receiver.handled[0].Data, shortMessage);
        // The remaining slot is that of the long packet; the short one must not have been joined
        // to it, nor have cleared it.
        EXPECT_EQ(s.receiver.BusySlots(), 1);
        for (size_t i = 0; i < parts.size(); ++i)
            if (std::find(before.begin(), before.end(), i) == before.end()) s.Inject(parts[i]);
        ASSERT_EQ(s.receiver.handled.size(), 2u);
        EXPECT_EQ(s.receiver.handled[1].Data, longMessage);
        EXPECT_EQ(s.receiver.BusySlots(), 0);
    }
}

TEST(TransportReceiveTest, AllSlotsBusyDropsAndReportsEachDatagram) {
    Segment s;
    int overflows = 0;
    s.receiver.OnErrorRecvOverflow = [&](TTellwaterNetwork* sender) {
        EXPECT_EQ(sender, &s.receiver);
        ++overflows;
    };
    // All senders use the same packet ID, which does no harm because just one of these packets is
    // ever completed.
    const auto datagrams = Datagrams(PlainFrame(PacketID(1) + MessageForFrame(1100)));
    // One first piece from each of twenty addresses takes every slot without an overflow.
    for (int i = 1; i <= 20; ++i) s.Inject(datagrams[0], "10.0.0." + std::to_string(i));
    EXPECT_EQ(s.receiver.BusySlots(), 20);
    EXPECT_EQ(overflows, 0);

    // Each piece is dropped and reported by itself; nothing is kept of a sender that found no
    // slot.
    for (int i = 0; i < 3; ++i) s.Inject(datagrams[i], "10.0.0.21");
    EXPECT_EQ(overflows, 3);
    // A sender that has a slot but repeats a piece it already sent finds no place either.
    s.Inject(datagrams[0], "10.0.0.1");
    EXPECT_EQ(overflows, 4);
    // The missing pieces still reach their slot and complete the packet.
    s.Inject(datagrams[1], "10.0.0.1");
    s.Inject(datagrams[2], "10.0.0.1");
    EXPECT_EQ(overflows, 4);
    ASSERT_EQ(s.receiver.handled.size(), 1u);
    EXPECT_EQ(s.receiver.handled[0].IPAddress, "10.0.0.1");
    // The completed packet gave its slot back, so the sender refused before now finds room and all
    // twenty are taken again.
    s.Inject(datagrams[0], "10.0.0.21");
    EXPECT_EQ(overflows, 4);
    EXPECT_EQ(s.receiver.BusySlots(), 20);
}

TEST(TransportReceiveTest, IncompletePacketsExpireAMinuteAfterTheirLastPiece) {
    struct Case {
        int64_t firstAt;   // ms after Open
        int64_t secondAt;  // 0: no second piece
        int64_t freedAt;   // the housekeeping tick that frees the slot
    };
    // Slots are checked every 5000 ms and freed when more than a minute has passed. A piece of
    // 1000 is 59 seconds old at 60000 and 64 at 65000. In the last case the second piece at 41000
    // starts the minute again, so the tick of 100000 finds 59 seconds and that of 105000 frees the
    // slot.
    const Case cases[] = {
        {1000, 0, 65000},
        {5000, 0, 70000},  // exactly a minute old at the tick of 65000: not yet
        {1000, 41000, 105000},
    };
    const auto datagrams = Datagrams(PlainFrame(PacketID(1) + MessageForFrame(1100)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firstAt);
        Segment s;
        s.lan.Advance(c.firstAt);
        s.Inject(datagrams[0]);
        int64_t at = c.firstAt;
        if (c.secondAt) {
            s.lan.Advance(c.secondAt - at);
            // The last piece, not the middle one, so the packet stays incomplete and the piece
            // injected at the end is the one it lacked.
            s.Inject(datagrams[2]);
            at = c.secondAt;
        }
        // Goes to one millisecond before the tick, so the step of 1 below shows that exactly this
        // tick frees the slot.
        s.lan.Advance(c.freedAt - 1 - at);
        EXPECT_EQ(s.receiver.BusySlots(), 1);
        s.lan.Advance(1);
        EXPECT_EQ(s.receiver.BusySlots(), 0);
        // The missing piece alone no longer completes anything.
        s.Inject(datagrams[1]);
        EXPECT_TRUE(s.receiver.handled.empty());
    }
}

TEST(TransportReceiveTest, RepeatsDroppedWithinTheLastElevenPackets) {
    Segment s;
    const auto packet = [](int n) { return Datagrams(PlainFrame(PacketID(n) + "TWMESSAGE:X"))[0]; };
    s.Inject(packet(1));
    s.Inject(packet(1));
    EXPECT_EQ(s.receiver.handled.size(), 1u);
    for (int n = 2; n <= 11; ++n) s.Inject(packet(n));
    // Packet 1 is now the oldest of the eleven remembered. Dropping it must not move it to the
    // front, or packet 12 could not push it out below.
    s.Inject(packet(1));
    EXPECT_EQ(s.receiver.handled.size(), 11u) << "ten packets later it is still a repeat";
    s.Inject(packet(12));
    s.Inject(packet(1));
    EXPECT_EQ(s.receiver.handled.size(), 13u) << "eleven packets later it is new again";
    EXPECT_EQ(s.receiver.RecvHistory(0).PacketID, PacketID(1));
    // The newest entries are 1, 12, 11 and so on downwards, which puts packet 3 at index 10, the
    // last place.
    EXPECT_EQ(s.receiver.RecvHistory(10).PacketID, PacketID(3));
}

TEST(TransportReceiveTest, LoggedOutPacketsAreRememberedNotProcessed) {
    Segment s;
    s.receiver.SetLoggedIn(false);
    const auto packet = [](int n) { return Datagrams(PlainFrame(PacketID(n) + "TWMESSAGE:X"))[0]; };
    s.Inject(packet(1));
    s.Inject(packet(2));
    EXPECT_TRUE(s.receiver.handled.empty());
    EXPECT_EQ(s.receiver.RecvHistory(0).PacketID, PacketID(2));
    EXPECT_EQ(s.receiver.RecvHistory(1).PacketID, PacketID(1));
    s.receiver.SetLoggedIn(true);
    // Packet 1 was never handled, but it was remembered while logged out, so it counts as a repeat
    // after login as well.
    s.Inject(packet(1));
    EXPECT_TRUE(s.receiver.handled.empty());
    s.Inject(packet(3));
    ASSERT_EQ(s.receiver.handled.size(), 1u);
    EXPECT_EQ(s.receiver.handled[0].Data, "TWMESSAGE:X");
}

TEST(TransportReceiveTest, BadDatagramsNeverHoldASlotPastExpiry) {
    std::string noise;
    uint32_t x = 12345;
    // Repeatable bytes, more of them than the 512 of a full datagram, so both a full and an
    // overlong datagram of noise can be tried.
    for (int i = 0; i < 600; ++i) {
        x = x * 1103515245u + 12345u;
        noise += static_cast<char>(x >> 16);
    }
    const std::string good = PlainFrame(PacketID(1) + "TWMESSAGE:X");
    // Among the cases are number 0 before a good frame, a lone NUL, payloads without a closing
    // NUL, a payload of NULs only, bad hex, a length of letters and a cut-off frame with number
    // 255. The single NUL needs its length given, or the string would be empty.
    const std::vector<std::string> cases = {
        std::string(1, '\0') + good + kNul,
        std::string("\x00", 1),
        "\x01",
        "\x01" + std::string(511, '7'),
        "\x01" + std::string(511, '\0'),
        "\x01"
        "1" +
            std::string(300, 'Z') + kNul,
        "\x01"
        "0abcde" +
            std::string(40, 'x') + kNul,
        "\xff" + good.substr(0, 10) + kNul,
        noise.substr(0, 512),
        noise,
    };
    for (const auto& bytes : cases) {
        SCOPED_TRACE(testing::Message() << "case of " << bytes.size() << " bytes starting " << int(bytes[0]));
        Segment s;
        s.Inject(bytes);
        EXPECT_TRUE(s.receiver.handled.empty());
        EXPECT_LE(s.receiver.BusySlots(), 1);
        s.lan.Advance(65000);
        EXPECT_EQ(s.receiver.BusySlots(), 0);
        // The engine still works afterwards.
        s.Inject("\x01" + good + kNul);
        // This ID is also the one in the first case, so handling it now shows that the frame
        // behind number 0 was neither read nor remembered.
        EXPECT_EQ(s.receiver.handled.size(), 1u);
    }
}

TEST(TransportReceiveTest, FragmentNumberZeroIsIndex255WithEmptyPayload) {
    Segment s;
    // The index is the number minus one in a byte, so 0 wraps to 255. The slot is made with all
    // 256 pieces, and "payload" is not stored in any of them.
    s.Inject(std::string("\x00", 1) + "payload" + kNul);
    ASSERT_EQ(s.receiver.BusySlots(), 1);
    // With every slot free the engine takes the one with the highest index, so that is where to
    // look.
    const auto& slot = s.receiver.RecvDataBack(TTellwaterNetwork::kRecvSlots - 1);
    EXPECT_EQ(slot.IPAddress, "10.0.0.1");
    ASSERT_EQ(slot.Pieces.size(), 256u);
    for (const auto& piece : slot.Pieces) EXPECT_TRUE(piece.empty());
}

TEST(TransportLifecycleTest, DefaultsAfterCreate) {
    test::FakeLan lan;
    auto& host = lan.AddHost("PC01", "192.168.0.5");
    ProbeEngine engine(host);
    EXPECT_TRUE(host.HasHiddenWindow());
    // The window belongs to the object and exists before Open; the socket, the address and the
    // machine name come only with Open.
    EXPECT_NE(engine.Handle(), 0);
    EXPECT_EQ(engine.Discrimination(), "TWN");
    EXPECT_EQ(engine.Version(), 100);
    EXPECT_EQ(engine.SocketNo(), -1);
    EXPECT_EQ(engine.PortNo(), 51000);
    EXPECT_EQ(engine.BroadcastIP(), "");
    EXPECT_FALSE(engine.Security());
    EXPECT_EQ(engine.IPAddress(), "");
    EXPECT_EQ(engine.MachineName(), "");
    EXPECT_FALSE(engine.LoginStates());
    EXPECT_EQ(engine.LoginCount(), 0);
}

TEST(TransportLifecycleTest, OpenTakesTheIdentityAndStartsHousekeeping) {
    test::FakeLan lan;
    auto& host = lan.AddHost("ABCDEFGHIJKLMNOPQRST", "10.1.2.3");
    ProbeEngine engine(host);
    // Has to be set before Open, which binds the socket to the port.
    engine.SetPortNo(52000);
    ASSERT_TRUE(engine.Open());
    EXPECT_EQ(engine.SocketNo(), host.socket);
    EXPECT_EQ(host.port, 52000);
    // The host name has 20 characters and is cut to 15.
    EXPECT_EQ(engine.MachineName(), "ABCDEFGHIJKLMNO");
    EXPECT_EQ(engine.IPAddress(), "10.1.2.3");
    EXPECT_EQ(host.TimerInterval(TTellwaterNetwork::kHousekeepingTimer), 5000u);

    const int socket = engine.SocketNo();
    // A second Open is refused and must leave the socket in use untouched, not close or replace
    // it.
    EXPECT_FALSE(engine.Open());
    EXPECT_EQ(engine.SocketNo(), socket);
    EXPECT_EQ(host.socket, socket);
}

TEST(TransportLifecycleTest, FailedOpenLeavesNothingOpen) {
    for (bool noAddress : {false, true}) {
        SCOPED_TRACE(noAddress ? "no address" : "busy port");
        test::FakeLan lan;
        auto& host = lan.AddHost("PC01", "192.168.0.5");
        if (noAddress)
            host.address = "";
        else
            host.portBusy = true;
        ProbeEngine engine(host);
        EXPECT_FALSE(engine.Open());
        EXPECT_EQ(engine.SocketNo(), -1);
        EXPECT_EQ(host.socket, -1);
        // The timer and the identity are checked as well as the socket, so a failure halfway
        // through Open must leave none of them set.
        EXPECT_FALSE(host.TimerRunning(TTellwaterNetwork::kHousekeepingTimer));
        EXPECT_EQ(engine.MachineName(), "");
        EXPECT_EQ(engine.IPAddress(), "");
        // Both causes are removed whichever was set, and the same engine is tried again to show
        // that the failure left no state in the way.
        host.portBusy = false;
        host.address = "192.168.0.5";
        EXPECT_TRUE(engine.Open()) << "a later Open may succeed";
    }
}

TEST(TransportLifecycleTest, CloseResetsTheSessionAndKeepsTheSettings) {
    Segment s;
    ProbeEngine& e = s.receiver;
    e.SetHandleName("User");
    e.SetDiscrimination("Tellwater2");
    e.SetVersion(200);
    e.SetBroadcastIP("10.0.0.7");
    e.SetSecurity(true);
    e.SetMenu(true);
    e.SetAbsence(true);
    e.SetAbsenceMessage("away");
    // Puts packet 1 into the receive history, which the checks after Close and after the second
    // Open rely on.
    s.Inject(Datagrams(PlainFrame(PacketID(1) + "TWMESSAGE:X"))[0]);
    // Stands for a send still waiting for its answer. It is set on the host directly, so that only
    // Close could have stopped it.
    s.b.SetTimer(TTellwaterNetwork::kSendTimerBase + 1, 30000);
    s.lan.ClearSent();

    e.Close();
    // Logged in, so Close logs out first, scrambled as Security asks, with the direct copy.
    ASSERT_EQ(s.lan.sent.size(), 2u);
    EXPECT_EQ(wire::FormatIPv4(s.lan.sent[1].toIPv4), "10.0.0.7");
    const std::string& logout = s.lan.sent[0].bytes;
    EXPECT_EQ(s.lan.sent[0].from, "PC02");
    EXPECT_EQ(logout[1], '1');
    // Leaves out the number and the flag in front and the closing NUL, three bytes in all, so that
    // only hex digits reach Unscramble.
    EXPECT_NE(ProbeEngine::Unscramble(logout.substr(2, logout.size() - 3)).find("TWMESSAGE:LOGOUT"),
              std::string::npos);
    EXPECT_EQ(e.SocketNo(), -1);
    EXPECT_EQ(s.b.socket, -1);
    EXPECT_EQ(e.MachineName(), "");
    EXPECT_EQ(e.IPAddress(), "");
    EXPECT_EQ(e.AbsenceMessage(), "");
    EXPECT_FALSE(e.Absence());
    EXPECT_FALSE(e.LoginStates());
    EXPECT_EQ(e.LoginCount(), 0);
    EXPECT_FALSE(s.b.TimerRunning(TTellwaterNetwork::kHousekeepingTimer));
    EXPECT_TRUE(s.b.TimerRunning(TTellwaterNetwork::kSendTimerBase + 1)) << "pending sends keep their timers";
    EXPECT_EQ(e.HandleName(), "User");
    EXPECT_EQ(e.Discrimination(), "Tellwater2");
    EXPECT_EQ(e.Version(), 200);
    EXPECT_EQ(e.PortNo(), 51000);
    EXPECT_EQ(e.BroadcastIP(), "10.0.0.7");
    EXPECT_TRUE(e.Security());
    EXPECT_TRUE(e.Menu());
    EXPECT_EQ(e.RecvHistory(0).PacketID, PacketID(1)) << "Close keeps the receive history";

    ASSERT_TRUE(e.Open());
    EXPECT_EQ(e.RecvHistory(0).PacketID, "") << "Open clears it";
    // Close ended the login, so it has to be set again, or the repeated packet would be remembered
    // but not handled.
    e.SetLoggedIn(true);
    s.Inject(Datagrams(PlainFrame(PacketID(1) + "TWMESSAGE:X"))[0]);
    // The same packet ID as before Close is handled a second time, because Open emptied the
    // history.
    EXPECT_EQ(e.handled.size(), 2u);
}

TEST(TransportLifecycleTest, DestroyClosesAndRemovesTheWindow) {
    test::FakeLan lan;
    auto& host = lan.AddHost("PC01", "192.168.0.5");
    {
        // The inner block ends the engine while the host lives on to be examined. Close is not
        // called, so the destructor has to do that work.
        ProbeEngine engine(host);
        ASSERT_TRUE(engine.Open());
    }
    EXPECT_EQ(host.socket, -1);
    EXPECT_FALSE(host.HasHiddenWindow());
}

TEST(TransportLifecycleTest, WindowMessagesRouteBySocketEventAndTimerId) {
    Segment s;
    const std::string datagram = Datagrams(PlainFrame(PacketID(1) + "TWMESSAGE:X"))[0];
    // Goes straight into the inbox without a notification, so the messages posted below decide
    // alone whether it is read.
    s.b.inbox.push_back(Datagram{datagram, 0x0A000001});
    s.b.PostMessage(WM_TWN_SOCKET, static_cast<uintptr_t>(s.b.socket), 32);  // FD_CLOSE
    EXPECT_EQ(s.b.inbox.size(), 1u);
    // The low word of a socket message is the event and the high word an error code. The datagram
    // is read even though an error, 10054 (connection reset), is given with the event.
    s.b.PostMessage(WM_TWN_SOCKET, static_cast<uintptr_t>(s.b.socket), FD_READ | (10054 << 16));
    EXPECT_TRUE(s.b.inbox.empty());
    EXPECT_EQ(s.receiver.handled.size(), 1u);

    int timeouts = 0;
    s.receiver.OnErrorSend = [&](TTellwaterNetwork*, S Message, S MessageID, S MachineName, S Discrimination) {
        ++timeouts;
        EXPECT_EQ(Message, "hello");
        EXPECT_EQ(MessageID, "123456789012");
        EXPECT_EQ(MachineName, "PC07");
        EXPECT_EQ(Discrimination, "Tellwater2");
    };
    // The highest entry is chosen because its index equals the housekeeping timer's number; only
    // the added kSendTimerBase keeps the two apart.
    s.receiver.SetPending(255, TTWN_SendHistory{"hello", "123456789012", "PC07", "Tellwater2"});
    s.b.PostMessage(WM_TIMER, TTellwaterNetwork::kHousekeepingTimer, 0);
    EXPECT_EQ(timeouts, 0) << "timer 255 is the housekeeping timer, not entry 255";
    s.b.PostMessage(WM_TIMER, TTellwaterNetwork::kSendTimerBase + 255, 0);
    EXPECT_EQ(timeouts, 1);
    // The entry is cleared once its timeout has been reported.
    EXPECT_EQ(s.receiver.SendHistory(255).MachineName, "");
}

TEST(TransportLifecycleTest, RecvTimeTextUsesTheHostClock) {
    // Copied into a string because the next setlocale call may overwrite the text behind the
    // returned pointer. The "C" locale keeps AM and PM the same on every machine.
    const std::string saved = std::setlocale(LC_TIME, nullptr);
    std::setlocale(LC_TIME, "C");
    Segment s;
    s.lan.SetWallClock(2026, 3, 9, 14, 5, 6, 0);
    EXPECT_EQ(cp932::ToUtf8(s.receiver.RecvTimeText()), "2026年03月09日 PM 2時05分06秒");
    // Ten hours after 14:05:06 is 00:05:06 of the next day. The twelve-hour clock shows midnight
    // as AM 12, not 0, and hours below ten have no leading zero.
    s.lan.Advance(10 * 3600 * 1000);
    EXPECT_EQ(cp932::ToUtf8(s.receiver.RecvTimeText()), "2026年03月10日 AM 12時05分06秒");
    std::setlocale(LC_TIME, saved.c_str());
}

}  // namespace
}  // namespace tw

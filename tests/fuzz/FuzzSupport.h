#pragma once
// What the engine's fuzzers share: the addresses on the fake segment, frames cut into
// datagrams as a conforming sender cuts them, and the logged-in engine they feed.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "network/TellwaterNetwork.h"
#include "network/WireFormat.h"
#include "tests/support/FakeLan.h"

namespace tw::fuzz {

inline constexpr const char* kOwnAddress = "192.168.0.5";

// Senders 0-6 are other machines; 7 is the engine's own address.
inline std::string SenderAddress(unsigned index) {
    if (index == 7) return kOwnAddress;
    return "10.0.0." + std::to_string(index + 1);
}

// A packet ID as a sending copy builds it; number modulo 100000.
inline std::string PacketID(unsigned number) {
    char id[32];
    std::snprintf(id, sizeof id, "2026 1 5 9 3 7 42%5u", number % 100000);
    return id;
}

// The datagrams of a frame (length, then packet) as a conforming sender cuts it;
// scrambled with the low byte of offset when asked.
inline std::vector<std::string> Frame(const std::string& packet, bool scrambled, unsigned offset) {
    char length[16];
    std::snprintf(length, sizeof length, "%5zu", packet.size());
    std::string body = length + packet;
    TTellwaterNetwork::ReplaceAll("\r\n", "\\|", body);
    std::string frame;
    if (scrambled) {
        static const char* hex = "0123456789ABCDEF";
        frame = "1";
        frame += hex[(offset >> 4) & 15];
        frame += hex[offset & 15];
        for (unsigned char c : body) {
            const unsigned v = (c + offset) & 0xFF;
            frame += hex[v >> 4];
            frame += hex[v & 15];
        }
    } else {
        frame = "0" + body;
    }
    std::vector<std::string> datagrams;
    wire::CutFrame(frame, datagrams);
    return datagrams;
}

// Opens the engine on its host, absent with a message so that requests get answers,
// and logs it in.
inline bool OpenLoggedIn(TTellwaterNetwork& engine, test::FakeLan& lan) {
    engine.SetDiscrimination("Tellwater2");
    engine.SetHandleName("fuzz");
    engine.SetAbsence(true);
    engine.SetAbsenceMessage("away");
    if (!engine.Open()) return false;
    engine.Login();
    lan.DeliverAll();
    return true;
}

}  // namespace tw::fuzz

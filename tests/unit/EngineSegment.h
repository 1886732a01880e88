/*
 * Runs several engines against one simulated network and turns what they report into plain
 * strings. AddCopy gives each engine its own host on the shared lan, attaches the recording
 * handlers, then opens it and, if asked, logs it in. Start and Inject call DeliverAll to move the
 * packets, after which a test compares a copy's events, its login table or the messages kept in
 * lan.sent with expected text. Inject plays a peer that has no engine of its own.
 */
#pragma once
// Several engines on one fake segment, each recording its events as text lines, and
// helpers to craft incoming packets and to read back the messages that were sent.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "network/TellwaterNetwork.h"
#include "tests/support/FakeLan.h"

namespace tw::test {

// The engine's text parameters, spelt short for the recording handlers.
using S = const std::string&;

// The separator goes before each part but the first, so empty parts keep their place: {"a", "",
// "b"} gives "a||b". An empty list gives an empty string.
inline std::string Join(const std::vector<std::string>& parts, const char* separator = "|") {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? separator : "") + parts[i];
    return out;
}

inline std::string Flag(bool b) {
    return b ? "1" : "0";
}

// The message text of one unscrambled single-datagram packet: skips the fragment
// number, the flag, the five-character length and the 22-character packet ID.
inline std::string MessageOf(const std::string& datagram) {
    // The header takes 29 bytes, so a packet needs at least 30. A datagram that is not fragment 1
    // with flag '0' yields a marker text, which shows up in a failed comparison.
    constexpr size_t kHeader = 1 + 1 + 5 + 22;
    if (datagram.size() < kHeader + 1 || datagram[0] != '\x01' || datagram[1] != '0') return "<not a plain packet>";
    const size_t nul = datagram.find('\0', kHeader);
    return datagram.substr(kHeader, nul == std::string::npos ? std::string::npos : nul - kHeader);
}

// The host belongs to the lan and is only pointed to, while the engine is owned. The recording
// handlers keep the address of events, so a Copy must stay where it was created.
struct Copy {
    FakeHost* host = nullptr;
    std::unique_ptr<TTellwaterNetwork> twn;
    std::vector<std::string> events;

    // Events whose line starts with the prefix ("Login:", "Message:", ...).
    std::vector<std::string> EventsOf(const std::string& prefix) const {
        std::vector<std::string> out;
        // rfind with position 0 tests the start of the line only, so a prefix that turns up inside
        // a message text does not count.
        for (const auto& e : events)
            if (e.rfind(prefix, 0) == 0) out.push_back(e);
        return out;
    }
    std::vector<std::string> TableMachines() const {
        std::vector<std::string> out;
        for (int i = 0; i < twn->LoginCount(); ++i) {
            TTWN_LoginUserInformation info;
            twn->GetLoginUser(i, info);
            out.push_back(info.MachineName);
        }
        return out;
    }
    // One table entry as "Handle|Machine|IP|Kind|Version|Absence|Menu".
    std::string Entry(int i) const {
        TTWN_LoginUserInformation u;
        twn->GetLoginUser(i, u);
        return Join({u.HandleName, u.MachineName, u.IPAddress, u.Discrimination, std::to_string(u.Version),
                     Flag(u.Absence), Flag(u.Menu)});
    }
};

class EngineSegment : public ::testing::Test {
protected:
    // Copies "PC01".. at 10.0.0.1.., user names "User1".., kind "Tellwater2", Version 200.
    void Start(int count, bool login = true) {
        for (int i = 0; i < count; ++i) AddCopy(login);
        lan.DeliverAll();
    }

    Copy& AddCopy(bool login = true) {
        const int n = static_cast<int>(copies.size()) + 1;
        char name[16];
        std::snprintf(name, sizeof name, "PC%02d", n);
        auto c = std::make_unique<Copy>();
        c->host = &lan.AddHost(name, "10.0.0." + std::to_string(n));
        c->twn = std::make_unique<TTellwaterNetwork>(*c->host);
        c->twn->SetDiscrimination("Tellwater2");
        c->twn->SetVersion(200);
        c->twn->SetHandleName("User" + std::to_string(n));
        // The handlers must be in place before Open and Login, or events raised by those calls
        // would go unrecorded.
        Record(*c);
        EXPECT_TRUE(c->twn->Open());
        if (login) {
            EXPECT_TRUE(c->twn->Login());
        }
        // Only the unique_ptr moves into the vector, so the returned reference stays valid when
        // later copies make the vector grow.
        copies.push_back(std::move(c));
        return *copies.back();
    }

    Copy& operator[](size_t i) { return *copies[i]; }

    // Puts one plain packet holding the message into a copy's socket and handles it.
    void Inject(Copy& to, const std::string& message, const std::string& from = "10.0.0.200") {
        char head[64];
        // The length counts the packet ID as well as the message: 10 bytes of message give "
        // 32". The counter, padded to 22 characters, gives each injected packet a fresh ID,
        // because a repeated ID from one sender is taken as the same packet and handled once.
        std::snprintf(head, sizeof head, "%5zu%22d", message.size() + 22, ++injected_);
        lan.Inject(*to.host, std::string("\x01") + "0" + head + message + std::string(1, '\0'), from);
        lan.DeliverAll();
    }

    // Messages broadcast by a host, in order (direct copies left out).
    std::vector<std::string> Broadcasts(const Copy& from, const std::string& keyword = "") const {
        std::vector<std::string> out;
        for (const auto& s : lan.sent) {
            if (s.from != from.host->name || s.toIPv4 != 0xFFFFFFFFu) continue;
            std::string m = MessageOf(s.bytes);
            // The keyword must be the whole first field: "TWMESSAGE:LOGIN" matches
            // "TWMESSAGE:LOGIN&|..." but not "TWMESSAGE:LOGIN_OK&|...". An empty keyword lets
            // every broadcast through.
            if (keyword.empty() || m.rfind(keyword + "&|", 0) == 0 || m == keyword) out.push_back(m);
        }
        return out;
    }

    // Declared before copies so that it is destroyed after them: each engine holds a reference to
    // a host that lives in the lan.
    FakeLan lan;
    std::vector<std::unique_ptr<Copy>> copies;

private:
    // The handlers capture the events pointer and the small helpers by value, so nothing in them
    // refers to this function's locals once it returns.
    static void Record(Copy& c) {
        auto* e = &c.events;
        auto b = [](bool v) { return Flag(v); };
        // The receive time depends on the clock, so only its presence is recorded, which keeps the
        // expected lines constant.
        auto t = [](const std::string& recvTime) { return recvTime.empty() ? std::string("<no time>") : "T"; };
        TTellwaterNetwork& w = *c.twn;
        w.OnLogin = [e, b](TTellwaterNetwork*, S h, S m, S ip, S d, int32_t v, bool a, bool mn) {
            e->push_back("Login:" + Join({h, m, ip, d, std::to_string(v), b(a), b(mn)}));
        };
        // Here the machine name comes before the user name, the reverse of OnLogin, and the
        // recorded line keeps that order.
        w.OnInfoChange = [e, b](TTellwaterNetwork*, S m, S h, S ip, S d, int32_t v, bool a, bool mn) {
            e->push_back("InfoChange:" + Join({m, h, ip, d, std::to_string(v), b(a), b(mn)}));
        };
        w.OnLogout = [e](TTellwaterNetwork*, S h, S m, S ip, S d) { e->push_back("Logout:" + Join({h, m, ip, d})); };
        w.OnMessage = [e, t](TTellwaterNetwork*, S msg, S id, S h, S m, S d, S rt) {
            e->push_back("Message:" + Join({msg, id, h, m, d, t(rt)}));
        };
        w.OnMessageOk = [e](TTellwaterNetwork*, S id, S h, S m, S d) {
            e->push_back("MessageOk:" + Join({id, h, m, d}));
        };
        w.OnMessageOpen = [e](TTellwaterNetwork*, S id, S h, S m, S d) {
            e->push_back("MessageOpen:" + Join({id, h, m, d}));
        };
        w.OnAbsenceMessage = [e, t](TTellwaterNetwork*, S a, S h, S m, S d, S rt) {
            e->push_back("Absence:" + Join({a, h, m, d, t(rt)}));
        };
        w.OnMenuRequest = [e](TTellwaterNetwork*, S h, S m, S d) { e->push_back("MenuRequest:" + Join({h, m, d})); };
        w.OnMenuNothing = [e](TTellwaterNetwork*, S h, S m, S d) { e->push_back("MenuNothing:" + Join({h, m, d})); };
        w.OnInputSelect = [e](TTellwaterNetwork*, S msg, S list, S ret, S tag, S h, S m, S d) {
            e->push_back("InputSelect:" + Join({msg, list, ret, tag, h, m, d}));
        };
        w.OnInputLine = [e](TTellwaterNetwork*, S msg, S line, S tag, S h, S m, S d) {
            e->push_back("InputLine:" + Join({msg, line, tag, h, m, d}));
        };
        w.OnInputText = [e](TTellwaterNetwork*, S msg, S tag, S h, S m, S d) {
            e->push_back("InputText:" + Join({msg, tag, h, m, d}));
        };
        w.OnInputReturn = [e](TTellwaterNetwork*, S tag, S ret, S h, S m, S d) {
            e->push_back("InputReturn:" + Join({tag, ret, h, m, d}));
        };
        w.OnInputMessage = [e, t](TTellwaterNetwork*, S msg, S h, S m, S d, S rt) {
            e->push_back("InputMessage:" + Join({msg, h, m, d, t(rt)}));
        };
        w.OnErrorSend = [e](TTellwaterNetwork*, S msg, S id, S m, S d) {
            e->push_back("ErrorSend:" + Join({msg, id, m, d}));
        };
    }

    int injected_ = 0;
};

}  // namespace tw::test

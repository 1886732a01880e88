// Real-socket benchmarks, run by socket_bench.sh inside network namespaces:
//   blast IP PORT COUNT KIND       send COUNT one-datagram packets (KIND info or message)
//   floor-recv PORT COUNT GATE     plain recvfrom loop: datagrams per second
//   floor-reply PORT COUNT GATE    plain recvfrom loop that answers each datagram with one
//                                  broadcast of a MESSAGE_OK's size, as the engine does
//   engine-recv PORT COUNT GATE    the engine on the Qt host: packets handled per second
// The receivers bind, print "ready" and read nothing until the file GATE exists, so the
// whole blast waits in the socket buffer and the rate is the receiver's own.
//   echo PORT SECONDS              plain UDP echo server, answering the sender alone
//   bcast-echo PORT SECONDS        plain UDP echo server answering by broadcast to PORT,
//                                  as a MESSAGE_OK goes out
//   engine-answer PORT SECONDS     the bare engine on the Qt host, kind "Tellwater2",
//                                  answering MESSAGE with MESSAGE_OK
//   floor-rtt IP PORT COUNT        plain UDP round trips to an echo server
//   message-rtt IP PORT COUNT      MESSAGE -> MESSAGE_OK (or its echo) round trips from a
//                                  plain socket bound to PORT, to a receiver of kind
//                                  "Tellwater2" at IP: the same client for every answerer
//   logins IP COUNT                from namespace A (10.99.0.1): LOGIN of COUNT machines
//                                  (at most 255) to the copy at IP on port 51000, all at
//                                  once: the time to the LOGIN_OK of the last of them
//   logouts IP COUNT               LOGOUT of the same machines, then one HUZAI_CHECK: the
//                                  time to its answer, which leaves after every LOGOUT has
//                                  been handled
// Each measuring mode prints one line: "<mode> handled=N seconds=S rate=R",
// "<mode> count=N median_us=M mean_us=A answered=K" or "<mode> sent=N answered=K ms=T".

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "core/LocalIdentity.h"
#include "network/TellwaterNetwork.h"
#include "network/WireFormat.h"
#include "platform/QtEngineHost.h"
#include "tests/support/UdpTestSocket.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kIdleMs = 1500;  // a receiver gives up this long after the last datagram

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

sockaddr_in Address(const char* ip, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_aton(ip, &a.sin_addr);
    return a;
}

// One plain-text datagram carrying a whole packet, with a packet ID unique per index.
std::string Datagram(const std::string& message, int index) {
    tw::LocalTime t{2026, 1, 5, 1, 9, 3, index / 100000 % 60, 0};
    std::string packet = tw::wire::MakePacketID(t, static_cast<uint32_t>(index % 100000)) + message;
    char length[8];
    std::snprintf(length, sizeof length, "%5d", static_cast<int>(packet.size()));
    std::vector<std::string> datagrams;
    std::string frame = "0";
    frame.append(length).append(packet);
    tw::wire::CutFrame(frame, datagrams);
    return datagrams.front();
}

// "info": INFO_CHANGE from 200 machines whose handle changes every time, so each packet
// changes the table and raises one event. "message": MESSAGE to the receiver, which
// answers each with MESSAGE_OK and raises OnMessage.
std::string BenchMessage(const std::string& kind, int i, const std::string& receiverIp) {
    std::string machine = "BENCH" + std::to_string(i % 200);
    if (kind == "message")
        return tw::wire::BuildMessage(
            "MESSAGE", {receiverIp, "TellwaterBench", "blaster", machine, "10.99.0.1", "TellwaterPeer",
                        "MID" + std::to_string(100000000 + i), "ベンチマークの本文です " + std::to_string(i)});
    return tw::wire::BuildMessage(
        "INFO_CHANGE", {machine, "TellwaterPeer", "10.99.0.1", "handle" + std::to_string(i), "200", "0", "0"});
}

int Blast(const char* ip, uint16_t port, int count, const std::string& kind) {
    std::vector<std::string> datagrams;
    for (int i = 0; i < count; ++i) datagrams.push_back(Datagram(BenchMessage(kind, i, "10.99.0.2"), i));
    int fd = tw::test::UdpTestSocket(0);
    sockaddr_in to = Address(ip, port);
    auto start = Clock::now();
    int sent = 0;
    for (const std::string& d : datagrams)
        if (sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
            static_cast<ssize_t>(d.size()))
            ++sent;
    double s = Seconds(Clock::now() - start);
    std::printf("blast sent=%d seconds=%.4f rate=%.0f\n", sent, s, sent / s);
    close(fd);
    return 0;
}

void AwaitGate(const std::string& gate) {
    for (int i = 0; i < 6000 && access(gate.c_str(), F_OK) != 0; ++i) usleep(10000);
}

void Report(const char* mode, int handled, Clock::time_point first, Clock::time_point last) {
    double s = handled > 1 ? Seconds(last - first) : 0;
    std::printf("%s handled=%d seconds=%.4f rate=%.0f\n", mode, handled, s, s > 0 ? (handled - 1) / s : 0.0);
}

int FloorReceive(uint16_t port, int count, const std::string& gate) {
    int fd = tw::test::UdpTestSocket(port);
    timeval idle{kIdleMs / 1000, (kIdleMs % 1000) * 1000};
    std::printf("ready\n");
    std::fflush(stdout);
    AwaitGate(gate);
    char buffer[512];
    int handled = 0;
    Clock::time_point first{}, last{};
    timeval wait{30, 0};  // for the blaster to begin
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    while (handled < count) {
        if (recv(fd, buffer, sizeof buffer, 0) < 0) break;
        last = Clock::now();
        if (handled++ == 0) {
            first = last;
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &idle, sizeof idle);
        }
    }
    Report("floor-recv", handled, first, last);
    return 0;
}

// What the engine sends back for a MESSAGE of the blast, framed like it.
std::string ReplyDatagram(int index) {
    return Datagram(
        tw::wire::BuildMessage("MESSAGE_OK", {"10.99.0.1", "TellwaterPeer", "bench", "tw-b", "TellwaterBench",
                                              "MID" + std::to_string(100000000 + index)}),
        index);
}

uint32_t OwnAddress() {
    in_addr a{};
    inet_aton(tw::identity::LocalIPAddress().c_str(), &a);
    return a.s_addr;
}

// The floor of receiving with replies: each datagram of the blast is answered by one
// broadcast to the port, which comes back into this socket as the engine's answers come
// back into its own; those are read and passed over.
int FloorReply(uint16_t port, int count, const std::string& gate) {
    int fd = tw::test::UdpTestSocket(port);
    const uint32_t self = OwnAddress();
    const std::string reply = ReplyDatagram(1);
    sockaddr_in everyone = Address("255.255.255.255", port);
    timeval idle{kIdleMs / 1000, (kIdleMs % 1000) * 1000};
    std::printf("ready\n");
    std::fflush(stdout);
    AwaitGate(gate);
    char buffer[512];
    int handled = 0;
    Clock::time_point first{}, last{};
    timeval wait{30, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    while (handled < count) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        if (recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length) < 0) break;
        if (from.sin_addr.s_addr == self) continue;
        sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&everyone), sizeof everyone);
        last = Clock::now();
        if (handled++ == 0) {
            first = last;
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &idle, sizeof idle);
        }
    }
    Report("floor-reply", handled, first, last);
    return 0;
}

int EngineReceive(uint16_t port, int count, const std::string& gate) {
    tw::QtEngineHost host;
    tw::TTellwaterNetwork engine(host);
    engine.SetPortNo(port);
    engine.SetDiscrimination("TellwaterBench");
    if (!engine.Open() || !engine.Login()) {
        std::fprintf(stderr, "engine-recv: cannot open port %u\n", port);
        return 1;
    }
    int handled = 0;
    Clock::time_point first{}, last{};
    QEventLoop loop;
    auto count1 = [&] {
        last = Clock::now();
        if (handled++ == 0) first = last;
        if (handled == count) loop.quit();
    };
    engine.OnInfoChange = [&](tw::TTellwaterNetwork*, const std::string&, const std::string& HandleName,
                              const std::string&, const std::string&, int32_t, bool, bool) {
        if (HandleName.rfind("handle", 0) == 0) count1();
    };
    engine.OnLogin = [&](tw::TTellwaterNetwork*, const std::string& HandleName, const std::string&,
                         const std::string&, const std::string&, int32_t, bool, bool) {
        if (HandleName.rfind("handle", 0) == 0) count1();
    };
    engine.OnMessage = [&](tw::TTellwaterNetwork*, const std::string&, const std::string&, const std::string&,
                           const std::string&, const std::string&, const std::string&) { count1(); };
    QTimer idle;
    QObject::connect(&idle, &QTimer::timeout, &loop, [&] {
        if (handled > 0 && Clock::now() - last > std::chrono::milliseconds(kIdleMs)) loop.quit();
    });
    idle.start(100);
    QTimer::singleShot(30000, &loop, [&] {
        if (handled == 0) loop.quit();
    });
    std::printf("ready rcvbuf=%d\n", host.ReceiveBufferBytes());
    std::fflush(stdout);
    AwaitGate(gate);
    loop.exec();
    Report("engine-recv", handled, first, last);
    return 0;
}

// broadcast: answer to everyone on the port, as a MESSAGE_OK goes, instead of the sender.
int Echo(uint16_t port, int seconds, bool broadcast) {
    int fd = tw::test::UdpTestSocket(port);
    const uint32_t self = OwnAddress();
    sockaddr_in everyone = Address("255.255.255.255", port);
    timeval wait{seconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::printf("ready\n");
    std::fflush(stdout);
    char buffer[512];
    for (;;) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        ssize_t n = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0) break;
        if (!broadcast)
            sendto(fd, buffer, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), length);
        else if (from.sin_addr.s_addr != self)
            sendto(fd, buffer, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&everyone), sizeof everyone);
    }
    return 0;
}

// The engine as the program runs it, without the windows: answers every MESSAGE.
int EngineAnswer(uint16_t port, int seconds) {
    tw::QtEngineHost host;
    tw::TTellwaterNetwork engine(host);
    engine.SetPortNo(port);
    engine.SetDiscrimination("Tellwater2");
    engine.SetHandleName("bench");
    if (!engine.Open() || !engine.Login()) {
        std::fprintf(stderr, "engine-answer: cannot open port %u\n", port);
        return 1;
    }
    int messages = 0;
    engine.OnMessage = [&](tw::TTellwaterNetwork*, const std::string&, const std::string&, const std::string&,
                           const std::string&, const std::string&, const std::string&) { ++messages; };
    std::printf("ready\n");
    std::fflush(stdout);
    QTimer::singleShot(seconds * 1000, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    std::printf("engine-answer messages=%d\n", messages);
    return 0;
}

// extra: more fields for the same line, each with its leading space.
void ReportRtt(const char* mode, std::vector<double> us, const std::string& extra = "") {
    if (us.empty()) {
        std::printf("%s count=0%s\n", mode, extra.c_str());
        return;
    }
    std::sort(us.begin(), us.end());
    double mean = std::accumulate(us.begin(), us.end(), 0.0) / us.size();
    std::printf("%s count=%zu median_us=%.1f mean_us=%.1f%s\n", mode, us.size(), us[us.size() / 2], mean,
                extra.c_str());
}

int FloorRtt(const char* ip, uint16_t port, int count) {
    int fd = tw::test::UdpTestSocket(0);
    timeval wait{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_in to = Address(ip, port);
    // As large as the engine's MESSAGE datagram, so both carry the same bytes.
    std::string payload = Datagram(BenchMessage("message", 1, ip), 1);
    std::vector<double> us;
    char buffer[512];
    for (int i = 0; i < count; ++i) {
        auto start = Clock::now();
        sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        if (recv(fd, buffer, sizeof buffer, 0) < 0) continue;
        us.push_back(Seconds(Clock::now() - start) * 1e6);
    }
    ReportRtt("floor-rtt", us);
    return 0;
}

// One MESSAGE at a time to IP, each with its own packet and message ID; the answer is
// the first datagram from IP that carries the message ID (a MESSAGE_OK, or the echo).
// A bounded number of warm-up trips first, so both answerers start warm.
int MessageRtt(const char* ip, uint16_t port, int count) {
    int fd = tw::test::UdpTestSocket(port);
    timeval wait{0, 200000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_in to = Address(ip, port);
    const uint32_t answerer = to.sin_addr.s_addr;
    constexpr int kWarmUp = 50;
    std::vector<double> us;
    char buffer[513];
    int lost = 0;
    for (int i = 0; i < count + kWarmUp; ++i) {
        const std::string id = "MID" + std::to_string(200000000 + i);
        const std::string datagram =
            Datagram(tw::wire::BuildMessage("MESSAGE", {ip, "Tellwater2", "blaster", "tw-a", "10.99.0.1",
                                                        "TellwaterBench", id, "ベンチマークの本文です"}),
                     500000 + i);
        const auto start = Clock::now();
        sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        bool answered = false;
        while (!answered) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n = recvfrom(fd, buffer, 512, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (n < 0) break;
            buffer[n] = 0;
            answered = from.sin_addr.s_addr == answerer &&
                       std::string_view(buffer, static_cast<size_t>(n)).find(id) != std::string_view::npos;
        }
        if (!answered) {
            ++lost;
            continue;
        }
        if (i >= kWarmUp) us.push_back(Seconds(Clock::now() - start) * 1e6);
    }
    if (lost) std::fprintf(stderr, "message-rtt: %d trips unanswered\n", lost);
    // Answered counts the warm-up too: every message the answerer handled.
    ReportRtt("message-rtt", us, " answered=" + std::to_string(count + kWarmUp - lost));
    return 0;
}

// Machine i of the office: the names, handles and addresses of event_bench's burst.
std::string OfficeMachine(int i) {
    return "PC" + std::to_string(1000 - i);
}
std::string OfficeAddress(int i) {
    return "10.1.0." + std::to_string(i + 1);
}

// Reads datagrams until `done` says so or `seconds` have passed since the last one; the
// time from `start` to the datagram that ended it, or -1.
template <typename Done>
double AwaitAnswers(int fd, Clock::time_point start, double seconds, Done done) {
    char buffer[2048];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(seconds * 1000)) <= 0) return -1;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) continue;
        if (done(std::string_view(buffer, static_cast<size_t>(n))))
            return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
}

constexpr uint16_t kProgramPort = 51000;

int Logins(const char* ip, int count) {
    count = std::clamp(count, 1, 255);
    std::vector<std::string> datagrams;
    for (int i = 0; i < count; ++i) {
        std::string handle = "User" + std::to_string((i * 7919) % 1000);
        datagrams.push_back(Datagram(tw::wire::BuildMessage("LOGIN", {OfficeMachine(i), OfficeAddress(i),
                                                                      "Tellwater2", handle, "200", "0", "0"}),
                                     600000 + i));
    }
    const int fd = tw::test::UdpTestSocket(kProgramPort);
    const sockaddr_in to = Address(ip, kProgramPort);
    std::set<std::string> answered;
    const auto start = Clock::now();
    for (const std::string& d : datagrams)
        sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    // A LOGIN_OK names the address of the login it answers right after its keyword.
    const std::string keyword = "TWMESSAGE:LOGIN_OK&|";
    const double ms = AwaitAnswers(fd, start, 10, [&](std::string_view d) {
        const size_t at = d.find(keyword);
        if (at == std::string_view::npos) return false;
        const std::string_view rest = d.substr(at + keyword.size());
        const std::string address(rest.substr(0, rest.find("&|")));
        if (address.rfind("10.1.0.", 0) == 0) answered.insert(address);
        return static_cast<int>(answered.size()) == count;
    });
    std::printf("logins sent=%d answered=%zu ms=%.2f\n", count, answered.size(), ms);
    close(fd);
    return 0;
}

int Logouts(const char* ip, int count) {
    count = std::clamp(count, 1, 255);
    std::vector<std::string> datagrams;
    for (int i = 0; i < count; ++i)
        datagrams.push_back(Datagram(tw::wire::BuildMessage("LOGOUT", {OfficeMachine(i), "Tellwater2"}), 700000 + i));
    // The engine answers an absence check by itself, so the answer marks the moment the
    // logouts before it have been handled.
    datagrams.push_back(Datagram(
        tw::wire::BuildMessage("HUZAI_CHECK", {ip, "Tellwater2", "10.99.0.1", "TellwaterBench"}), 700000 + count));
    const int fd = tw::test::UdpTestSocket(kProgramPort);
    const sockaddr_in to = Address(ip, kProgramPort);
    const auto start = Clock::now();
    for (const std::string& d : datagrams)
        sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    const double ms = AwaitAnswers(fd, start, 10, [](std::string_view d) {
        return d.find("TWMESSAGE:HUZAI_MESSAGE&|10.99.0.1&|TellwaterBench&|") != std::string_view::npos;
    });
    std::printf("logouts sent=%d answered=%d ms=%.2f\n", count, ms >= 0 ? 1 : 0, ms);
    close(fd);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<std::string> a(argv + 1, argv + argc);
    auto n = [&](size_t i) { return i < a.size() ? std::atoi(a[i].c_str()) : 0; };
    auto s = [&](size_t i) { return i < a.size() ? a[i] : std::string(); };
    if (s(0) == "blast" && a.size() == 5) return Blast(a[1].c_str(), n(2), n(3), s(4));
    if (s(0) == "floor-recv" && a.size() == 4) return FloorReceive(n(1), n(2), s(3));
    if (s(0) == "floor-reply" && a.size() == 4) return FloorReply(n(1), n(2), s(3));
    if (s(0) == "engine-recv" && a.size() == 4) return EngineReceive(n(1), n(2), s(3));
    if (s(0) == "echo" && a.size() == 3) return Echo(n(1), n(2), false);
    if (s(0) == "bcast-echo" && a.size() == 3) return Echo(n(1), n(2), true);
    if (s(0) == "engine-answer" && a.size() == 3) return EngineAnswer(n(1), n(2));
    if (s(0) == "floor-rtt" && a.size() == 4) return FloorRtt(a[1].c_str(), n(2), n(3));
    if (s(0) == "message-rtt" && a.size() == 4) return MessageRtt(a[1].c_str(), n(2), n(3));
    if (s(0) == "logins" && a.size() == 3) return Logins(a[1].c_str(), n(2));
    if (s(0) == "logouts" && a.size() == 3) return Logouts(a[1].c_str(), n(2));
    std::fprintf(stderr, "usage: see the comment at the top of SocketBench.cpp\n");
    return 1;
}

// Real-socket benchmarks, run by socket_bench.sh inside network namespaces:
//   blast IP PORT COUNT KIND       send COUNT one-datagram packets (KIND info or message)
//   floor-recv PORT COUNT GATE     plain recvfrom loop: datagrams per second
//   engine-recv PORT COUNT GATE    the engine on the Qt host: packets handled per second
// The receivers bind, print "ready" and read nothing until the file GATE exists, so the
// whole blast waits in the socket buffer and the rate is the receiver's own.
//   echo PORT SECONDS              plain UDP echo server
//   floor-rtt IP PORT COUNT        plain UDP round trips to an echo server
//   engine-rtt MACHINE COUNT       MESSAGE -> MESSAGE_OK round trips on the Qt host
// Each measuring mode prints one line: "<mode> handled=N seconds=S rate=R" or
// "<mode> count=N median_us=M mean_us=A".

#include <arpa/inet.h>
#include <netinet/in.h>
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
#include <string>
#include <vector>

#include "network/TellwaterNetwork.h"
#include "network/WireFormat.h"
#include "platform/QtEngineHost.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kIdleMs = 1500;  // a receiver gives up this long after the last datagram
constexpr uint16_t kRttPort = 51000;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

int UdpSocket(uint16_t bindPort) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    int on = 1, big = 32 * 1024 * 1024;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // The same receive buffer the Qt host asks for, so the floor is not cut short by drops.
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &big, sizeof big) != 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(bindPort);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        std::perror("bind");
        std::exit(1);
    }
    return fd;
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
    int fd = UdpSocket(0);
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
    int fd = UdpSocket(port);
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

int Echo(uint16_t port, int seconds) {
    int fd = UdpSocket(port);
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
        sendto(fd, buffer, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), length);
    }
    return 0;
}

void ReportRtt(const char* mode, std::vector<double> us) {
    if (us.empty()) {
        std::printf("%s count=0\n", mode);
        return;
    }
    std::sort(us.begin(), us.end());
    double mean = std::accumulate(us.begin(), us.end(), 0.0) / us.size();
    std::printf("%s count=%zu median_us=%.1f mean_us=%.1f\n", mode, us.size(), us[us.size() / 2], mean);
}

int FloorRtt(const char* ip, uint16_t port, int count) {
    int fd = UdpSocket(0);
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

int EngineRtt(const std::string& machine, int count) {
    tw::QtEngineHost host;
    tw::TTellwaterNetwork engine(host);
    engine.SetPortNo(kRttPort);
    engine.SetDiscrimination("TellwaterBench");
    if (!engine.Open() || !engine.Login()) {
        std::fprintf(stderr, "engine-rtt: cannot open the port\n");
        return 1;
    }
    QEventLoop loop;
    std::string waitingFor;
    bool peerSeen = false, confirmed = false;
    engine.OnLogin = [&](tw::TTellwaterNetwork*, const std::string&, const std::string& MachineName,
                         const std::string&, const std::string&, int32_t, bool, bool) {
        if (MachineName == machine) {
            peerSeen = true;
            loop.quit();
        }
    };
    engine.OnMessageOk = [&](tw::TTellwaterNetwork*, const std::string& MessageID, const std::string&,
                             const std::string&, const std::string&) {
        if (MessageID != waitingFor) return;
        confirmed = true;
        loop.quit();
    };
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(10000);
    loop.exec();
    if (!peerSeen) {
        std::fprintf(stderr, "engine-rtt: %s did not appear\n", machine.c_str());
        return 1;
    }
    std::string kind;
    for (int i = 0; i < engine.LoginCount(); ++i) {
        tw::TTWN_LoginUserInformation info;
        engine.GetLoginUser(i, info);
        if (info.MachineName == machine) kind = info.Discrimination;
    }
    std::vector<double> us;
    for (int i = 0; i < count; ++i) {
        auto start = Clock::now();
        waitingFor = engine.SendMessage("ベンチマークの本文です " + std::to_string(i), machine, kind);
        if (waitingFor.empty()) break;
        confirmed = false;
        guard.start(2000);
        loop.exec();
        if (confirmed) us.push_back(Seconds(Clock::now() - start) * 1e6);
    }
    ReportRtt("engine-rtt", us);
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
    if (s(0) == "engine-recv" && a.size() == 4) return EngineReceive(n(1), n(2), s(3));
    if (s(0) == "echo" && a.size() == 3) return Echo(n(1), n(2));
    if (s(0) == "floor-rtt" && a.size() == 4) return FloorRtt(a[1].c_str(), n(2), n(3));
    if (s(0) == "engine-rtt" && a.size() == 3) return EngineRtt(s(1), n(2));
    std::fprintf(stderr, "usage: see the comment at the top of SocketBench.cpp\n");
    return 1;
}

// A hostile peer for the system tests and bench/bounded_bench.sh, run inside its
// network namespace:
//   burst IP COUNT          COUNT MESSAGEs to the client at IP as fast as the socket takes
//                           them; every MESSAGE_OK that comes back is matched to its
//                           message, and the time from sending to confirming is reported:
//                           "burst sent=N confirmed=M median_ms=A p99_ms=B max_ms=C
//                           within_1s=K"
//   requests IP COUNT BYTES COUNT INPUT_LINE requests whose handle name is BYTES long
//                           (fragmented as the wire wants): "requests sent=N"
// Plain sockets and the wire helpers only, so the sender costs the same in every run.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "network/WireFormat.h"
#include "tests/support/UdpTestSocket.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint16_t kPort = 51000;
constexpr const char* kOwnAddress = "10.99.0.2";
// How long confirmations are awaited after the last message went out.
constexpr auto kGrace = std::chrono::seconds(15);

// The datagrams of one packet, with a packet ID unique per index.
std::vector<std::string> Datagrams(const std::string& message, int index) {
    const tw::LocalTime t{2026, 1, 5, 1, 9, index / 6000 % 60, index / 100 % 60, 0};
    const std::string packet = tw::wire::MakePacketID(t, static_cast<uint32_t>(index % 100000)) + message;
    char length[8];
    std::snprintf(length, sizeof length, "%5d", static_cast<int>(packet.size()));
    std::string frame = "0";
    frame.append(length).append(packet);
    std::vector<std::string> datagrams;
    if (!tw::wire::CutFrame(frame, datagrams)) {
        std::fprintf(stderr, "packet too long\n");
        std::exit(1);
    }
    return datagrams;
}

std::string MessageId(int i) {
    char id[16];
    std::snprintf(id, sizeof id, "B%011d", i);
    return id;
}

// The message ID of a MESSAGE_OK, or "" for any other datagram.
std::string ConfirmedId(const char* data, size_t size) {
    const std::string text(data, strnlen(data, size));
    if (text.find("TWMESSAGE:MESSAGE_OK&|") == std::string::npos) return {};
    const size_t last = text.rfind("&|");
    return text.substr(last + 2);
}

void Send(int fd, const sockaddr_in& to, const std::string& d) {
    while (sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0) {
        if (errno != ENOBUFS && errno != EAGAIN) {
            std::perror("sendto");
            std::exit(1);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

// Reads every waiting MESSAGE_OK, for at most until.
void Collect(int fd, std::unordered_map<std::string, int>& index, const std::vector<Clock::time_point>& sentAt,
             std::vector<double>& latencyMs, int& confirmed, Clock::time_point until) {
    char buffer[2048];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(std::max<long long>(0, left))) <= 0) return;
        const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0) continue;
        const auto found = index.find(ConfirmedId(buffer, static_cast<size_t>(n)));
        if (found == index.end()) continue;
        const int i = found->second;
        if (latencyMs[static_cast<size_t>(i)] < 0) {
            latencyMs[static_cast<size_t>(i)] =
                std::chrono::duration<double, std::milli>(Clock::now() - sentAt[static_cast<size_t>(i)]).count();
            ++confirmed;
        }
    }
}

int Burst(const char* ip, int count) {
    std::vector<std::string> datagrams;
    std::unordered_map<std::string, int> index;
    for (int i = 0; i < count; ++i) {
        const std::string id = MessageId(i);
        index[id] = i;
        datagrams.push_back(
            Datagrams(tw::wire::BuildMessage("MESSAGE", {ip, "Tellwater2", "burst", "BURST", kOwnAddress,
                                                         "TellwaterBurst", id, "burst " + std::to_string(i)}),
                      i)
                .front());
    }
    const int fd = tw::test::UdpTestSocket(kPort);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kPort);
    inet_aton(ip, &to.sin_addr);

    std::vector<Clock::time_point> sentAt(static_cast<size_t>(count));
    std::vector<double> latencyMs(static_cast<size_t>(count), -1);
    int confirmed = 0;
    for (int i = 0; i < count; ++i) {
        sentAt[static_cast<size_t>(i)] = Clock::now();
        Send(fd, to, datagrams[static_cast<size_t>(i)]);
        // Confirmations are read as they come, so none waits behind the sending.
        if (i % 32 == 31) Collect(fd, index, sentAt, latencyMs, confirmed, Clock::now());
    }
    const auto deadline = Clock::now() + kGrace;
    while (confirmed < count && Clock::now() < deadline)
        Collect(fd, index, sentAt, latencyMs, confirmed, std::min(deadline, Clock::now() + kGrace));

    std::vector<double> got;
    for (double l : latencyMs)
        if (l >= 0) got.push_back(l);
    std::sort(got.begin(), got.end());
    auto at = [&](double q) { return got.empty() ? -1.0 : got[static_cast<size_t>(q * (got.size() - 1))]; };
    const auto within = std::count_if(got.begin(), got.end(), [](double l) { return l <= 1000; });
    std::printf("burst sent=%d confirmed=%d median_ms=%.1f p99_ms=%.1f max_ms=%.1f within_1s=%ld\n", count, confirmed,
                at(0.5), at(0.99), got.empty() ? -1.0 : got.back(), static_cast<long>(within));
    close(fd);
    return 0;
}

int Requests(const char* ip, int count, int bytes) {
    const std::string handle(static_cast<size_t>(bytes), 'W');
    const int fd = tw::test::UdpTestSocket(kPort);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kPort);
    inet_aton(ip, &to.sin_addr);
    int sent = 0;
    for (int i = 0; i < count; ++i) {
        const std::string message = tw::wire::BuildMessage(
            "INPUT_LINE", {ip, "Tellwater2", handle, "BURST", "TellwaterBurst", "R" + std::to_string(i),
                           "question " + std::to_string(i), "answer"});
        for (const std::string& d : Datagrams(message, 50000 + i)) {
            Send(fd, to, d);
            // The fragments of one request are reassembled per sender: keep them in order
            // and give the receiver's buffer time.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        ++sent;
    }
    std::printf("requests sent=%d\n", sent);
    close(fd);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "burst" && argc == 4) return Burst(argv[2], std::atoi(argv[3]));
    if (mode == "requests" && argc == 5) return Requests(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    std::fprintf(stderr, "usage: tw_burst_sender burst IP COUNT | requests IP COUNT BYTES\n");
    return 2;
}

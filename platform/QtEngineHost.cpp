#include "platform/QtEngineHost.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "core/LocalIdentity.h"
#include "core/LocaleTime.h"
#include "platform/SendWait.h"

namespace tw {

namespace {

// Bursts of LOGIN_OK answers arrive faster than one event-loop turn per datagram can
// read them; ask for far more than the default so the kernel keeps them waiting.
constexpr int kWantedReceiveBuffer = 32 * 1024 * 1024;
// A full send queue is waited for at most this long per frame (and per lone datagram),
// so that a long message cannot stall the event loop for seconds.
constexpr auto kSendWait = std::chrono::milliseconds(200);
constexpr uint32_t kLimitedBroadcast = 0xFFFFFFFFu;
constexpr auto kBatchBudget = std::chrono::microseconds(4000);
constexpr unsigned kClockEvery = 8;

bool QueueFull(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == ENOBUFS;
}

int GrowReceiveBuffer(int fd) {
    int wanted = kWantedReceiveBuffer;
    // SO_RCVBUFFORCE passes the rmem_max limit, but only with CAP_NET_ADMIN.
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &wanted, sizeof wanted) != 0) {
        for (int size = wanted; size >= 64 * 1024; size /= 2)
            if (setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) == 0) break;
    }
    int granted = 0;
    socklen_t length = sizeof granted;
    getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &length);
    return granted;
}

}  // namespace

QtEngineHost::QtEngineHost(QObject* parent)
    : QObject(parent), random_(static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count())) {}

QtEngineHost::~QtEngineHost() {
    // The engine may outlive us only in broken code; never post into it from here.
    DeallocateHWnd();
    CloseSocket();
}

int QtEngineHost::OpenSocket(uint16_t port) {
    if (socket_ != -1) return -1;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int on = 1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(port);
    if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        (observer_ && setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0)) {
        ::close(fd);
        return -1;
    }
    receiveBufferBytes_ = GrowReceiveBuffer(fd);
    socket_ = fd;
    // Level-triggered: the notifier asks again on the next turn while datagrams wait.
    notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QtEngineHost::SocketReadable);
    return fd;
}

void QtEngineHost::CloseSocket() {
    if (notifier_) {
        // The engine may close the socket from inside the notifier's own activation.
        notifier_->setEnabled(false);
        notifier_->deleteLater();
        notifier_ = nullptr;
    }
    if (socket_ != -1) ::close(socket_);
    socket_ = -1;
    batchNext_ = batchCount_ = 0;
    receiveBufferBytes_ = 0;
}

void QtEngineHost::SocketReadable() {
    // One event-loop turn per datagram costs more than the engine's work on it, and so
    // does one system call per datagram: a turn reads what waits in batches and hands it
    // on, bounded in time so that input, painting and timers are still served every few
    // milliseconds, well within a frame of the screen.
    // The clock is read every few datagrams: a datagram's work is a few microseconds, and
    // reading the clock for each would cost a noticeable part of it.
    const auto started = std::chrono::steady_clock::now();
    unsigned handed = 0;
    while (socket_ != -1 && HasWindow()) {
        if (batchNext_ == batchCount_ && !FillBatch()) return;
        while (batchNext_ < batchCount_ && socket_ != -1 && HasWindow()) {
            Post(WM_TWN_SOCKET, static_cast<uintptr_t>(socket_), FD_READ);
            if (++handed % kClockEvery == 0 && std::chrono::steady_clock::now() - started > kBatchBudget) {
                // The rest of the batch is no longer in the socket, so the notifier will
                // not ask for it: come back on the next turn.
                if (batchNext_ < batchCount_) QTimer::singleShot(0, this, &QtEngineHost::SocketReadable);
                return;
            }
        }
    }
}

bool QtEngineHost::InputWaiting() const {
    if (socket_ == -1) return false;
    if (batchNext_ < batchCount_) return true;
    pollfd p{socket_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

bool QtEngineHost::FillBatch() {
    batchNext_ = batchCount_ = 0;
    for (int i = 0; i < kBatchDatagrams; ++i) {
        batchIov_[i] = iovec{batchBuffers_[i], kDatagramBytes};
        batchHeaders_[i] = mmsghdr{};
        batchHeaders_[i].msg_hdr.msg_iov = &batchIov_[i];
        batchHeaders_[i].msg_hdr.msg_iovlen = 1;
        batchHeaders_[i].msg_hdr.msg_name = &batchSources_[i];
        batchHeaders_[i].msg_hdr.msg_namelen = sizeof batchSources_[i];
        if (observer_) {
            batchHeaders_[i].msg_hdr.msg_control = batchControl_[i];
            batchHeaders_[i].msg_hdr.msg_controllen = sizeof batchControl_[i];
        }
    }
    const int n = ::recvmmsg(socket_, batchHeaders_, kBatchDatagrams, MSG_DONTWAIT, nullptr);
    if (n <= 0) return false;
    batchCount_ = n;
    return true;
}

bool QtEngineHost::SendTo(std::string_view bytes, uint32_t ipv4, uint16_t port) {
    return SendAll(
        1, [bytes](size_t) { return bytes; }, ipv4, port);
}

bool QtEngineHost::SendDatagrams(const std::vector<std::string>& datagrams, uint32_t ipv4, uint16_t port) {
    return SendAll(
        datagrams.size(), [&datagrams](size_t i) { return std::string_view(datagrams[i]); }, ipv4, port);
}

bool QtEngineHost::SendAll(size_t count, const std::function<std::string_view(size_t)>& datagram, uint32_t ipv4,
                           uint16_t port) {
    if (socket_ == -1) return false;
    SendWaiting waiting;
    waiting.waitForRoom = [this](std::chrono::milliseconds left) {
        pollfd p{socket_, POLLOUT, 0};
        return ::poll(&p, 1, static_cast<int>(left.count())) > 0;
    };
    waiting.pause = [] {
        const timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    };
    const auto attempt = [&](size_t i) {
        if (SendOnce(datagram(i), ipv4, port)) return SendAttempt::Sent;
        if (errno == ENOBUFS) return SendAttempt::DeviceFull;
        return errno == EAGAIN || errno == EWOULDBLOCK ? SendAttempt::QueueFull : SendAttempt::Failed;
    };
    return SendAllWithin(count, attempt, waiting, kSendWait);
}

bool QtEngineHost::SendOnce(std::string_view bytes, uint32_t ipv4, uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(ipv4);
    to.sin_port = htons(port);
    const auto sent = [&](ssize_t n) {
        if (n == static_cast<ssize_t>(bytes.size())) return true;
        if (n >= 0) errno = EMSGSIZE;  // a datagram goes whole or not at all
        return false;
    };
    // As the routing table sends it, to the address in `to`.
    const auto plainSend = [&] {
        return sent(
            ::sendto(socket_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to));
    };
    if (ipv4 != kLimitedBroadcast || broadcastRoute_.index == 0) return plainSend();
    // Where the routing table sends the broadcast from the own address anyway, a plain
    // send does the same with less work per datagram. A route that went away since the
    // last look fails it, and the interface is named instead.
    if (PlainBroadcast()) {
        if (plainSend()) return true;
        if (errno != ENETUNREACH && errno != EHOSTUNREACH) return false;
        plainBroadcast_ = false;
    }

    // Naming the own interface sends the limited broadcast there even without a default
    // route, where the routing table alone answers "Network is unreachable".
    iovec iov{const_cast<char*>(bytes.data()), bytes.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr message{};
    message.msg_name = &to;
    message.msg_namelen = sizeof to;
    message.msg_iov = &iov;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = IPPROTO_IP;
    header->cmsg_type = IP_PKTINFO;
    header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    info.ipi_ifindex = static_cast<int>(broadcastRoute_.index);
    info.ipi_spec_dst.s_addr = htonl(broadcastRoute_.ownIPv4);
    std::memcpy(CMSG_DATA(header), &info, sizeof info);
    if (sent(::sendmsg(socket_, &message, 0))) return true;
    if (QueueFull(errno)) return false;
    // The own address has gone (renumbered, another network) until the engine takes up
    // the new one: the routing table's own choice of interface and source reaches
    // whoever is on the link now, where the old subnet's broadcast would reach nobody.
    const bool ownAddressGone = errno == ENETUNREACH || errno == EADDRNOTAVAIL || errno == EINVAL;
    if (ownAddressGone || broadcastRoute_.directedIPv4 == 0) return plainSend();
    // Where the interface cannot be named, its directed broadcast reaches the same hosts.
    to.sin_addr.s_addr = htonl(broadcastRoute_.directedIPv4);
    return plainSend();
}

bool QtEngineHost::PlainBroadcast() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    if (now.tv_sec != plainBroadcastSecond_) {
        plainBroadcastSecond_ = now.tv_sec;
        const identity::RouteChoice route = identity::RouteFor(kLimitedBroadcast);
        plainBroadcast_ = identity::RoutesBroadcastPlainly(broadcastRoute_, route);
    }
    return plainBroadcast_;
}

bool QtEngineHost::ReceiveFrom(Datagram& into) {
    if (socket_ == -1) return false;
    if (batchNext_ < batchCount_) {
        const int i = batchNext_++;
        // Longer than the 512-byte read: the read fails and the datagram is dropped.
        if (batchHeaders_[i].msg_hdr.msg_flags & MSG_TRUNC) return false;
        into.bytes.assign(batchBuffers_[i], std::min<size_t>(batchHeaders_[i].msg_len, kDatagramBytes));
        into.sourceIPv4 = ntohl(batchSources_[i].sin_addr.s_addr);
        if (observer_) Observe(batchHeaders_[i].msg_hdr, into.sourceIPv4);
        return true;
    }
    char buffer[kDatagramBytes];
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    // MSG_TRUNC makes the call return the datagram's real length.
    ssize_t n = 0;
    msghdr header{};
    if (observer_) {
        iovec iov{buffer, sizeof buffer};
        header.msg_name = &from;
        header.msg_namelen = fromLength;
        header.msg_iov = &iov;
        header.msg_iovlen = 1;
        header.msg_control = batchControl_[0];
        header.msg_controllen = sizeof batchControl_[0];
        n = ::recvmsg(socket_, &header, MSG_TRUNC);
    } else {
        n = ::recvfrom(socket_, buffer, sizeof buffer, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromLength);
    }
    if (n < 0 || static_cast<size_t>(n) > sizeof buffer) return false;
    into.bytes.assign(buffer, static_cast<size_t>(n));
    into.sourceIPv4 = ntohl(from.sin_addr.s_addr);
    if (observer_) Observe(header, into.sourceIPv4);
    return true;
}

void QtEngineHost::Observe(const msghdr& header, uint32_t sourceIPv4) {
    ReceivedVia via;
    via.sourceIPv4 = sourceIPv4;
    for (const cmsghdr* c = CMSG_FIRSTHDR(&header); c;
         c = CMSG_NXTHDR(const_cast<msghdr*>(&header), const_cast<cmsghdr*>(c))) {
        if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_PKTINFO || c->cmsg_len < CMSG_LEN(sizeof(in_pktinfo)))
            continue;
        in_pktinfo info{};
        std::memcpy(&info, CMSG_DATA(c), sizeof info);
        via.destinationIPv4 = ntohl(info.ipi_addr.s_addr);
        via.interfaceIndex = static_cast<unsigned>(info.ipi_ifindex);
    }
    observer_(via);
}

bool QtEngineHost::SetTimer(unsigned id, unsigned ms) {
    QTimer*& timer = timers_[id];
    if (!timer) {
        timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, id] { Post(WM_TIMER, id, 0); });
    }
    timer->start(static_cast<int>(ms));
    return true;
}

void QtEngineHost::KillTimer(unsigned id) {
    // Stopped, not deleted: this may run inside the very timer's timeout.
    auto it = timers_.find(id);
    if (it != timers_.end()) it->second->stop();
}

void QtEngineHost::GetTimeDesignators(std::string& am, std::string& pm) {
    LocaleAmPm(am, pm);
}

LocalTime QtEngineHost::GetLocalTime() {
    // Every packet ID wants the local time; the time zone conversion stats the zone
    // file each call, so it runs once per wall-clock second and the milliseconds are
    // added to the cached second.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec != cachedSecond_) {
        tm local{};
        localtime_r(&now.tv_sec, &local);
        cachedSecond_ = now.tv_sec;
        cachedTime_ = LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday,
                                local.tm_hour,        local.tm_min,     local.tm_sec,  0};
    }
    LocalTime t = cachedTime_;
    t.milliseconds = static_cast<int>(now.tv_nsec / 1000000);
    return t;
}

std::chrono::steady_clock::time_point QtEngineHost::Now() {
    return std::chrono::steady_clock::now();
}

std::string QtEngineHost::GetComputerName() {
    return identity::MachineName();
}

std::string QtEngineHost::GetLocalIPAddress() {
    address_ = identity::LocalIPAddress();
    broadcastRoute_ = identity::BroadcastRouteFor(address_);
    plainBroadcastSecond_ = -1;
    return address_;
}

std::string QtEngineHost::RecheckIPAddress() {
    identity::BroadcastRoute route = identity::BroadcastRouteFor(address_);
    if (route.index == 0) {
        std::string address = identity::LocalIPAddress(false);
        if (address.empty()) return "";
        address_ = std::move(address);
        route = identity::BroadcastRouteFor(address_);
    }
    if (route.index != broadcastRoute_.index || route.ownIPv4 != broadcastRoute_.ownIPv4 ||
        route.directedIPv4 != broadcastRoute_.directedIPv4) {
        broadcastRoute_ = route;
        plainBroadcastSecond_ = -1;
    }
    return address_;
}

uint32_t QtEngineHost::Random(uint32_t below) {
    if (below == 0) return 0;
    return std::uniform_int_distribution<uint32_t>(0, below - 1)(random_);
}

}  // namespace tw

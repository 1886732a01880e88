#pragma once
// The engine host of the running program: a POSIX UDP socket watched by the Qt event
// loop, one QTimer per timer id, the wall and steady clocks and the local identity.

#include <netinet/in.h>
#include <sys/socket.h>

#include <QObject>
#include <ctime>
#include <functional>
#include <map>
#include <random>

#include "core/LocalIdentity.h"
#include "network/EngineHost.h"

class QSocketNotifier;
class QTimer;

namespace tw {

class QtEngineHost : public QObject, public EngineHost {
    Q_OBJECT
public:
    explicit QtEngineHost(QObject* parent = nullptr);
    ~QtEngineHost() override;

    int OpenSocket(uint16_t port) override;
    void CloseSocket() override;
    bool SendTo(std::string_view bytes, uint32_t ipv4, uint16_t port) override;
    bool SendDatagrams(const std::vector<std::string>& datagrams, uint32_t ipv4, uint16_t port) override;
    bool ReceiveFrom(Datagram& into) override;
    bool SetTimer(unsigned id, unsigned ms) override;
    void KillTimer(unsigned id) override;
    LocalTime GetLocalTime() override;
    void GetTimeDesignators(std::string& am, std::string& pm) override;
    std::chrono::steady_clock::time_point Now() override;
    std::string GetComputerName() override;
    std::string GetLocalIPAddress() override;
    // The address stays while an interface that is up still holds it; once none does,
    // the interfaces are read again (the host name is not resolved: no waiting).
    std::string RecheckIPAddress() override;
    uint32_t Random(uint32_t below) override;

    // The receive buffer the kernel granted, in bytes (0 while closed).
    int ReceiveBufferBytes() const { return receiveBufferBytes_; }
    // Datagrams wait to be handed to the engine: read already, or still in the socket.
    bool InputWaiting() const;

    // How one datagram came: its sender, the address it was sent to (a broadcast address
    // or the own one; 0 when the system did not say) and the interface it came in on.
    struct ReceivedVia {
        uint32_t sourceIPv4 = 0;  // host byte order, as the other two
        uint32_t destinationIPv4 = 0;
        unsigned interfaceIndex = 0;
    };
    // Told of every datagram just before the engine reads it. Set before the socket is
    // opened: it asks the system for each datagram's destination (IP_PKTINFO).
    void SetReceiveObserver(std::function<void(const ReceivedVia&)> observer) { observer_ = std::move(observer); }

private:
    static constexpr int kBatchDatagrams = 64;
    static constexpr size_t kDatagramBytes = 512;

    void SocketReadable();
    // Reads up to kBatchDatagrams waiting datagrams with one call; false when none waits.
    bool FillBatch();
    // Datagrams in order, waiting for a full send queue a bounded time for all of them.
    bool SendAll(size_t count, const std::function<std::string_view(size_t)>& datagram, uint32_t ipv4, uint16_t port);
    // One attempt; the limited broadcast leaves through the own interface. Sets errno.
    bool SendOnce(std::string_view bytes, uint32_t ipv4, uint16_t port);

    int socket_ = -1;
    int receiveBufferBytes_ = 0;
    // Datagrams read but not yet handed to the engine: batchNext_ up to batchCount_.
    mmsghdr batchHeaders_[kBatchDatagrams];
    iovec batchIov_[kBatchDatagrams];
    sockaddr_in batchSources_[kBatchDatagrams];
    char batchBuffers_[kBatchDatagrams][kDatagramBytes];
    // Room for each datagram's destination, used only with an observer.
    alignas(cmsghdr) char batchControl_[kBatchDatagrams][CMSG_SPACE(sizeof(in_pktinfo))];
    std::function<void(const ReceivedVia&)> observer_;
    void Observe(const msghdr& header, uint32_t sourceIPv4);
    int batchNext_ = 0;
    int batchCount_ = 0;
    std::string address_;                      // the own address last handed out
    identity::BroadcastRoute broadcastRoute_;  // of the own address, found with it
    // Whether the routing table itself sends the limited broadcast out of the own
    // interface from the own address, so that it can go without naming the interface;
    // looked at again once a second.
    bool plainBroadcast_ = false;
    time_t plainBroadcastSecond_ = -1;
    bool PlainBroadcast();
    QSocketNotifier* notifier_ = nullptr;
    std::map<unsigned, QTimer*> timers_;
    std::mt19937 random_;
    time_t cachedSecond_ = -1;
    LocalTime cachedTime_;
};

}  // namespace tw

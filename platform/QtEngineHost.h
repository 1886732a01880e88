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

#include "network/EngineHost.h"
#include "core/LocalIdentity.h"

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
    uint32_t Random(uint32_t below) override;

    // The receive buffer the kernel granted, in bytes (0 while closed).
    int ReceiveBufferBytes() const { return receiveBufferBytes_; }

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
    int batchNext_ = 0;
    int batchCount_ = 0;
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

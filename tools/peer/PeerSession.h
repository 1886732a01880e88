#pragma once
// One run of the tool: the engine on the Qt host, logged in with the options given,
// every event turned into a JSON line, and bounded waits on the event loop.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "network/TellwaterNetwork.h"
#include "platform/QtEngineHost.h"
#include "tools/peer/PeerOptions.h"

namespace tw::peer {

// The engine, with the requests that service programs send and the engine has no
// operation for (INPUT_LINE, INPUT_TEXT, INPUT_SELECT, INPUT_MESSAGE).
class PeerEngine : public TTellwaterNetwork {
public:
    using TTellwaterNetwork::TTellwaterNetwork;
    // Sends TWMESSAGE:type to (machine, kind) with the requester's fields in front of
    // tail. False when not logged in, the machine is unknown or the broadcast failed.
    bool SendServiceRequest(const std::string& type, const std::string& machine, const std::string& kind,
                            const std::vector<std::string>& tail);
};

class PeerSession {
public:
    // Every event of the engine, as a UTF-8 JSON line.
    using EventSink = std::function<void(const std::string& json)>;

    explicit PeerSession(const Options& options);
    ~PeerSession();

    // Opens the socket and logs in; on failure returns false and sets error.
    bool Start(std::string& error);
    PeerEngine& Engine() { return *engine_; }
    QtEngineHost& Host() { return *host_; }

    // Receives every event line; without a sink only menu requests are printed (to stderr).
    void SetEventSink(EventSink sink) { sink_ = std::move(sink); }
    // Runs the event loop until done() holds, the time is up or a stop signal came.
    // Returns done().
    bool WaitFor(const std::function<bool()>& done, double seconds);
    // Runs the event loop for the whole time (or until a stop signal).
    void RunFor(double seconds) {
        WaitFor([] { return false; }, seconds);
    }
    bool StopRequested() const;

    // The first peer-table entry of the machine (with that kind when kind is not empty).
    bool FindPeer(const std::string& machine, const std::string& kind, TTWN_LoginUserInformation& peer) const;
    // Waits until the machine (and kind) is in the peer table.
    bool WaitForPeer(const std::string& machine, const std::string& kind, double seconds,
                     TTWN_LoginUserInformation& peer);

private:
    void BindEvents();
    void Emit(const std::string& json);
    void Poke();

    Options options_;
    std::unique_ptr<QtEngineHost> host_;
    std::unique_ptr<PeerEngine> engine_;
    EventSink sink_;
    std::function<void()> poke_;
};

// Installs SIGINT/SIGTERM handlers that end every wait of a session. SIGPIPE is
// ignored: a closed output shows as a failed write, which the command decides about.
void InstallStopSignals();
// Ends every wait of a session, as a stop signal does.
void RequestStop();

}  // namespace tw::peer

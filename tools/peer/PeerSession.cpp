/*
 * Runs one login of the engine inside Qt's event loop and turns its events into JSON lines. The
 * constructor binds the handlers, Start configures, opens and logs in, and the destructor closes.
 * The events bound here end in Emit, which hands the line to the sink, if there is one, and then
 * pokes the wait in progress. WaitFor tests its condition again on that poke, so waits end on
 * events and not by polling. Signals and a closed output share one flag, which a timer inside
 * WaitFor looks at, because a signal handler may not call into Qt.
 */
#include "tools/peer/PeerSession.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <initializer_list>
#include <utility>

#include "core/Cp932.h"
#include "network/WireFormat.h"
#include "tools/peer/PeerJson.h"

namespace tw::peer {

namespace {

// The engine's text parameters, spelt short for the handlers below.
using S = const std::string&;

// The type a signal handler may write to. It belongs to the process, not to a session, and is
// never cleared: once set, a wait whose condition does not already hold gives up at once.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void OnStopSignal(int) {
    stopSignal = 1;
}

std::string U(const std::string& cp932) {
    return cp932::ToUtf8(cp932);
}

// The texts of an event after its fixed fields, in order; each is turned into UTF-8.
using Texts = std::initializer_list<std::pair<const char*, S>>;

// The pairs hold references, not copies, so the list must be used up within the call that builds
// it. The object is changed in place and returned for chaining.
JsonObject& AddTexts(JsonObject& o, Texts texts) {
    for (const auto& [key, text] : texts) o.Add(key, U(text));
    return o;
}

// A service request, a message or an answer: the same four fields after the addressing,
// then the event's own texts.
JsonObject From(const char* event, S HandleName, S MachineName, S Discrimination, Texts texts = {}) {
    JsonObject o;
    o.Add("event", event);
    AddTexts(o, {{"HandleName", HandleName}, {"MachineName", MachineName}, {"Discrimination", Discrimination}});
    // AddTexts returns a reference to the local o, but From returns by value, so the caller gets a
    // copy.
    return AddTexts(o, texts);
}

// A login or a change of a peer's details: the peer's whole table entry.
std::string Presence(const char* event, S HandleName, S MachineName, S IPAddress, S Discrimination, int32_t Version,
                     bool Absence, bool Menu) {
    return From(event, HandleName, MachineName, Discrimination, {{"IPAddress", IPAddress}})
        .Add("Version", Version)
        .Add("Absence", Absence)
        .Add("Menu", Menu)
        .Text();
}

}  // namespace

void InstallStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // Writing to a closed pipe would otherwise kill the process before it could log out. Ignored,
    // the signal turns into a write error, which PrintLine reports and Watch answers with
    // RequestStop.
    signal(SIGPIPE, SIG_IGN);
}

void RequestStop() {
    stopSignal = 1;
}

// Sends a request that names this peer as its origin, with tail holding the fields particular to
// the type. False when the machine has no address in the table, when not logged in, or when the
// packet could not be sent.
bool PeerEngine::SendServiceRequest(const std::string& type, const std::string& machine, const std::string& kind,
                                    const std::vector<std::string>& tail) {
    std::string address = FindIPAddress(machine);
    if (address.empty() || !FLoginStates) return false;
    // The order is the wire order: the target's address and kind, then this side's handle, machine
    // and kind.
    std::vector<std::string> fields = {address, kind, FHandleName, FMachineName, FDiscrimination};
    fields.insert(fields.end(), tail.begin(), tail.end());
    return SendPacket(wire::BuildMessage(type, fields), "");
}

// engine_ is built from *host_, so host_ must be declared before it in the class. The handlers
// capture this, which ties them to the session's address: it must not be copied or moved.
PeerSession::PeerSession(const Options& options)
    : options_(options), host_(std::make_unique<QtEngineHost>()), engine_(std::make_unique<PeerEngine>(*host_)) {
    // An error goes to stderr as well as to the sink, so it is seen under commands that set no
    // sink.
    host_->SetErrorHandler([this](const std::string& text) {
        Emit(JsonObject().Add("event", "Error").Add("Text", U(text)).Text());
        std::fprintf(stderr, "tellwater-peer: %s\n", U(text).c_str());
    });
    BindEvents();
}

PeerSession::~PeerSession() {
    engine_->Close();  // logs out first when logged in
}

// Applies the options in an order that matters: port, kind and the other settings before Open,
// handle and absence after it, and Login last. On false, error holds a text for the user, and the
// destructor still closes the engine.
bool PeerSession::Start(std::string& error) {
    PeerEngine& e = *engine_;
    e.SetPortNo(options_.port);
    e.SetDiscrimination(cp932::FromUtf8(options_.kind));
    std::string direct;
    // The separator goes in front of each address but the first; without --direct the text stays
    // empty.
    for (const std::string& d : options_.direct) direct += (direct.empty() ? "" : wire::kSeparator) + d;
    e.SetBroadcastIP(direct);
    e.SetSecurity(options_.scramble);
    e.SetMenu(options_.menu);
    if (!e.Open()) {
        error = "cannot open UDP port " + std::to_string(options_.port) + " (in use, or no IPv4 address)";
        return false;
    }
    // The default handle comes from the engine and is already CP932, so only a typed one is
    // converted. It is read after Open.
    e.SetHandleName(options_.handle.empty() ? e.MachineName() : cp932::FromUtf8(options_.handle));
    if (options_.absent) {
        e.SetAbsence(true);
        e.SetAbsenceMessage(cp932::FromUtf8(*options_.absent));
    }
    if (!e.Login()) {
        error = "cannot send on UDP port " + std::to_string(options_.port);
        return false;
    }
    return true;
}

// The sink comes first, so the line of the event that ends a wait is out before the wait returns.
// The poke happens without a sink too; Send and Ask depend on that.
void PeerSession::Emit(const std::string& json) {
    if (sink_) sink_(json);
    Poke();
}

void PeerSession::Poke() {
    if (poke_) poke_();
}

bool PeerSession::StopRequested() const {
    return stopSignal != 0;
}

// Runs the event loop until done() holds, the time is up or a stop is requested, and returns
// whether done() holds. It needs a running QCoreApplication. done() is called many times, so it
// must be cheap and repeatable. A condition that already holds wins over a pending stop.
bool PeerSession::WaitFor(const std::function<bool()>& done, double seconds) {
    if (done()) return true;
    if (StopRequested()) return false;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    // ParseSeconds caps user times at 604800 s, or 604800000 ms, which fits an int.
    deadline.start(static_cast<int>(seconds * 1000));
    // Signals only set a flag; look at it now and then.
    QTimer stopCheck;
    QObject::connect(&stopCheck, &QTimer::timeout, &loop, [&] {
        if (StopRequested()) loop.quit();
    });
    stopCheck.start(100);
    // The lambda refers to done and loop, which die with this call, so the old value must be put
    // back before returning. Saving it also lets a wait started from inside an event handler
    // restore the outer one.
    auto previous = poke_;
    poke_ = [&] {
        if (done()) loop.quit();
    };
    loop.exec();
    poke_ = previous;
    // Asked once more, so a condition met just as the deadline or a stop ended the loop still
    // counts.
    return done();
}

// Takes the first entry that matches exactly; the texts are compared as CP932. An empty kind
// matches any. peer is left untouched when nothing matches.
bool PeerSession::FindPeer(const std::string& machine, const std::string& kind,
                           TTWN_LoginUserInformation& peer) const {
    for (int i = 0; i < engine_->LoginCount(); ++i) {
        TTWN_LoginUserInformation info;
        engine_->GetLoginUser(i, info);
        if (info.MachineName == machine && (kind.empty() || info.Discrimination == kind)) {
            peer = info;
            return true;
        }
    }
    return false;
}

// peer is filled by the condition itself, as a copy of the entry found by the last test.
bool PeerSession::WaitForPeer(const std::string& machine, const std::string& kind, double seconds,
                              TTWN_LoginUserInformation& peer) {
    return WaitFor([&] { return FindPeer(machine, kind, peer); }, seconds);
}

// Called once, from the constructor, so that Send and Ask find these handlers in place when they
// wrap them. Handlers are bound even for events no command waits for, since watch prints them.
void PeerSession::BindEvents() {
    PeerEngine& e = *engine_;
    e.OnLogin = [this](TTellwaterNetwork*, S HandleName, S MachineName, S IPAddress, S Discrimination,
                       int32_t Version, bool Absence, bool Menu) {
        Emit(Presence("Login", HandleName, MachineName, IPAddress, Discrimination, Version, Absence, Menu));
    };
    e.OnLogout = [this](TTellwaterNetwork*, S HandleName, S MachineName, S IPAddress, S Discrimination) {
        Emit(From("Logout", HandleName, MachineName, Discrimination, {{"IPAddress", IPAddress}}).Text());
    };
    // MachineName comes before HandleName here, the reverse of OnLogin. Both are strings, so the
    // compiler would not notice a swap; Presence takes the handle first.
    e.OnInfoChange = [this](TTellwaterNetwork*, S MachineName, S HandleName, S IPAddress, S Discrimination,
                            int32_t Version, bool Absence, bool Menu) {
        Emit(Presence("InfoChange", HandleName, MachineName, IPAddress, Discrimination, Version, Absence, Menu));
    };
    e.OnMessage = [this](TTellwaterNetwork*, S Message, S MessageID, S HandleName, S MachineName, S Discrimination,
                         S RecvTime) {
        Emit(From("Message", HandleName, MachineName, Discrimination,
                  {{"MessageID", MessageID}, {"Message", Message}, {"RecvTime", RecvTime}})
                 .Text());
    };
    e.OnMessageOk = [this](TTellwaterNetwork*, S MessageID, S HandleName, S MachineName, S Discrimination) {
        Emit(From("MessageOk", HandleName, MachineName, Discrimination, {{"MessageID", MessageID}}).Text());
    };
    e.OnMessageOpen = [this](TTellwaterNetwork*, S MessageID, S HandleName, S MachineName, S Discrimination) {
        Emit(From("MessageOpen", HandleName, MachineName, Discrimination, {{"MessageID", MessageID}}).Text());
    };
    e.OnAbsenceMessage = [this](TTellwaterNetwork*, S AbsenceMessage, S HandleName, S MachineName, S Discrimination,
                                S RecvTime) {
        Emit(From("AbsenceMessage", HandleName, MachineName, Discrimination,
                  {{"AbsenceMessage", AbsenceMessage}, {"RecvTime", RecvTime}})
                 .Text());
    };
    // Bound only with --menu.
    if (options_.menu) {
        e.OnMenuRequest = [this](TTellwaterNetwork*, S HandleName, S MachineName, S Discrimination) {
            std::string line = From("MenuRequest", HandleName, MachineName, Discrimination).Text();
            // Without a sink the request would go unseen, so it is shown on stderr, leaving stdout
            // to the command's own result.
            if (!sink_) std::fprintf(stderr, "%s\n", line.c_str());
            Emit(line);
        };
    }
    e.OnMenuNothing = [this](TTellwaterNetwork*, S HandleName, S MachineName, S Discrimination) {
        Emit(From("MenuNothing", HandleName, MachineName, Discrimination).Text());
    };
    // SelectDiscrimination, like LineDiscrimination and TextDiscrimination below, is the tag of
    // the request, which the reply command takes as TAG.
    e.OnInputSelect = [this](TTellwaterNetwork*, S Message, S SelectList, S SelectReturn, S SelectDiscrimination,
                             S HandleName, S MachineName, S Discrimination) {
        Emit(From("InputSelect", HandleName, MachineName, Discrimination,
                  {{"SelectDiscrimination", SelectDiscrimination},
                   {"Message", Message},
                   {"SelectList", SelectList},
                   {"SelectReturn", SelectReturn}})
                 .Text());
    };
    e.OnInputLine = [this](TTellwaterNetwork*, S Message, S MessageLine, S LineDiscrimination, S HandleName,
                           S MachineName, S Discrimination) {
        Emit(From("InputLine", HandleName, MachineName, Discrimination,
                  {{"LineDiscrimination", LineDiscrimination}, {"Message", Message}, {"MessageLine", MessageLine}})
                 .Text());
    };
    e.OnInputText = [this](TTellwaterNetwork*, S Message, S TextDiscrimination, S HandleName, S MachineName,
                           S Discrimination) {
        Emit(From("InputText", HandleName, MachineName, Discrimination,
                  {{"TextDiscrimination", TextDiscrimination}, {"Message", Message}})
                 .Text());
    };
    e.OnInputReturn = [this](TTellwaterNetwork*, S InputDiscrimination, S InputReturn, S HandleName, S MachineName,
                             S Discrimination) {
        Emit(From("InputReturn", HandleName, MachineName, Discrimination,
                  {{"InputDiscrimination", InputDiscrimination}, {"InputReturn", InputReturn}})
                 .Text());
    };
    e.OnInputMessage = [this](TTellwaterNetwork*, S Message, S HandleName, S MachineName, S Discrimination,
                              S RecvTime) {
        Emit(From("InputMessage", HandleName, MachineName, Discrimination,
                  {{"Message", Message}, {"RecvTime", RecvTime}})
                 .Text());
    };
    e.OnErrorSend = [this](TTellwaterNetwork*, S Message, S MessageID, S MachineName, S Discrimination) {
        // From is not used because this event brings no HandleName. The object needs a name
        // because AddTexts takes a non-const reference, which a temporary cannot bind to.
        JsonObject o;
        o.Add("event", "ErrorSend");
        Emit(AddTexts(o, {{"MachineName", MachineName},
                          {"Discrimination", Discrimination},
                          {"MessageID", MessageID},
                          {"Message", Message}})
                 .Text());
    };
    e.OnErrorRecvOverflow = [this](TTellwaterNetwork*) {
        Emit(JsonObject().Add("event", "ErrorRecvOverflow").Text());
    };
}

}  // namespace tw::peer

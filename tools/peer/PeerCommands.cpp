/*
 * Runs one command of the tool and turns its outcome into an exit status. RunCommand starts a
 * session and hands it to the command's handler. Handlers with a target first wait until that
 * machine is in the peer table, then send, and Send and Ask go on to wait for what comes back.
 * Texts arrive as UTF-8, are sent and compared as CP932, and are turned back for printing. Results
 * go to standard output and complaints to standard error, so the output can be piped.
 */
#include "tools/peer/PeerCommands.h"

#include <unistd.h>

#include <cstdio>
#include <random>

#include "core/Cp932.h"
#include "network/WireFormat.h"
#include "tools/peer/Doctor.h"
#include "tools/peer/PeerJson.h"
#include "tools/peer/PeerSession.h"

namespace tw::peer {

namespace {

// The engine's text parameters, spelt short for the handlers below.
using S = const std::string&;

// Seconds for each wait, not for the whole command: Send may wait this long for the peer and as
// long again for the confirmation.
constexpr double kSendTimeout = 10;
constexpr double kAskTimeout = 60;
constexpr const char* kClientKind = "Tellwater2";

// False when the line could not be written (the reader went away).
bool PrintLine(const std::string& utf8) {
    // Flushing every line lets a reader on a pipe see it at once, and makes a write error show
    // here rather than stay hidden in the buffer.
    const bool written = std::fwrite(utf8.data(), 1, utf8.size(), stdout) == utf8.size();
    return std::fputc('\n', stdout) != EOF && std::fflush(stdout) == 0 && written;
}

void PrintError(const std::string& utf8) {
    std::fprintf(stderr, "tellwater-peer: %s\n", utf8.c_str());
}

// A command-line text for the wire: CP932, with lone line feeds made CR LF.
std::string Wire(const std::string& utf8) {
    // "a\nb" becomes "a\r\nb", while a line feed that already follows a carriage return is left
    // alone.
    std::string text;
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\n' && (i == 0 || utf8[i - 1] != '\r')) text += '\r';
        text += utf8[i];
    }
    return cp932::FromUtf8(text);
}

// The process number and a random part below 100000 make it unlikely that two runs share a tag, so
// an answer meant for another request is not taken for this one's.
std::string NewTag() {
    std::random_device device;
    return "TWP" + std::to_string(getpid()) + "-" + std::to_string(device() % 100000);
}

// Waits for the machine in the table, reporting when it never shows up. The engine
// addresses a request by machine name alone, so any kind of peer on that machine will
// do; an empty kind is filled with the kind of its first entry.
bool AwaitTarget(PeerSession& session, const std::string& machine, std::string& kind, double seconds) {
    // The machine name is expected in CP932, as the table holds it; only the message turns it back
    // to UTF-8.
    TTWN_LoginUserInformation peer;
    if (!session.WaitForPeer(machine, "", seconds, peer)) {
        PrintError("peer " + cp932::ToUtf8(machine) + " did not appear");
        return false;
    }
    if (kind.empty()) kind = peer.Discrimination;
    return true;
}

int Watch(PeerSession& session, const Options& o) {
    // A closed output (`watch | head`) ends the run as the end of its time would: the
    // session logs out on the way out.
    session.SetEventSink([](const std::string& line) {
        if (!PrintLine(line)) RequestStop();
    });
    // "--for 0" counts as given, since the test is whether a value is there. Without the option
    // the hour is just one slice of an endless run, which a stop request ends.
    if (o.forSeconds) {
        session.RunFor(*o.forSeconds);
    } else {
        while (!session.StopRequested()) session.RunFor(3600);
    }
    return kExitDone;
}

int Peers(PeerSession& session, const Options& o) {
    // The table is read once, after this wait, so a peer that announces itself later is missing
    // from the list.
    session.RunFor(o.waitSeconds);
    PeerEngine& e = session.Engine();
    // JSON output is one array on one line, "[]" for an empty table; plain output prints each peer
    // as it goes and nothing for an empty table.
    std::string list = "[";
    for (int i = 0; i < e.LoginCount(); ++i) {
        TTWN_LoginUserInformation p;
        e.GetLoginUser(i, p);
        if (o.json) {
            list += (i ? "," : "") + JsonObject()
                                         .Add("MachineName", cp932::ToUtf8(p.MachineName))
                                         .Add("IPAddress", cp932::ToUtf8(p.IPAddress))
                                         .Add("Discrimination", cp932::ToUtf8(p.Discrimination))
                                         .Add("HandleName", cp932::ToUtf8(p.HandleName))
                                         .Add("Version", p.Version)
                                         .Add("Absence", p.Absence)
                                         .Add("Menu", p.Menu)
                                         .Text();
        } else {
            auto field = [](S cp932Text) { return EscapedField(cp932::ToUtf8(cp932Text)) + "\t"; };
            PrintLine(field(p.MachineName) + field(p.IPAddress) + field(p.Discrimination) + field(p.HandleName) +
                      std::to_string(p.Version) + "\t" + (p.Absence ? "1" : "0") + "\t" + (p.Menu ? "1" : "0"));
        }
    }
    if (o.json) PrintLine(list + "]");
    return kExitDone;
}

int Send(PeerSession& session, const Options& o) {
    std::string machine = cp932::FromUtf8(o.args[0]);
    // An empty kind asks AwaitTarget to fill in the one it finds, so the wait must come before the
    // send.
    std::string kind = o.toKind ? cp932::FromUtf8(*o.toKind) : "";
    double timeout = o.timeoutSeconds.value_or(kSendTimeout);
    if (!AwaitTarget(session, machine, kind, timeout)) return kExitNoPeer;

    PeerEngine& e = session.Engine();
    std::string messageId;
    bool confirmed = false;
    // The handler already in place is kept and called from the new one, so that events go on being
    // reported as before; it may be empty.
    auto print = e.OnMessageOk;
    e.OnMessageOk = [&, print](TTellwaterNetwork* sender, S MessageID, S HandleName, S MachineName,
                               S Discrimination) {
        // Until SendMessage has returned the ID there is nothing to compare with, and
        // confirmations of other messages must not end the wait.
        if (!messageId.empty() && MessageID == messageId) confirmed = true;
        if (print) print(sender, MessageID, HandleName, MachineName, Discrimination);
    };
    messageId = e.SendMessage(Wire(o.args[1]), machine, kind);
    if (messageId.empty()) {
        PrintError("sending to " + o.args[0] + " failed");
        return kExitBadUse;
    }
    // The ID is printed before the wait, so the caller has it even when the run ends with
    // kExitTimedOut.
    PrintLine(cp932::ToUtf8(messageId));
    if (session.WaitFor([&] { return confirmed; }, timeout)) return kExitDone;
    PrintError("message " + cp932::ToUtf8(messageId) + " was not confirmed");
    return kExitTimedOut;
}

// ask-line, ask-text, ask-select: one request, then the answer carrying its tag.
int Ask(PeerSession& session, const Options& o) {
    std::string machine = cp932::FromUtf8(o.args[0]);
    std::string kind = cp932::FromUtf8(o.toKind.value_or(kClientKind));
    double timeout = o.timeoutSeconds.value_or(kAskTimeout);
    if (!AwaitTarget(session, machine, kind, timeout)) return kExitNoPeer;

    const std::string tag = NewTag();
    // The fields after the type are read by position: tag, question, then the label for ask-line,
    // nothing more for ask-text, or the choices and the values for ask-select.
    std::vector<std::string> tail = {tag, Wire(o.args[1])};
    std::string type;
    if (o.command == "ask-line") {
        type = "INPUT_LINE";
        tail.push_back(Wire(o.args[2]));
    } else if (o.command == "ask-text") {
        type = "INPUT_TEXT";
    } else {
        type = "INPUT_SELECT";
        // Two parallel lists: "Yes=1 No=2" gives Yes and No in choices, 1 and 2 in values, each
        // joined by the separator. Both must keep the same order and length.
        std::string choices, values;
        for (size_t i = 2; i < o.args.size(); ++i) {
            // The first '=' divides, so "A=b=c" is choice A with value "b=c". ParseArguments has
            // refused choices without one; here npos would put the whole text on both sides.
            size_t eq = o.args[i].find('=');
            if (i > 2) {
                choices += wire::kListSeparator;
                values += wire::kListSeparator;
            }
            choices += Wire(o.args[i].substr(0, eq));
            values += Wire(o.args[i].substr(eq + 1));
        }
        tail.push_back(choices);
        tail.push_back(values);
    }

    PeerEngine& e = session.Engine();
    // An optional rather than a plain string, because an empty answer is an answer too and must
    // end the wait.
    std::optional<std::string> answer;
    auto print = e.OnInputReturn;
    e.OnInputReturn = [&, print](TTellwaterNetwork* sender, S InputDiscrimination, S InputReturn, S HandleName,
                                 S MachineName, S Discrimination) {
        // The machine must match as well as the tag, so the same tag coming from elsewhere is not
        // accepted.
        if (InputDiscrimination == tag && MachineName == machine) answer = InputReturn;
        if (print) print(sender, InputDiscrimination, InputReturn, HandleName, MachineName, Discrimination);
    };
    if (!e.SendServiceRequest(type, machine, kind, tail)) {
        PrintError("sending to " + o.args[0] + " failed");
        return kExitBadUse;
    }
    if (!session.WaitFor([&] { return answer.has_value(); }, timeout)) {
        PrintError("no answer from " + o.args[0]);
        return kExitTimedOut;
    }
    PrintLine(cp932::ToUtf8(*answer));
    return kExitDone;
}

// Nothing is awaited after the send, so kExitDone means the notice went out, not that it was
// shown.
int Notice(PeerSession& session, const Options& o) {
    std::string machine = cp932::FromUtf8(o.args[0]);
    std::string kind = cp932::FromUtf8(o.toKind.value_or(kClientKind));
    if (!AwaitTarget(session, machine, kind, o.timeoutSeconds.value_or(kSendTimeout))) return kExitNoPeer;
    if (!session.Engine().SendServiceRequest("INPUT_MESSAGE", machine, kind, {Wire(o.args[1])})) {
        PrintError("sending to " + o.args[0] + " failed");
        return kExitBadUse;
    }
    return kExitDone;
}

int Reply(PeerSession& session, const Options& o) {
    std::string machine = cp932::FromUtf8(o.args[0]);
    std::string kind = o.toKind ? cp932::FromUtf8(*o.toKind) : "";
    if (!AwaitTarget(session, machine, kind, o.timeoutSeconds.value_or(kSendTimeout))) return kExitNoPeer;
    // The tag goes without the line feed change of Wire, as it has to equal the asker's own text.
    if (!session.Engine().InputReturn(cp932::FromUtf8(o.args[1]), Wire(o.args[2]), machine, kind)) {
        PrintError("sending to " + o.args[0] + " failed");
        return kExitBadUse;
    }
    return kExitDone;
}

}  // namespace

int RunCommand(const Options& options) {
    // The doctor looks at the port before anything opens it.
    if (options.command == "doctor") return RunDoctor(options);
    // Comes before the session is made, so the handlers are in place while it starts.
    InstallStopSignals();
    PeerSession session(options);
    std::string error;
    if (!session.Start(error)) {
        PrintError(error);
        return kExitBadUse;
    }
    const std::string& c = options.command;
    if (c == "watch") return Watch(session, options);
    if (c == "peers") return Peers(session, options);
    if (c == "send") return Send(session, options);
    if (c == "ask-line" || c == "ask-text" || c == "ask-select") return Ask(session, options);
    if (c == "notice") return Notice(session, options);
    if (c == "reply") return Reply(session, options);
    // ParseArguments refuses names that are not in its table, so after it this catches a command
    // listed there without a handler here.
    PrintError("unknown command " + c);
    return kExitBadUse;
}

}  // namespace tw::peer

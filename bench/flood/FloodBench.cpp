// The real main window on the fake segment under floods from one peer: a burst of
// messages (every one confirmed, overflow boxes nested no deeper than the bound, the
// program still answering afterwards), floods of input requests and of unasked-for
// absence answers (no more windows than the bound), and the cost of a logged arrival
// on a large log file, alone and in a burst. Each time is printed beside a floor from the
// same run: the bare engine handling the same datagrams, a durable copy of the log file
// (copy, sync, rename: what any safe rewrite pays), and one single write of the log.
// Exits 1 when a robustness condition fails, so a run is also a check.

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "conversation/AbsenceUnit.h"
#include "conversation/ConversationWidgets.h"
#include "conversation/InputLineUnit.h"
#include "core/IniFile.h"
#include "core/LogFile.h"
#include "core/SharedState.h"
#include "network/TellwaterNetwork.h"
#include "network/WireFormat.h"
#include "platform/MessageBox.h"
#include "platform/QtText.h"
#include "platform/Sound.h"
#include "shell/MainUnit.h"
#include "tests/support/BoxRecorder.h"
#include "tests/support/FakeLan.h"
#include "ui/MessageLog.h"
#include "ui/SubUnit.h"

namespace {

using Clock = std::chrono::steady_clock;
using tw::TTellwaterNetwork;
using tw::test::FakeHost;
using tw::test::FakeLan;

constexpr int kBurst = 1000;
constexpr int kRequests = 1000;
constexpr int kLogEntries = 10000;
constexpr int kLoggedMessages = 20;
constexpr int kBurstLogEntries = 100000;
constexpr int kLoggedBurst = 50;
constexpr int kRounds = 3;
// Of the burst, this many wait in the socket at once; the rest arrive while boxes are
// open, a few per box, before the responder "closes" it.
constexpr int kBurstWaiting = 700;
constexpr size_t kArriveWhileOpen = 3;

const char* const kSelfAddress = "10.0.0.1";
const char* const kPeerAddress = "10.0.0.2";

int failures = 0;

void Fail(const std::string& what) {
    std::printf("FAIL: %s\n", what.c_str());
    ++failures;
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A peer that can also send what only service programs send (input requests) and
// absence answers nobody asked for.
class FloodPeer : public TTellwaterNetwork {
public:
    using TTellwaterNetwork::TTellwaterNetwork;
    void Request(const std::string& type, const std::vector<std::string>& tail) {
        std::vector<std::string> fields = {kSelfAddress, "Tellwater2", FHandleName, FMachineName, FDiscrimination};
        fields.insert(fields.end(), tail.begin(), tail.end());
        SendPacket(tw::wire::BuildMessage(type, fields), "");
    }
};

// A fresh program directory and segment with the peer logged in; the program under
// test (main window or bare engine) is added by the caller.
struct Segment {
    QTemporaryDir dir;
    FakeLan lan;
    FakeHost* self = nullptr;
    FakeHost* peerHost = nullptr;
    std::unique_ptr<FloodPeer> peer;
    uint32_t counter = 0;
    int confirmed = 0;
    int absenceAnswers = 0;
    int inputReturns = 0;

    Segment() {
        tw::ProgramPath = dir.path().toStdString() + "/";
        tw::ClearRecvMessages(tw::RecvMessages);
        self = &lan.AddHost("ME", kSelfAddress);
        peerHost = &lan.AddHost("PEERA", kPeerAddress);
        // Distinct message and packet IDs however fast the peer sends.
        peerHost->random = [this](uint32_t below) { return ++counter % below; };
        peer = std::make_unique<FloodPeer>(*peerHost);
        peer->SetDiscrimination("Tellwater2");
        peer->SetHandleName(tw::Sjis("相手A"));
        peer->OnMessageOk = [this](TTellwaterNetwork*, const std::string&, const std::string&, const std::string&,
                                   const std::string&) { ++confirmed; };
        peer->OnAbsenceMessage = [this](TTellwaterNetwork*, const std::string&, const std::string&,
                                        const std::string&, const std::string&,
                                        const std::string&) { ++absenceAnswers; };
        peer->OnInputReturn = [this](TTellwaterNetwork*, const std::string&, const std::string&, const std::string&,
                                     const std::string&, const std::string&) { ++inputReturns; };
    }

    void Start() {
        peer->Open();
        peer->Login();
        lan.DeliverAll();
    }

    // What the peer sends while send() runs, captured instead of delivered, so it can
    // all wait in the program's socket at once.
    std::vector<std::string> Capture(const std::function<void()>& send) {
        lan.fault = [](const FakeLan::Sent&) { return tw::test::Fault::Drop; };
        const size_t before = lan.sent.size();
        send();
        lan.fault = nullptr;
        std::vector<std::string> out;
        for (size_t i = before; i < lan.sent.size(); ++i)
            if (lan.sent[i].from == "PEERA") out.push_back(lan.sent[i].bytes);
        return out;
    }

    // Everything into the program's socket, then the time until the segment is quiet.
    double DeliverTimed(const std::vector<std::string>& datagrams) {
        for (const auto& d : datagrams) lan.Inject(*self, d, kPeerAddress);
        const auto start = Clock::now();
        lan.DeliverAll();
        QCoreApplication::processEvents();
        return Ms(Clock::now() - start);
    }

    // The program still answers: an absence check gets its HUZAI_MESSAGE back.
    bool Answers() {
        const int before = absenceAnswers;
        if (!peer->AbsenceCheck("ME", "Tellwater2")) return false;
        lan.DeliverAll();
        return absenceAnswers == before + 1;
    }

    int Sent(const std::string& text) const { return static_cast<int>(lan.SentContaining(text).size()); }
};

// Waiting for the log's writer to finish what the window thread handed it.
double TimedFlushLog() {
    const auto start = Clock::now();
    tw::FlushLog();
    return Ms(Clock::now() - start);
}

struct MainWindow {
    std::unique_ptr<tw::TMainForm> form;
    explicit MainWindow(Segment& s) {
        tw::Options = tw::TOptions{};
        form = std::make_unique<tw::TMainForm>(*s.self);
        s.lan.DeliverAll();
        if (!form->Started()) Fail("the main window did not start on the segment");
        s.Start();
    }
    ~MainWindow() {
        form.reset();
        for (QWidget* w : QApplication::topLevelWidgets()) delete w;
        tw::ClearRecvMessages(tw::RecvMessages);
    }
};

struct BareEngine {
    TTellwaterNetwork twn;
    int events = 0;
    explicit BareEngine(Segment& s) : twn(*s.self) {
        twn.SetDiscrimination("Tellwater2");
        twn.SetHandleName("ME");
        twn.OnMessage = [this](TTellwaterNetwork*, const std::string&, const std::string&, const std::string&,
                               const std::string&, const std::string&, const std::string&) { ++events; };
        twn.OnInputLine = [this](TTellwaterNetwork*, const std::string&, const std::string&, const std::string&,
                                 const std::string&, const std::string&, const std::string&) { ++events; };
        twn.OnAbsenceMessage = [this](TTellwaterNetwork*, const std::string&, const std::string&, const std::string&,
                                      const std::string&, const std::string&) { ++events; };
        twn.Open();
        twn.Login();
        s.Start();
    }
};

template <class T>
int OpenWindows() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<T*>(w) && w->isVisible()) ++n;
    return n;
}

std::string BurstText(int i) {
    return tw::Sjis("連絡 ") + std::to_string(i) + "\r\n" + tw::Sjis("二行目");
}

std::vector<std::string> MessageBurst(Segment& s) {
    return s.Capture([&s] {
        for (int i = 0; i < kBurst; ++i) s.peer->SendMessage(BurstText(i), "ME", "Tellwater2");
    });
}

// A log of n two-line entries, as the program writes them.
std::string MakeLog(int n) {
    std::string bytes;
    const tw::LocalTime t{2026, 1, 5, 1, 9, 3, 7, 0};
    const std::string date = tw::wire::FormatRecvTime(t, "AM", "PM");
    for (int i = 0; i < n; ++i)
        bytes += tw::BuildLogEntry(1, tw::Sjis("相手A<PEERA>"), "ME<ME>", date,
                                   tw::Sjis("過去の連絡 ") + std::to_string(i) + "\r\n" + tw::Sjis("二行目"));
    return bytes;
}

// The least a durable rewrite of the log costs: copy it to a new file, sync it, rename
// it over the old name.
void DurableCopy(const std::string& from, const std::string& to) {
    const std::string temp = to + ".tmp";
    std::filesystem::copy_file(from, temp, std::filesystem::copy_options::overwrite_existing);
    const int fd = open(temp.c_str(), O_WRONLY);
    if (fd < 0 || fsync(fd) != 0) Fail("durable copy: cannot sync " + temp);
    if (fd >= 0) close(fd);
    std::filesystem::rename(temp, to);
}

// a. A burst of messages from one peer: 256 wait; each further one drops the oldest,
// with a warning box only while fewer than the bound are open.
void BenchBurst() {
    std::vector<double> program, floor;
    for (int round = 0; round < kRounds; ++round) {
        {
            Segment s;
            MainWindow w(s);
            tw::test::BoxRecorder boxes;
            int deepest = 0;
            const auto burst = MessageBurst(s);
            if (static_cast<int>(burst.size()) != kBurst) Fail("the peer did not send every message of the burst");
            // The burst waits in the socket, but for its last part, which arrives a few
            // datagrams at a time while boxes are open; each arrival may stack a box.
            std::deque<std::string> arriving(burst.begin() + kBurstWaiting, burst.end());
            boxes.onBox = [&](const tw::BoxRequest&) {
                deepest = std::max(deepest, tw::MessageBoxDepth());
                for (size_t i = 0; i < kArriveWhileOpen && !arriving.empty(); ++i) {
                    s.lan.Inject(*s.self, arriving.front(), kPeerAddress);
                    arriving.pop_front();
                }
                s.lan.DeliverAll();
            };
            const auto start = Clock::now();
            s.DeliverTimed({burst.begin(), burst.begin() + kBurstWaiting});
            std::vector<std::string> rest(arriving.begin(), arriving.end());
            arriving.clear();
            s.DeliverTimed(rest);
            program.push_back(Ms(Clock::now() - start));
            const int overflowed = kBurst - tw::kRecvMessageSlots;
            if (static_cast<int>(boxes.boxes.size()) >= overflowed)
                Fail("burst: every one of " + std::to_string(overflowed) + " overflows showed a box");
            boxes.onBox = nullptr;

            const int okOnWire = s.Sent("TWMESSAGE:MESSAGE_OK&|");
            if (okOnWire != kBurst || s.confirmed != kBurst)
                Fail("burst: " + std::to_string(okOnWire) + " MESSAGE_OK sent, " + std::to_string(s.confirmed) +
                     " confirmed, of " + std::to_string(kBurst));
            if (tw::RecvQueueCount(tw::RecvMessages) != tw::kRecvMessageSlots)
                Fail("burst: " + std::to_string(tw::RecvQueueCount(tw::RecvMessages)) + " messages wait, not " +
                     std::to_string(tw::kRecvMessageSlots));
            // The oldest give way: 256 different messages of the burst wait, the newest among them.
            std::set<std::string> waiting;
            for (int i = 0; i < tw::kRecvMessageSlots; ++i) waiting.insert(tw::RecvMessages[i].Message);
            const auto text = BurstText;
            if (static_cast<int>(waiting.size()) != tw::kRecvMessageSlots || !waiting.count(text(kBurst - 1)) ||
                waiting.count(text(0)))
                Fail("burst: the queue does not hold 256 different messages ending with the newest");
            if (deepest > tw::kMaxNetworkBoxDepth)
                Fail("burst: overflow boxes nested " + std::to_string(deepest) + " deep");
            if (deepest < 2) Fail("burst: the overflow boxes never nested");
            if (!s.Answers()) Fail("burst: no HUZAI_MESSAGE after the burst");
            if (round == 0)
                std::printf(
                    "burst: %d confirmed, %zu overflow boxes for %d overflows, deepest %d (bound %d), queue %d\n",
                    s.confirmed, boxes.boxes.size(), overflowed, deepest, tw::kMaxNetworkBoxDepth,
                    tw::RecvQueueCount(tw::RecvMessages));
        }
        {
            Segment s;
            BareEngine e(s);
            const auto burst = MessageBurst(s);
            floor.push_back(s.DeliverTimed(burst));
            if (e.events != kBurst) Fail("floor: the bare engine missed messages");
        }
    }
    const double p = Median(program) * 1000 / kBurst, f = Median(floor) * 1000 / kBurst;
    std::printf("burst_us_per_message=%.1f floor_engine_us=%.1f ratio=%.1f\n", p, f, p / f);
}

std::vector<std::string> InputLineFlood(Segment& s) {
    return s.Capture([&s] {
        for (int i = 0; i < kRequests; ++i)
            s.peer->Request("INPUT_LINE", {"T" + std::to_string(i), tw::Sjis("部屋番号は?"), tw::Sjis("部屋番号")});
    });
}

std::vector<std::string> AbsenceFlood(Segment& s) {
    return s.Capture([&s] {
        for (int i = 0; i < kRequests; ++i)
            s.peer->Request("HUZAI_MESSAGE", {tw::Sjis("外出中です ") + std::to_string(i)});
    });
}

// b. Floods of windows that peers open: input requests, then absence answers.
template <class Window>
void BenchWindowFlood(const char* name, std::vector<std::string> (*flood)(Segment&)) {
    std::vector<double> program, floor;
    for (int round = 0; round < kRounds; ++round) {
        {
            Segment s;
            MainWindow w(s);
            tw::test::BoxRecorder boxes;
            const auto datagrams = flood(s);
            program.push_back(s.DeliverTimed(datagrams));
            const int open = OpenWindows<Window>();
            if (open > tw::kMaxRemoteWindows || open < 1)
                Fail(std::string(name) + ": " + std::to_string(open) + " windows open (bound " +
                     std::to_string(tw::kMaxRemoteWindows) + ")");
            if (!boxes.boxes.empty()) Fail(std::string(name) + ": the flood showed boxes");
            if (!s.Answers()) Fail(std::string(name) + ": no HUZAI_MESSAGE after the flood");
            if (round == 0)
                std::printf("%s: %d of %d windows open (bound %d)\n", name, open, kRequests, tw::kMaxRemoteWindows);
            if constexpr (std::is_same_v<Window, tw::TInputLineForm>) {
                // A window of the flood still answers, and its place frees a new one.
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (auto* line = qobject_cast<tw::TInputLineForm*>(top); line && line->isVisible()) {
                        line->mmLine->setText(QStringLiteral("101"));
                        line->btSendClick();
                        break;
                    }
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                s.lan.DeliverAll();
                if (s.inputReturns != 1) Fail("input_line: the answer of a flooded window did not arrive");
                s.DeliverTimed(std::vector<std::string>(datagrams.begin(), datagrams.begin() + 1));
                if (OpenWindows<Window>() != open) Fail("input_line: a freed place did not take a new request");
            }
        }
        {
            Segment s;
            BareEngine e(s);
            floor.push_back(s.DeliverTimed(flood(s)));
            if (e.events != kRequests) Fail(std::string("floor: the bare engine missed ") + name + " requests");
        }
    }
    const double p = Median(program) * 1000 / kRequests, f = Median(floor) * 1000 / kRequests;
    std::printf("%s_us_per_request=%.1f floor_engine_us=%.1f ratio=%.1f\n", name, p, f, p / f);
}

// c. A logged arrival rewrites the whole log: its cost against copying that file.
void BenchLog() {
    Segment s;
    const std::string logPath = tw::ProgramPath + tw::kLogFileName;
    std::ofstream(logPath, std::ios::binary) << MakeLog(kLogEntries);
    const auto logSize = std::filesystem::file_size(logPath);
    tw::IniFile(tw::ProgramPath + "Tellwater2.INI").WriteBool("Option", "CustomizeLog", true);

    std::vector<double> logged, copies;
    {
        MainWindow w(s);
        tw::test::BoxRecorder boxes;
        if (!tw::Options.CustomizeLog) Fail("log: logging is not on");
        const auto burst = MessageBurst(s);
        // The rewrite runs beside the window thread; the figure is the whole cost, so it
        // counts until the writer is done.
        for (int i = 0; i < kLoggedMessages; ++i) logged.push_back(s.DeliverTimed({burst[i]}) + TimedFlushLog());
        if (!boxes.boxes.empty()) Fail("log: a box was shown while logging");
    }
    const std::string copyPath = tw::ProgramPath + "copy.LOG";
    for (int i = 0; i < kLoggedMessages; ++i) {
        const auto start = Clock::now();
        DurableCopy(logPath, copyPath);
        copies.push_back(Ms(Clock::now() - start));
    }
    const auto read = tw::ReadLog(logPath);
    if (read.Index.Entries.size() != static_cast<size_t>(kLogEntries + kLoggedMessages))
        Fail("log: " + std::to_string(read.Index.Entries.size()) + " entries after logging, not " +
             std::to_string(kLogEntries + kLoggedMessages));
    else if (read.Index.Entry(0).Message != BurstText(kLoggedMessages - 1))
        Fail("log: the newest entry is not the last message");
    const double p = Median(logged), f = Median(copies);
    std::printf("log: %d entries, %.1f MiB\n", kLogEntries, logSize / 1048576.0);
    std::printf("log_ms_per_message=%.2f floor_durable_copy_ms=%.2f ratio=%.2f\n", p, f, p / f);
}

// d. A burst of logged arrivals on a large log, all waiting in the socket at once,
// against one single write of the same log.
void BenchLogBurst() {
    Segment s;
    const std::string logPath = tw::ProgramPath + tw::kLogFileName;
    const std::string original = MakeLog(kBurstLogEntries);
    tw::IniFile(tw::ProgramPath + "Tellwater2.INI").WriteBool("Option", "CustomizeLog", true);
    const auto restore = [&] { std::ofstream(logPath, std::ios::binary | std::ios::trunc) << original; };

    std::vector<double> bursts, singles;
    {
        MainWindow w(s);
        tw::test::BoxRecorder boxes;
        const auto burst = MessageBurst(s);
        const std::vector<std::string> loggedBurst(burst.begin(), burst.begin() + kLoggedBurst);
        for (int round = 0; round < kRounds; ++round) {
            restore();
            bursts.push_back(s.DeliverTimed(loggedBurst) + TimedFlushLog());
            tw::ClearRecvMessages(tw::RecvMessages);
            s.lan.DeliverAll();
        }
        if (!boxes.boxes.empty()) Fail("log burst: a box was shown while logging");
    }
    const auto read = tw::ReadLog(logPath);
    if (read.Index.Entries.size() != static_cast<size_t>(kBurstLogEntries + kLoggedBurst))
        Fail("log burst: " + std::to_string(read.Index.Entries.size()) + " entries after the burst, not " +
             std::to_string(kBurstLogEntries + kLoggedBurst));
    else
        for (int i = 0; i < kLoggedBurst; ++i)
            if (read.Index.Entry(static_cast<size_t>(i)).Message != BurstText(kLoggedBurst - 1 - i)) {
                Fail("log burst: the burst is not on top, newest first");
                break;
            }
    const tw::LocalTime t{2026, 1, 5, 1, 9, 3, 7, 0};
    for (int round = 0; round < kRounds; ++round) {
        restore();
        const auto start = Clock::now();
        const auto r = tw::WriteLog(logPath, 1, tw::Sjis("相手A<PEERA>"), "ME<ME>", BurstText(0), t, "AM", "PM");
        singles.push_back(Ms(Clock::now() - start));
        if (!r.Ok) Fail("log burst floor: " + r.Error);
    }
    const double p = Median(bursts), f = Median(singles);
    std::printf("log burst: %d messages on %d entries, %.1f MiB\n", kLoggedBurst, kBurstLogEntries,
                original.size() / 1048576.0);
    std::printf("log_burst_ms=%.1f floor_single_write_ms=%.1f ratio=%.2f\n", p, f, p / f);
}

// The offscreen platform warns about every raise and window mask; the figures are the output.
void QuietPlatformWarnings(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (text.startsWith(QLatin1String("This plugin does not support"))) return;
    std::fprintf(stderr, "%s%s\n", type == QtWarningMsg ? "warning: " : "", qPrintable(text));
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietPlatformWarnings);
    QApplication app(argc, argv);
    // Offscreen, no key can be had; the notice would open the event window in every round.
    tw::TMainForm::ReportHotKeyFailures = false;
    tw::TTaskTray::ReportMissingTray = false;
    tw::SetSoundRecorder([](int, const std::string&) {});
    tw::SystemTrayAvailable = [] { return false; };

    BenchBurst();
    BenchWindowFlood<tw::TInputLineForm>("input_line", InputLineFlood);
    BenchWindowFlood<tw::TAbsenceForm>("absence", AbsenceFlood);
    BenchLog();
    BenchLogBurst();

    if (failures != 0) {
        std::printf("%d robustness condition(s) failed\n", failures);
        return 1;
    }
    std::printf("all robustness conditions held\n");
    return 0;
}

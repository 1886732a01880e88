// The event window over a long day, each figure a ratio against a floor measured in the
// same run (CPU time of this process, medians of several rounds):
//  - the cost of one line with 10,000 lines shown against the same with 100 shown;
//  - a whole office's 255 logins reaching the shown main window with the login event
//    lines on, against the same burst with them off;
//  - the same burst with 60,000-byte handle names, against it with event lines off.

#include <QApplication>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/IniFile.h"
#include "network/TellwaterNetwork.h"
#include "platform/MessageBox.h"
#include "platform/Sound.h"
#include "shell/EventUnit.h"
#include "shell/MainUnit.h"
#include "tests/support/FakeLan.h"
#include "ui/SubUnit.h"

namespace {

using tw::TTellwaterNetwork;
using tw::test::FakeLan;

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// CPU seconds of work(), median of rounds; setUp and tearDown are not timed.
int gRounds = 5;

double Measure(int rounds, const std::function<void()>& setUp, const std::function<void()>& work,
               const std::function<void()>& tearDown) {
    std::vector<double> times;
    for (int i = 0; i < std::min(rounds, gRounds); ++i) {
        setUp();
        const double start = CpuSeconds();
        work();
        times.push_back(CpuSeconds() - start);
        tearDown();
    }
    return Median(times);
}

void Turn() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

void CloseEventWindow() {
    delete tw::EventForm;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The cost of one line, each in its own event-loop turn with its painting, once `shown`
// lines are in the window.
double PerLine(size_t shown) {
    constexpr int kAdded = 200;
    const double total = Measure(
        5,
        [shown] {
            for (size_t i = 0; i < shown; ++i)
                tw::AddEventMessage("\x81\x79\x83\x8d\x83\x4f\x83\x43\x83\x93\x81\x7a User" + std::to_string(i));
            Turn();
        },
        [] {
            for (int i = 0; i < kAdded; ++i) {
                tw::AddEventMessage("\x81\x79\x83\x8d\x83\x4f\x83\x41\x83\x45\x83\x67\x81\x7a Later" +
                                    std::to_string(i));
                Turn();
            }
        },
        CloseEventWindow);
    return total / kAdded;
}

// The LOGIN datagrams of 255 copies, as they reach another copy's socket.
std::vector<std::pair<std::string, std::string>> OfficeLogins(size_t handleBytes) {
    FakeLan lan;
    lan.fault = [](const FakeLan::Sent&) { return tw::test::Fault::Drop; };
    std::vector<std::unique_ptr<TTellwaterNetwork>> copies;
    for (int i = 0; i < 255; ++i) {
        auto& host = lan.AddHost("PC" + std::to_string(1000 - i), "10.1.0." + std::to_string(i + 1));
        auto twn = std::make_unique<TTellwaterNetwork>(host);
        twn->SetDiscrimination("Tellwater2");
        twn->SetVersion(200);
        std::string handle = "User" + std::to_string((i * 7919) % 1000);
        if (handle.size() < handleBytes) handle.append(handleBytes - handle.size(), static_cast<char>('a' + i % 26));
        twn->SetHandleName(handle);
        twn->Open();
        twn->Login();
        copies.push_back(std::move(twn));
    }
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& s : lan.sent) out.emplace_back(s.bytes, "10.1.0." + std::to_string(s.fromIPv4 & 255));
    return out;
}

// One burst into a shown main window until its list is complete and painted: the CPU
// seconds it took.
double OfficeBurst(const std::vector<std::pair<std::string, std::string>>& datagrams, bool eventLines,
                   bool& complete) {
    QTemporaryDir dir;
    tw::ProgramPath = dir.path().toStdString() + "/";
    {
        tw::IniFile ini(tw::ProgramPath + "Tellwater2.INI");
        ini.WriteBool("Option", "EventOtherLogin", eventLines);
    }
    auto lan = std::make_unique<FakeLan>();
    tw::test::FakeHost* self = &lan->AddHost("PC-MAIN", "10.1.9.1");
    auto form = std::make_unique<tw::TMainForm>(*self);
    form->show();
    lan->DeliverAll();
    Turn();
    for (const auto& [bytes, from] : datagrams) lan->Inject(*self, bytes, from);

    const double start = CpuSeconds();
    lan->DeliverAll();
    Turn();
    form->FlushPeerList();
    Turn();
    const double t = CpuSeconds() - start;

    complete = complete && form->findChild<QTreeWidget*>(QStringLiteral("lvLoginUser"))->topLevelItemCount() == 256 &&
               (!eventLines || (tw::EventForm && tw::EventForm->isVisible()));
    form.reset();
    for (QWidget* w : QApplication::topLevelWidgets()) delete w;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return t;
}

// The burst with event lines on and with them off, alternated round by round so that
// drift in the machine's speed and the first round's warm-up hit both alike: the
// medians, on and off.
std::pair<double, double> OfficeBursts(const std::vector<std::pair<std::string, std::string>>& datagrams,
                                       int rounds) {
    std::vector<double> on;
    std::vector<double> off;
    bool complete = true;
    for (int i = 0; i < rounds; ++i) {
        on.push_back(OfficeBurst(datagrams, true, complete));
        off.push_back(OfficeBurst(datagrams, false, complete));
    }
    if (!complete) std::printf("  (warning: a burst did not complete)\n");
    return {Median(on), Median(off)};
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Offscreen, no key can be had; the notice would open the event window in every round.
    tw::TMainForm::ReportHotKeyFailures = false;
    tw::TTaskTray::ReportMissingTray = false;
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // --rounds N: fewer rounds per figure; --short-only: leave out the long handle names.
    bool longNames = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc) gRounds = std::max(1, std::atoi(argv[++i]));
        if (arg == "--short-only") longNames = false;
    }
    QTemporaryDir dir;
    tw::ProgramPath = dir.path().toStdString() + "/";
    tw::SetSoundRecorder([](int, const std::string&) {});
    tw::SetBoxResponder([](const tw::BoxRequest&) { return tw::BoxResult::Ok; });

    const double few = PerLine(100);
    const double many = PerLine(10000);
    std::printf("event window, one line with 10,000 shown / with 100 shown: %.2f  (%.3f ms / %.3f ms; goal <= 1.5)\n",
                many / few, many * 1e3, few * 1e3);

    const auto logins = OfficeLogins(0);
    const auto [on, off] = OfficeBursts(logins, 2 * gRounds + 1);
    std::printf("255 logins, event lines on / off: %.2f  (%.1f ms / %.1f ms CPU; goal <= 1.5)\n", on / off, on * 1e3,
                off * 1e3);

    if (!longNames) return 0;
    const auto longLogins = OfficeLogins(60000);
    const auto [longOn, longOff] = OfficeBursts(longLogins, gRounds);
    std::printf("255 logins with 60,000-byte handles, event lines on / off: %.2f  (%.1f ms / %.1f ms CPU)\n",
                longOn / longOff, longOn * 1e3, longOff * 1e3);

    tw::SetSoundRecorder(nullptr);
    tw::SetBoxResponder(nullptr);
    return 0;
}

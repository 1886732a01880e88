// The main window receiving a whole office's logins at once: in an office of 256 copies
// (as many as the peer table holds), the other 255 copies' LOGIN datagrams wait in its
// socket, and the time runs until every row is in the list and the list is
// sorted. Two floors: the bare engine reading the same datagrams with an OnLogin that
// only collects the names, and a bare list given the same rows.

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/RunSkipped.h"
#include "core/IniFile.h"
#include "core/Settings.h"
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

constexpr int kCopies = 255;  // besides the copy under test

// The LOGIN datagram of each copy, as it would reach another copy's socket.
struct OfficeLogins {
    std::vector<std::pair<std::string, std::string>> datagrams;  // bytes, source address

    OfficeLogins() {
        FakeLan lan;
        lan.fault = [](const FakeLan::Sent&) { return tw::test::Fault::Drop; };
        std::vector<std::unique_ptr<TTellwaterNetwork>> copies;
        for (int i = 0; i < kCopies; ++i) {
            const std::string address = "10.1." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 2);
            auto& host = lan.AddHost("PC" + std::to_string(1000 - i), address);
            auto twn = std::make_unique<TTellwaterNetwork>(host);
            twn->SetDiscrimination("Tellwater2");
            twn->SetVersion(200);
            // Names in no particular order, so the sort has work to do.
            twn->SetHandleName("User" + std::to_string((i * 7919) % 1000));
            twn->Open();
            twn->Login();
            copies.push_back(std::move(twn));
        }
        for (const auto& s : lan.sent)
            if (s.bytes.find("TWMESSAGE:LOGIN&|") != std::string::npos)
                datagrams.emplace_back(
                    s.bytes, std::to_string(s.fromIPv4 >> 24) + "." + std::to_string((s.fromIPv4 >> 16) & 255) + "." +
                                 std::to_string((s.fromIPv4 >> 8) & 255) + "." + std::to_string(s.fromIPv4 & 255));
    }
};

const OfficeLogins& Logins() {
    static OfficeLogins logins;
    return logins;
}

void BM_MainWindowOfficeLogin(benchmark::State& state) {
    QTemporaryDir dir;
    tw::ProgramPath = dir.path().toStdString() + "/";
    // Argument 0: no event lines, so the figure is the list alone.
    if (state.range(0) == 0) {
        tw::IniFile ini(tw::ProgramPath + "Tellwater2.INI");
        ini.WriteBool("Option", "EventOtherLogin", false);
    }
    tw::SetSoundRecorder([](int, const std::string&) {});
    tw::SetBoxResponder([](const tw::BoxRequest&) { return tw::BoxResult::Ok; });
    for (auto _ : state) {
        state.PauseTiming();
        FakeLan lan;
        auto& self = lan.AddHost("PC-MAIN", "10.1.9.1");
        auto form = std::make_unique<tw::TMainForm>(self);
        lan.DeliverAll();
        QCoreApplication::processEvents();
        for (const auto& [bytes, from] : Logins().datagrams) lan.Inject(self, bytes, from);
        state.ResumeTiming();

        lan.DeliverAll();
        QCoreApplication::processEvents();
        form->FlushPeerList();
        if (form->findChild<QTreeWidget*>(QStringLiteral("lvLoginUser"))->topLevelItemCount() != kCopies + 1) {
            state.SkipWithError("rows missing");
            break;
        }

        state.PauseTiming();
        form.reset();
        for (QWidget* w : QApplication::topLevelWidgets()) delete w;
        state.ResumeTiming();
    }
    tw::SetSoundRecorder(nullptr);
    tw::SetBoxResponder(nullptr);
}
BENCHMARK(BM_MainWindowOfficeLogin)->ArgName("eventLines")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The event window alone: a burst of login lines in one event-loop turn, until the
// window is shown with all of them. One line is the floor: making and showing the window.
void BM_EventWindowBurst(benchmark::State& state) {
    QTemporaryDir dir;
    tw::ProgramPath = dir.path().toStdString() + "/";
    tw::Options = tw::TOptions();
    tw::SetBoxResponder([](const tw::BoxRequest&) { return tw::BoxResult::Ok; });
    const auto lines = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < lines; ++i)
            tw::AddEventMessage("\x81\x79\x83\x8d\x83\x4f\x83\x43\x83\x93\x81\x7a User" + std::to_string(i));
        QCoreApplication::processEvents();
        if (!tw::EventForm || !tw::EventForm->isVisible()) {
            state.SkipWithError("event window not shown");
            break;
        }
        state.PauseTiming();
        delete tw::EventForm;
        state.ResumeTiming();
    }
    tw::SetBoxResponder(nullptr);
}
BENCHMARK(BM_EventWindowBurst)->ArgName("lines")->Arg(1)->Arg(kCopies)->Unit(benchmark::kMillisecond);

void BM_EngineOnlyOfficeLogin(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        FakeLan lan;
        auto& self = lan.AddHost("PC-MAIN", "10.1.9.1");
        TTellwaterNetwork twn(self);
        twn.SetDiscrimination("Tellwater2");
        twn.SetVersion(200);
        std::vector<std::string> names;
        twn.OnLogin = [&names](TTellwaterNetwork*, const std::string& HandleName, const std::string&,
                               const std::string&, const std::string&, int32_t, bool,
                               bool) { names.push_back(HandleName); };
        twn.Open();
        twn.Login();
        lan.DeliverAll();
        for (const auto& [bytes, from] : Logins().datagrams) lan.Inject(self, bytes, from);
        state.ResumeTiming();

        lan.DeliverAll();
        if (names.size() != kCopies + 1) {
            state.SkipWithError("logins missing");
            break;
        }
    }
}
BENCHMARK(BM_EngineOnlyOfficeLogin)->Unit(benchmark::kMillisecond);

// A second floor: the same number of rows with six texts and an icon put straight into
// a bare list and sorted once, the least any window showing them must do.
void BM_PlainTreeWidgetRows(benchmark::State& state) {
    QPixmap icon(16, 16);
    icon.fill(Qt::blue);
    for (auto _ : state) {
        state.PauseTiming();
        auto list = std::make_unique<QTreeWidget>();
        list->setColumnCount(6);
        state.ResumeTiming();
        for (int i = 0; i <= kCopies; ++i) {
            auto* item = new QTreeWidgetItem(list.get());
            item->setText(0, QStringLiteral("User%1").arg((i * 7919) % 1000));
            item->setText(1, QStringLiteral("online"));
            item->setText(2, QStringLiteral("message"));
            item->setText(3, QStringLiteral("Tellwater2"));
            item->setText(4, QStringLiteral("PC%1").arg(1000 - i));
            item->setText(5, QStringLiteral("10.1.0.%1").arg(i));
            item->setIcon(0, QIcon(icon));
        }
        list->sortItems(0, Qt::AscendingOrder);
        benchmark::DoNotOptimize(list->topLevelItemCount());
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlainTreeWidgetRows)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The console's table, and then every figure as a ratio to its floor from the same run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !tw::bench::RunSkipped(run))
                ms_[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const {
        const auto ratio = [this](const char* what, const std::string& figure, const std::string& floor) {
            const auto f = ms_.find(figure), b = ms_.find(floor);
            if (f == ms_.end() || b == ms_.end() || b->second <= 0) return;
            std::printf("%-44s %9.2f / %9.2f = %6.2f\n", what, f->second, b->second, f->second / b->second);
        };
        std::printf("\nratios (same unit as above, same run):\n");
        ratio("office login, event lines / bare engine", "BM_MainWindowOfficeLogin/eventLines:1",
              "BM_EngineOnlyOfficeLogin");
        ratio("office login, event lines / bare list", "BM_MainWindowOfficeLogin/eventLines:1",
              "BM_PlainTreeWidgetRows");
        ratio("office login, no event lines / bare engine", "BM_MainWindowOfficeLogin/eventLines:0",
              "BM_EngineOnlyOfficeLogin");
        ratio("office login, no event lines / bare list", "BM_MainWindowOfficeLogin/eventLines:0",
              "BM_PlainTreeWidgetRows");
        ratio("office login, event lines / none", "BM_MainWindowOfficeLogin/eventLines:1",
              "BM_MainWindowOfficeLogin/eventLines:0");
        ratio("event window, 255 lines / one line", "BM_EventWindowBurst/lines:255", "BM_EventWindowBurst/lines:1");
    }

private:
    std::map<std::string, double> ms_;
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Offscreen, no key can be had; the notice would open the event window in every round.
    tw::TMainForm::ReportHotKeyFailures = false;
    tw::TTaskTray::ReportMissingTray = false;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}

// Apply of the options dialog, with nothing changed and with something changed on every
// page, against its floor: one atomic replace of the same settings file (temporary
// file, sync, rename), the least a write of the option group can cost. Apply must
// stay within a few replaces, so it never stalls the window.

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "bench/RunSkipped.h"
#include "core/AtomicFile.h"
#include "options/OptionUnit.h"
#include "platform/MessageBox.h"
#include "platform/Sound.h"
#include "shell/MainUnit.h"
#include "tests/support/FakeLan.h"
#include "ui/SubUnit.h"

namespace {

// A main window logged in on a fake segment, and the options dialog open on it, with a
// settings file as the first Apply leaves it.
struct Desk {
    QTemporaryDir dir;
    tw::test::FakeLan lan;
    std::unique_ptr<tw::TMainForm> form;
    tw::TOptionForm* dialog = nullptr;

    Desk() {
        tw::ProgramPath = dir.path().toStdString() + "/";
        tw::Options = tw::TOptions();
        tw::AbsenceMessages = tw::TAbsenceMessage();
        for (int i = 0; i < 5; ++i)
            tw::AbsenceMessages[static_cast<size_t>(i)] = {"Kind" + std::to_string(i), std::string(200, 'm')};
        tw::SetSoundRecorder([](int, const std::string&) {});
        tw::SetBoxResponder([](const tw::BoxRequest&) { return tw::BoxResult::Ok; });
        form = std::make_unique<tw::TMainForm>(lan.AddHost("PC-MAIN", "10.1.9.1"));
        lan.DeliverAll();
        QCoreApplication::processEvents();
        form->miOptionOptionClick();
        dialog = qobject_cast<tw::TOptionForm*>(tw::OptionForm);
        dialog->btUpdateClick();
    }
    ~Desk() {
        delete tw::OptionForm;
        form.reset();
        for (QWidget* w : QApplication::topLevelWidgets()) delete w;
        tw::SetSoundRecorder(nullptr);
        tw::SetBoxResponder(nullptr);
    }
    std::string IniFile() const { return tw::IniFileName(); }
};

// Counts the file replaces made while it lives: the settings layer underneath decides
// how many replaces one write of the option group takes.
struct ReplaceCounter {
    int count = 0;
    ReplaceCounter() {
        tw::SetFileReplaceHook([this](const std::string&) {
            ++count;
            return true;
        });
    }
    ~ReplaceCounter() { tw::SetFileReplaceHook(nullptr); }
};

// A control of the dialog, by its object name.
template <class T>
T* Control(const QWidget* dialog, const char* name) {
    T* control = dialog->findChild<T*>(QString::fromLatin1(name));
    if (!control) std::abort();
    return control;
}

bool Ok(const Desk& desk) {
    return desk.dialog->Success() && !Control<QPushButton>(desk.dialog, "btUpdate")->isEnabled();
}

void BM_OneAtomicReplace(benchmark::State& state) {
    Desk desk;
    std::string content, error;
    bool missing = false;
    tw::ReadWholeFile(desk.IniFile(), content, missing, error);
    for (auto _ : state) {
        if (!tw::ReplaceFile(desk.IniFile(), content, error)) {
            state.SkipWithError("replace failed");
            break;
        }
    }
    state.counters["bytes"] = static_cast<double>(content.size());
}
BENCHMARK(BM_OneAtomicReplace)->Unit(benchmark::kMillisecond);

void BM_ApplyNothingChanged(benchmark::State& state) {
    Desk desk;
    ReplaceCounter replaces;
    for (auto _ : state) {
        desk.dialog->btUpdateClick();
        if (!Ok(desk)) {
            state.SkipWithError("Apply failed");
            break;
        }
    }
    state.counters["replaces"] = benchmark::Counter(replaces.count, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ApplyNothingChanged)->Unit(benchmark::kMillisecond);

void BM_ApplyEveryPageChanged(benchmark::State& state) {
    Desk desk;
    tw::TOptionForm* d = desk.dialog;
    Control<QComboBox>(d, "cbAbsence")->setCurrentIndex(2);
    ReplaceCounter replaces;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        const QString n = QString::number(round % 2);
        Control<QLineEdit>(d, "edHandleName")->setText(QStringLiteral("User") + n);                 // profile
        Control<QPlainTextEdit>(d, "mmAbsenceMessage")->setPlainText(QStringLiteral("away ") + n);  // absence
        Control<QCheckBox>(d, "cbEventRecv")->setChecked(round % 2);                                // event
        Control<QCheckBox>(d, "cbCustomizeLog")->setChecked(round % 2);                             // customise
        (round % 2 ? Control<QRadioButton>(d, "rbCustomizeSoundBeep")
                   : Control<QRadioButton>(d, "rbCustomizeSoundOff"))
            ->setChecked(true);  // sound
        Control<QComboBox>(d, "cbAnimationMouse")->setCurrentIndex(round % 3);
        if (round % 2)  // network
            Control<QListWidget>(d, "lbNetworkList")->addItem(QStringLiteral("10.1.9.7"));
        else
            delete Control<QListWidget>(d, "lbNetworkList")->takeItem(0);
        Control<QLineEdit>(d, "edNetworkPortNo")->setText(QStringLiteral("6000") + n);
        state.ResumeTiming();
        d->btUpdateClick();
        if (!Ok(desk)) {
            state.SkipWithError("Apply failed");
            break;
        }
    }
    state.counters["replaces"] = benchmark::Counter(replaces.count, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ApplyEveryPageChanged)->Unit(benchmark::kMillisecond);

// Everything Apply does but the group write, plus one replace of the file: the write
// of the first key syncs a whole temporary file and is then refused before the rename,
// which abandons the group. With a settings layer that writes the option group as one
// replace, this is what Apply costs.
void BM_ApplyStepsAndOneReplace(benchmark::State& state) {
    Desk desk;
    tw::SetFileReplaceHook([](const std::string&) { return false; });
    for (auto _ : state) {
        desk.dialog->btUpdateClick();
        if (desk.dialog->Success()) {
            state.SkipWithError("the write was not refused");
            break;
        }
    }
    tw::SetFileReplaceHook(nullptr);
}
BENCHMARK(BM_ApplyStepsAndOneReplace)->Unit(benchmark::kMillisecond);

// Prints each Apply as a ratio to the replace measured in the same run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (!tw::bench::RunSkipped(r)) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto floor = times_.find("BM_OneAtomicReplace");
        if (floor == times_.end() || floor->second <= 0) return;
        for (const auto& [name, time] : times_)
            if (name != floor->first)
                std::printf("%s: %.1fx one atomic replace (goal <= 3x)\n", name.c_str(), time / floor->second);
        std::printf(
            "(each Apply writes the option group once; the replaces counter says how many file\n"
            " replaces the settings layer makes for that group)\n");
    }

private:
    std::map<std::string, double> times_;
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
    benchmark::Shutdown();
    return 0;
}

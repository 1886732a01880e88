// The log viewer on logs of 1,000, 10,000 and 100,000 entries (about 300 bytes each, as
// Japanese messages make them). Every figure comes with its floor measured in the same
// run, reading the same file's bytes into memory:
// - open: time until the viewer is shown and painted, and the resident memory it adds,
//   each in a fresh process (so one size's memory does not hide in another's);
// - one search keystroke over 100,000 entries (the first, which also folds the log, and
//   a further one), until the list is painted again;
// - one live append with 1,000 and with 100,000 rows shown;
// - the last key of the search for "a"×300 + "b" over 19,045 bodies of "A"×2,000 (a
//   needle that almost matches everywhere once folded) until the list is painted,
//   against the same keystroke over bodies of "a"×2,000, alternated.
// Usage: tw_logview_bench [--child open|read N DIR]

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/LogFile.h"
#include "logview/LogModel.h"
#include "logview/LogUnit.h"
#include "platform/MessageBox.h"
#include "platform/QtText.h"
#include "tests/support/Bounded.h"
#include "ui/SubUnit.h"

namespace {

using Clock = std::chrono::steady_clock;

// Bounds on the growth of resident memory (a measuring process, and each child that opens
// one log): past them the process ends with status 97.
constexpr size_t kGrowthBytes = size_t{2} << 30;
constexpr size_t kChildGrowthBytes = size_t{1} << 30;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Takes a copy, so the caller's samples keep their order. The list must not be empty. With an even
// count this is the upper of the two middle values: 200 samples give index 100, the 101st
// smallest.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The number starts after the six characters of "VmRSS:". strtol skips the blanks before it and
// stops at the unit behind it. Without such a line the result is -1.
long RssKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// The file name is fixed, so each size gets a directory of its own. Setting ProgramPath to that
// directory is what picks a log for the viewer.
std::string LogPath(const std::string& dir, int entries) {
    return dir + "/" + std::to_string(entries) + "/" + tw::kLogFileName;
}

// Messages of a few lines in Japanese with some ASCII, varied so no two are alike.
void MakeLog(const std::string& dir, int entries) {
    const std::string sub = dir + "/" + std::to_string(entries);
    std::system(("mkdir -p '" + sub + "'").c_str());
    const std::string sender = tw::Sjis("営業部 山田<PC-EIGYO01>"), receiver = tw::Sjis("総務 佐藤<PC-SOUMU07>");
    const std::string date = tw::Sjis("2026年01月05日 午前 9時03分07秒");
    const std::string lines[] = {tw::Sjis("お疲れさまです。明日の会議の資料を共有フォルダに置きました。"),
                                 tw::Sjis("第三会議室は十時から使えます。プロジェクターの予約もお願いします。"),
                                 tw::Sjis("見積書の件、先方から返事がありました。Ver.2で進めてください。")};
    std::string out;
    // Reserves a little more than an entry is expected to need, 32,000,000 bytes for 100,000
    // entries, so the string is not copied again and again as it grows.
    out.reserve(static_cast<size_t>(entries) * 320);
    for (int i = 0; i < entries; ++i) {
        // Entry 4 joins lines[1] and lines[2] and ends in " #4". The number keeps bodies apart, as
        // the pairs of lines repeat every three entries.
        const std::string body = lines[i % 3] + "\r\n" + lines[(i + 1) % 3] + " #" + std::to_string(i);
        out += tw::BuildLogEntry(static_cast<uint8_t>(i % 2), sender, receiver, date, body);
    }
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before anything measures it.
    std::ofstream(LogPath(dir, entries), std::ios::binary) << out;
}

size_t FileSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return static_cast<size_t>(in.tellg());
}

// The floor: the file's bytes into one buffer.
std::string ReadBytes(const std::string& path) {
    // Allocating and zero-filling the buffer falls within the callers' timing, so the floor
    // includes touching the memory once.
    std::string bytes(FileSize(path), '\0');
    const int fd = open(path.c_str(), O_RDONLY);
    size_t got = 0;
    // read may deliver less than asked, so it goes on from got until the buffer is full, the file
    // ends (0) or an error comes (-1).
    for (ssize_t n; got < bytes.size() && (n = read(fd, bytes.data() + got, bytes.size() - got)) > 0;)
        got += static_cast<size_t>(n);
    close(fd);
    bytes.resize(got);
    return bytes;
}

// Handling one event can post others, as a layout change leads to a paint, so a few rounds are
// run. It does not wait for timers that are not yet due.
void Settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

tw::TLogForm* OpenViewer() {
    auto* form = new tw::TLogForm;
    form->show();
    Settle();
    return form;
}

// processEvents does not carry out deleteLater requests when no event loop is running, so they are
// delivered here by hand. Take what you need from the form before this call and do not use the
// pointer afterwards.
void CloseViewer(tw::TLogForm* form) {
    form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// One measurement in this process, printed as "ms kb".
int Child(const std::string& what, int entries, const std::string& dir) {
    tw::ProgramPath = dir + "/" + std::to_string(entries) + "/";
    const std::string path = LogPath(dir, entries);
    std::unique_ptr<QApplication> app;
    if (what == "open") {
        // QApplication keeps references to argc and argv, so they must outlive it; app is
        // destroyed only when Child returns.
        static int argc = 1;
        static char name[] = "tw_logview_bench";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
        // Warm: Qt's fonts and styles load once per process, as in the program.
        CloseViewer(OpenViewer());
    }
    // Gives freed heap pages back to the system. Otherwise the measured step could reuse what the
    // warm-up left behind, and its growth would look too small.
    malloc_trim(0);
    const long before = RssKb();
    const auto start = Clock::now();
    if (what == "read") {
        const std::string bytes = ReadBytes(path);
        const double ms = Ms(Clock::now() - start);
        // The time is already taken, so reading /proc does not count in it. bytes is still alive
        // here, so its memory does count.
        std::printf("%.3f %ld %zu\n", ms, RssKb() - before, bytes.size());
    } else {
        tw::TLogForm* form = OpenViewer();
        const double ms = Ms(Clock::now() - start);
        // Memory is read while the form is still open. The row count goes out as a third number,
        // which RunChild checks.
        std::printf("%.3f %ld %d\n", ms, RssKb() - before, form->Model->rowCount());
        CloseViewer(form);
    }
    return 0;
}

struct ChildResult {
    double ms = 0, kb = 0;
};

// Time and memory get separate medians, so the two figures may come from different runs. A failed
// child ends the whole benchmark.
ChildResult RunChild(const char* self, const std::string& what, int entries, const std::string& dir) {
    std::vector<double> ms, kb;
    for (int i = 0; i < 5; ++i) {
        const std::string cmd =
            std::string("'") + self + "' --child " + what + " " + std::to_string(entries) + " '" + dir + "'";
        FILE* p = popen(cmd.c_str(), "r");
        double m = 0, k = 0;
        long n = 0;
        if (!p || std::fscanf(p, "%lf %lf %ld", &m, &k, &n) != 3) {
            std::fprintf(stderr, "child %s %d failed\n", what.c_str(), entries);
            std::exit(1);
        }
        pclose(p);
        // Only "open" prints a row count; for "read" the third number is the file's size in bytes.
        if (what == "open" && n != entries) {
            std::fprintf(stderr, "the viewer showed %ld rows, not %d\n", n, entries);
            std::exit(1);
        }
        ms.push_back(m);
        kb.push_back(k);
    }
    return {Median(ms), Median(kb)};
}

double ReadFloorMs(const std::string& path) {
    std::vector<double> v;
    for (int i = 0; i < 9; ++i) {
        const auto start = Clock::now();
        const std::string bytes = ReadBytes(path);
        v.push_back(Ms(Clock::now() - start));
    }
    return Median(v);
}

// The text must differ from what the box holds, because setText signals no change for equal text
// and the search would not run.
double Keystroke(tw::TLogForm* form, const QString& text) {
    const auto start = Clock::now();
    form->edSearch->setText(text);
    Settle();
    return Ms(Clock::now() - start);
}

// 19,045 entries whose bodies are 2,000 times one letter, in DIR/letter-<letter>/.
std::string MakeLetterLog(const std::string& dir, char letter) {
    const std::string sub = dir + "/letter-" + letter + "/";
    std::system(("mkdir -p '" + sub + "'").c_str());
    const std::string body(2000, letter);
    std::string bytes;
    for (int i = 0; i < 19045; ++i) bytes += tw::BuildLogEntry(1, "peer<PC>", "me<ME>", "2026", body);
    std::ofstream(sub + tw::kLogFileName, std::ios::binary) << bytes;
    return sub;
}

// The viewer on the log in folder: "a"×300 typed (untimed), then the time of the last
// key, "b", until the list is painted again; it must leave no row.
double LastKeyMs(const std::string& folder) {
    tw::ProgramPath = folder;
    tw::TLogForm* form = OpenViewer();
    const QString prefix(300, QLatin1Char('a'));
    Keystroke(form, prefix);
    const double ms = Keystroke(form, prefix + QLatin1Char('b'));
    const int rows = form->Model->rowCount();
    CloseViewer(form);
    if (rows != 0) {
        std::fprintf(stderr, "the search for a*300+b showed %d rows\n", rows);
        std::exit(1);
    }
    return ms;
}

// Drops Qt messages of every kind, not just the platform's. Take the handler out when looking into
// a Qt problem.
void QuietPlatformWarnings(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--child") {
        qInstallMessageHandler(QuietPlatformWarnings);
        qputenv("QT_QPA_PLATFORM", "offscreen");
        const tw::test::ResidentGuard guard(kChildGrowthBytes);
        return Child(argv[2], std::atoi(argv[3]), argv[4]);
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietPlatformWarnings);
    const tw::test::ResidentGuard guard(kGrowthBytes);
    QTemporaryDir dir;
    const std::string base = dir.path().toStdString();
    const int sizes[] = {1000, 10000, 100000};
    for (int n : sizes) MakeLog(base, n);

    std::printf("open (median of 5 fresh processes; floor: reading the file's bytes)\n");
    for (int n : sizes) {
        const size_t size = FileSize(LogPath(base, n));
        const ChildResult floor = RunChild(argv[0], "read", n, base);
        const ChildResult viewer = RunChild(argv[0], "open", n, base);
        std::printf(
            "  %6d entries, %5.1f MB: open_ms=%.1f floor_read_ms=%.2f ratio=%.1f | rss_added_MB=%.1f "
            "floor_rss_MB=%.1f ratio=%.2f rss_per_file_byte=%.2f\n",
            n, size / 1e6, viewer.ms, floor.ms, viewer.ms / floor.ms, viewer.kb / 1024, floor.kb / 1024,
            viewer.kb / std::max(1.0, floor.kb), viewer.kb * 1024 / static_cast<double>(size));
    }

    QApplication app(argc, argv);
    tw::ProgramPath = base + "/100000/";
    const double floor100k = ReadFloorMs(LogPath(base, 100000));
    {
        tw::TLogForm* form = OpenViewer();
        std::vector<double> first, further, rare;
        double cacheMb = 0;
        for (int i = 0; i < 5; ++i) {
            // A fresh viewer each time, so the first keystroke also folds the log.
            if (i > 0) {
                CloseViewer(form);
                form = OpenViewer();
            }
            malloc_trim(0);
            const long before = RssKb();
            first.push_back(Keystroke(form, QStringLiteral("v")));
            cacheMb = static_cast<double>(RssKb() - before) / 1024;
            further.push_back(Keystroke(form, QStringLiteral("ve")));
            rare.push_back(Keystroke(form, tw::ToQString(tw::Sjis("＃９９９"))));
        }
        const int rows = form->Model->rowCount();
        CloseViewer(form);
        std::printf(
            "search over 100000 entries (median of 5; floor: reading the file's bytes %.2f ms; goal <= 100 ms)\n",
            floor100k);
        std::printf(
            "  first keystroke (folds the log): %.1f ms ratio=%.1f, memory it adds %.1f MB (%.2f per file byte)\n",
            Median(first), Median(first) / floor100k, cacheMb,
            cacheMb * 1024 * 1024 / static_cast<double>(FileSize(LogPath(base, 100000))));
        std::printf("  further keystroke: %.1f ms ratio=%.1f\n", Median(further), Median(further) / floor100k);
        std::printf("  few matches (%d rows): %.1f ms ratio=%.1f\n", rows, Median(rare), Median(rare) / floor100k);
    }
    double append[2] = {0, 0};
    const int appendSizes[2] = {1000, 100000};
    for (int k = 0; k < 2; ++k) {
        tw::ProgramPath = base + "/" + std::to_string(appendSizes[k]) + "/";
        tw::TLogForm* form = OpenViewer();
        form->lvLog->setFocus();
        std::vector<double> v;
        for (int i = 0; i < 200; ++i) {
            const auto start = Clock::now();
            form->AppendEntry(1, tw::Sjis("相手<PC>"), tw::Sjis("自分<ME>"),
                              tw::Sjis("2026年01月05日 午前 9時03分07秒"),
                              tw::Sjis("新しいメッセージ ") + std::to_string(i));
            Settle();
            v.push_back(Ms(Clock::now() - start));
        }
        if (form->Model->rowCount() != appendSizes[k] + 200) std::printf("  append: rows missing\n");
        CloseViewer(form);
        append[k] = Median(v);
    }
    {
        const std::string upper = MakeLetterLog(base, 'A'), lower = MakeLetterLog(base, 'a');
        std::vector<double> hostile, plain;
        for (int i = 0; i < 5; ++i) {
            hostile.push_back(LastKeyMs(upper));
            plain.push_back(LastKeyMs(lower));
        }
        std::printf(
            "search for a*300+b over 19045 bodies of 2000 letters, the last key (median of 5, alternated; "
            "goal <= 2)\n");
        std::printf("  upper-case bodies: %.2f ms | floor, lower-case bodies: %.2f ms | ratio=%.2f\n",
                    Median(hostile), Median(plain), Median(hostile) / Median(plain));
    }
    std::printf("live append (median of 200, until painted; floor: reading the 100000-entry file's bytes)\n");
    std::printf("  1000 rows: %.3f ms ratio=%.3f | 100000 rows: %.3f ms ratio=%.3f | 100000/1000 rows=%.2f\n",
                append[0], append[0] / floor100k, append[1], append[1] / floor100k, append[1] / append[0]);
    return 0;
}

/*
 * Gathers notices of boxes that were held back into one burst and reports them as a single line. A
 * refused box raises the count of its kind and restarts a single-shot timer; when that fires, the
 * counts are turned into text, cleared and sent out through AppEvents. The burst is one static
 * object used without a lock, so the calls belong on the GUI thread.
 */
#include "platform/NotShownUnit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <array>
#include <string>

#include "platform/AppEvents.h"
#include "platform/MessageBox.h"
#include "platform/QtText.h"

namespace tw {

int NotShownQuietMs = 1000;
int NotShownLongestMs = 5000;

namespace {

constexpr size_t kKinds = static_cast<size_t>(NotShown::InputMessageWindow) + 1;

// Must keep the enum's order: a kind's value indexes both its name and its count.
const char* const kNames[kKinds] = {
    "受信待機数オーバーの警告",
    "不在メッセージなしの通知",
    "メニュー拒否の通知",
    "ログ保存エラーの警告",
    "エラー表示",
    "不在メッセージ画面",
    "一行入力リクエスト画面",
    "テキスト入力リクエスト画面",
    "選択リクエスト画面",
    "通知メッセージ画面",
};

struct TBurst {
    std::array<int, kKinds> counts{};
    QElapsedTimer since;  // since the burst's first notice
    QPointer<QTimer> timer;
};

TBurst& Burst() {
    static TBurst burst;
    return burst;
}

}  // namespace

void NoteNotShown(NotShown what) {
    TBurst& b = Burst();
    const bool first = !b.since.isValid();
    ++b.counts[static_cast<size_t>(what)];
    if (first) b.since.start();
    if (!b.timer) {
        // Without an application there is no timer, but the notice stays counted for a later
        // report.
        if (!QCoreApplication::instance()) return;
        b.timer = new QTimer(QCoreApplication::instance());
        b.timer->setSingleShot(true);
        QObject::connect(b.timer, &QTimer::timeout, [] { ReportNotShown(); });
    }
    // Each notice waits for the next quiet moment, but the burst is reported in time.
    const qint64 left = NotShownLongestMs - b.since.elapsed();
    // With the default 1000 and 5000: at 3000 ms into the burst 2000 are left, so the full second
    // is waited; at 4600 only 400 are.
    b.timer->start(static_cast<int>(std::max<qint64>(0, std::min<qint64>(NotShownQuietMs, left))));
}

bool MayShowNetworkBox(NotShown what) {
    if (NetworkBoxAllowed()) return true;
    NoteNotShown(what);
    return false;
}

void ReportNotShown() {
    TBurst& b = Burst();
    if (b.timer) b.timer->stop();
    b.since.invalidate();
    std::string text;
    for (size_t i = 0; i < kKinds; ++i) {
        if (b.counts[i] == 0) continue;
        if (!text.empty()) text += Sjis("、");
        text += Sjis(kNames[i]) + " " + std::to_string(b.counts[i]) + Sjis(" 件");
    }
    // Cleared before the signal goes out, so a notice that a listener causes starts a new burst
    // and is not lost.
    b.counts.fill(0);
    if (text.empty()) return;
    emit AppEvents().NotShown(Sjis("【未表示】 ") + text +
                              Sjis("（同時に表示できる数の上限のため、表示しませんでした）"));
}

void ForgetNotShown() {
    TBurst& b = Burst();
    if (b.timer) b.timer->stop();
    b.since.invalidate();
    b.counts.fill(0);
}

}  // namespace tw

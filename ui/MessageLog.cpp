#include "ui/MessageLog.h"

#include <QCoreApplication>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "core/LocaleTime.h"
#include "core/LogFile.h"
#include "network/WireFormat.h"
#include "platform/AppEvents.h"
#include "platform/LocalClock.h"
#include "platform/MessageBox.h"
#include "platform/NotShownUnit.h"
#include "platform/QtText.h"
#include "ui/SubUnit.h"

namespace tw {

namespace {

void ReportFailure() {
    // Bounded like every box that network input can cause: a flood of arrivals with a
    // locked log must not stack boxes.
    if (MayShowNetworkBox(NotShown::LogSaveError))
        NetworkMessageBox(U("ログを保存中にエラーが発生しました。ログファイルがロックされているか、書き込み禁止に"
                            "なっている可能性があります。\rログを保存することが出来ませんでした。"),
                          BoxIcon::Warning);
}

// Entries for one file, oldest first, with the locale's designators taken on the window
// thread.
struct LogBatch {
    std::string fileName;
    std::string am, pm;
    std::vector<TLogNewEntry> entries;
};
struct WrittenBatch {
    std::vector<TLogNewEntry> entries;
    TLogBatchResult result;
};

// Every entry rewrites the whole file, and with a long log that takes seconds, so the
// rewrites run on a thread of their own. What waits while one runs goes into the next
// rewrite together (the bytes are those of one rewrite per entry). The outcomes go back
// to the window thread, which tells the viewer or shows the failure.
class LogWriter {
public:
    ~LogWriter() {
        // At the very end of the process: what is queued is still written.
        Submit();
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
            posting_ = false;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    std::vector<TLogNewEntry> pending;  // window thread only

    // Hands the pending entries to the writing thread.
    void Submit() {
        if (pending.empty()) return;
        LogBatch batch;
        batch.fileName = ProgramPath + kLogFileName;
        LocaleAmPm(batch.am, batch.pm);
        batch.entries = std::move(pending);
        pending.clear();
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(batch));
            if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
        }
        wake_.notify_all();
    }

    // Until everything handed over is written.
    void WaitIdle() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
    }

    std::vector<WrittenBatch> TakeWritten() {
        std::lock_guard lock(mutex_);
        std::vector<WrittenBatch> out = std::move(written_);
        written_.clear();
        return out;
    }

    // On the window thread: tells the viewer of what was written, shows what failed.
    static void DeliverWritten();

    // Whether finished rewrites are announced to the window thread's event loop.
    void SetPosting(bool on) {
        std::lock_guard lock(mutex_);
        posting_ = on;
    }

private:
    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (queue_.empty()) return;
            LogBatch batch = std::move(queue_.front());
            queue_.pop_front();
            // Later batches for the same file join this rewrite.
            while (!queue_.empty() && queue_.front().fileName == batch.fileName && queue_.front().am == batch.am &&
                   queue_.front().pm == batch.pm) {
                for (TLogNewEntry& e : queue_.front().entries) batch.entries.push_back(std::move(e));
                queue_.pop_front();
            }
            busy_ = true;
            lock.unlock();
            WrittenBatch done;
            done.result = WriteLogEntries(batch.fileName, batch.entries, batch.am, batch.pm);
            done.entries = std::move(batch.entries);
            lock.lock();
            written_.push_back(std::move(done));
            busy_ = false;
            if (posting_) {
                if (QCoreApplication* app = QCoreApplication::instance())
                    QMetaObject::invokeMethod(
                        app, [] { DeliverWritten(); }, Qt::QueuedConnection);
            }
            idle_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<LogBatch> queue_;
    std::vector<WrittenBatch> written_;
    bool busy_ = false, stop_ = false, posting_ = true;
    std::thread thread_;
};

LogWriter& Writer() {
    static LogWriter writer;
    return writer;
}

void LogWriter::DeliverWritten() {
    // Taken out first: a failure box runs a nested loop in which more may be written.
    for (const WrittenBatch& done : Writer().TakeWritten()) {
        if (!done.result.Ok) {
            for (size_t i = 0; i < done.entries.size(); ++i) ReportFailure();
            continue;
        }
        for (size_t i = 0; i < done.entries.size(); ++i)
            emit AppEvents().LogEntryWritten(done.entries[i].Kind, done.entries[i].Sender, done.entries[i].Receiver,
                                             done.result.Dates[i], done.entries[i].Message);
    }
}

bool submitPosted = false;

void WatchTheEnd(QCoreApplication* app) {
    static const bool watching = [app] {
        // The program ends only after every entry logged is on disk.
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { FlushLog(); });
        qAddPostRoutine([] {
            Writer().Submit();
            Writer().WaitIdle();
            Writer().SetPosting(false);
        });
        return true;
    }();
    (void)watching;
}

}  // namespace

void WriteLog(uint8_t kind, const std::string& sender, const std::string& receiver, const std::string& message) {
    Writer().pending.push_back(TLogNewEntry{kind, sender, receiver, message, LocalNow()});
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        FlushLog();
        return;
    }
    WatchTheEnd(app);
    if (submitPosted) return;
    submitPosted = true;
    // Posted events run before the loop waits again, so the turn's entries go to the
    // writer together.
    QMetaObject::invokeMethod(
        app,
        [] {
            submitPosted = false;
            SubmitLog();
        },
        Qt::QueuedConnection);
}

void SubmitLog() {
    Writer().Submit();
}

void FlushLog() {
    Writer().Submit();
    Writer().WaitIdle();
    LogWriter::DeliverWritten();
}

void DiscardPendingLog() {
    // What is already with the writer is finished; its outcome goes untold.
    Writer().pending.clear();
    Writer().WaitIdle();
    Writer().TakeWritten();
}

}  // namespace tw

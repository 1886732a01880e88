// The message log: one WriteLog on logs of 1,000, 10,000 and 100,000 entries against
// the floor of a plain copy of the same file in the same run (once without and once
// with the fsync and rename every durable save needs), and reading a 100,000-entry log:
// throughput, and the peak memory the read adds against the file's size. Reading the
// same 8 MB log with LF line ends against CR LF, alternated in each round; and deleting
// one entry from logs of 256 MB and 1 GB read as the viewer reads them: the process's
// peak memory against the file's size.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/Cp932.h"
#include "core/LogFile.h"
#include "tests/support/Bounded.h"

namespace {

// Measures writing and reading the message log beside raw file I/O on the same bytes. Log contents
// are built in memory, cached for one size at a time, and written into a temporary directory
// shared by the whole process; the code under test and its floors then work on files there. File
// names are reused between benchmarks, so each one writes its own input before using it. Rates are
// computed from the size of the original log throughout, which makes the writer, the reader and
// the plain loops directly comparable.
constexpr size_t kBlock = 1 << 20;

class LogDir {
public:
    LogDir() {
        // mkdtemp replaces the six X's in place, so the pattern must be a writable string and dir_
        // can only be taken from it after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "tw-logbench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        dir_ = pattern;
    }
    ~LogDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

private:
    std::filesystem::path dir_;
};

LogDir& Dir() {
    // Created on first use and destroyed at normal exit, which is when the directory and the logs
    // in it are removed.
    static LogDir dir;
    return dir;
}

// A log of n entries as the program writes them: two-line Japanese messages.
std::string MakeLog(int n) {
    const std::string sender = tw::cp932::FromUtf8("山田太郎<PC-YAMADA01>");
    const std::string receiver = tw::cp932::FromUtf8("佐藤花子<PC-SATO02>");
    const std::string message = tw::cp932::FromUtf8(
        "会議の資料を共有フォルダに置きました。\r\n確認をお願いします。表示が崩れる場合は連絡ください。");
    const std::string date = tw::cp932::FromUtf8("2026年01月05日 午前 9時03分07秒");
    std::string log;
    // One entry is built and repeated, so the log is exactly n times its size. The type byte comes
    // from n, not from the position: every entry of a 1000-entry log gets 0.
    const std::string entry = tw::BuildLogEntry(static_cast<uint8_t>(n % 2), sender, receiver, date, message);
    log.reserve(entry.size() * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) log += entry;
    return log;
}

void Spit(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The floor: read the file in big blocks and write it to a new one.
void PlainCopy(const std::string& from, const std::string& to, bool durable) {
    const int in = open(from.c_str(), O_RDONLY);
    // The durable copy is written under a temporary name, so the target name keeps its old
    // contents until the rename replaces it in one step.
    const std::string temp = durable ? to + ".tmp" : to;
    const int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::unique_ptr<char[]> block(new char[kBlock]);
    for (;;) {
        // A file of 2.5 MiB takes reads of 1 MiB, 1 MiB and 0.5 MiB, and the fourth returns 0 and
        // ends the loop.
        const ssize_t n = read(in, block.get(), kBlock);
        if (n <= 0) break;
        if (write(out, block.get(), static_cast<size_t>(n)) != n) std::abort();
    }
    // Must come before the rename, or after a crash the final name could refer to data that never
    // reached the disk.
    if (durable) fsync(out);
    close(out);
    close(in);
    if (durable) std::rename(temp.c_str(), to.c_str());
}

// Keeps only the latest size, which spares rebuilding when a benchmark function is run again for
// the same argument. The returned reference shows other contents once a different n is asked for.
const std::string& LogOf(int n) {
    static std::string cached;
    static int cachedN = -1;
    if (cachedN != n) {
        cached = MakeLog(n);
        cachedN = n;
    }
    return cached;
}

void BM_WriteLog(benchmark::State& state) {
    const std::string& original = LogOf(static_cast<int>(state.range(0)));
    const std::string path = Dir().Path(tw::kLogFileName);
    const tw::LocalTime now{2026, 1, 5, 1, 13, 5, 9, 0};
    for (auto _ : state) {
        state.PauseTiming();
        // Without this the log would grow by one entry each round and the time would depend on the
        // iteration count.
        Spit(path, original);  // every round rewrites the same log
        state.ResumeTiming();
        const tw::TLogWriteResult r = tw::WriteLog(path, 1, "Taro<PC01>", "Jiro<PC02>", "hello", now, "AM", "PM");
        if (!r.Ok) state.SkipWithError(r.Error.c_str());
    }
    // Counts the whole original log per call, not the one added entry, to match the rate the copy
    // floors report.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(original.size()));
    state.counters["file_MB"] = static_cast<double>(original.size()) / 1e6;
}

void CopyBench(benchmark::State& state, bool durable) {
    const std::string& original = LogOf(static_cast<int>(state.range(0)));
    const std::string path = Dir().Path("source.LOG");
    const std::string copy = Dir().Path("copy.LOG");
    Spit(path, original);
    for (auto _ : state) PlainCopy(path, copy, durable);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(original.size()));
}
void BM_PlainCopy(benchmark::State& state) {
    CopyBench(state, false);
}
void BM_PlainCopyDurable(benchmark::State& state) {
    CopyBench(state, true);
}

// The reader's floor: the same file read in the same blocks and thrown away.
void BM_PlainRead(benchmark::State& state) {
    const std::string& original = LogOf(static_cast<int>(state.range(0)));
    const std::string path = Dir().Path("source.LOG");
    Spit(path, original);
    std::unique_ptr<char[]> block(new char[kBlock]);
    for (auto _ : state) {
        const int in = open(path.c_str(), O_RDONLY);
        size_t total = 0;
        for (ssize_t n; (n = read(in, block.get(), kBlock)) > 0;) total += static_cast<size_t>(n);
        close(in);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(original.size()));
}

void BM_ReadLog(benchmark::State& state) {
    const std::string& original = LogOf(static_cast<int>(state.range(0)));
    const std::string path = Dir().Path(tw::kLogFileName);
    Spit(path, original);
    size_t entries = 0;
    for (auto _ : state) {
        const tw::TLogReadResult r = tw::ReadLog(path);
        entries = r.Index.Entries.size();
        benchmark::DoNotOptimize(entries);
    }
    // Checked once after timing, on the count from the last round.
    if (entries != static_cast<size_t>(state.range(0))) state.SkipWithError("wrong number of entries");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(original.size()));
}

// Returns the number on the field's line, which the kernel gives in kB, or -1 if there is no such
// line. The colon and the match at position 0 keep a longer field name from being taken for this
// one.
long StatusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    return -1;
}

// Peak resident memory that one read adds, from the kernel's high-water mark reset
// just before the read (clear_refs 5).
void BM_ReadLogPeakMemory(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string path = Dir().Path(tw::kLogFileName);
    size_t fileSize = 0;
    {
        const std::string& original = LogOf(n);
        Spit(path, original);
        fileSize = original.size();
    }
    double peakKb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Hands freed heap pages back to the kernel; otherwise the read could reuse pages left
        // from the previous round and its growth would look too small.
        malloc_trim(0);
        {
            // The inner scope closes the stream, which flushes the "5" to the kernel before the
            // baseline is taken.
            std::ofstream reset("/proc/self/clear_refs");
            reset << "5";
        }
        // The cached log is still in memory here and during the read, so it cancels out of the
        // difference.
        const long before = StatusKb("VmRSS");
        state.ResumeTiming();
        tw::TLogReadResult r = tw::ReadLog(path);
        state.PauseTiming();
        // Overwritten each round, so the counters report the last one.
        peakKb = static_cast<double>(StatusKb("VmHWM") - before);
        benchmark::DoNotOptimize(r.Index.Entries.data());
        state.ResumeTiming();
    }
    state.counters["file_MB"] = static_cast<double>(fileSize) / 1e6;
    // From KiB to decimal megabytes: 20000 KiB added is 20.48 MB, and for a 10 MB file the next
    // counter would show 2.048.
    state.counters["peak_added_MB"] = peakKb * 1024 / 1e6;
    state.counters["peak_per_file_byte"] = peakKb * 1024 / static_cast<double>(fileSize);
}

std::string ToLfOnly(const std::string& crlf) {
    std::string out;
    out.reserve(crlf.size());
    for (size_t i = 0; i < crlf.size(); ++i)
        if (!(crlf[i] == '\r' && i + 1 < crlf.size() && crlf[i + 1] == '\n')) out += crlf[i];
    return out;
}

double MedianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The same 8 MB log with CR LF and with LF line ends, read in turns so that both see the
// same machine; the figure is the median LF time over the median CR LF time.
void BM_ReadLogLineEnds(benchmark::State& state) {
    std::string crlf;
    const std::string& unit = LogOf(1000);
    while (crlf.size() < (size_t{8} << 20)) crlf += unit;
    const std::string crlfPath = Dir().Path("crlf.LOG"), lfPath = Dir().Path("lf.LOG");
    Spit(crlfPath, crlf);
    Spit(lfPath, ToLfOnly(crlf));
    std::vector<double> crlfMs, lfMs;
    size_t crlfEntries = 0, lfEntries = 0;
    const auto timed = [](const std::string& path, size_t& entries) {
        const auto start = std::chrono::steady_clock::now();
        const tw::TLogReadResult r = tw::ReadLog(path);
        entries = r.Index.Entries.size();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    for (auto _ : state) {
        crlfMs.push_back(timed(crlfPath, crlfEntries));
        lfMs.push_back(timed(lfPath, lfEntries));
    }
    if (crlfEntries != lfEntries || crlfEntries == 0) state.SkipWithError("the two logs read differently");
    state.counters["file_MB"] = static_cast<double>(crlf.size()) / 1e6;
    state.counters["crlf_ms"] = MedianOf(crlfMs);
    state.counters["lf_ms"] = MedianOf(lfMs);
    state.counters["lf_per_crlf"] = MedianOf(lfMs) / MedianOf(crlfMs);
}

// Deleting one entry in the middle of a big log while the log is held as the viewer
// holds it (read whole, indexed): the process's resident high-water mark during the
// delete against the file's size, and what the delete adds on top of the read.
void BM_DeleteLogPeakMemory(benchmark::State& state) {
    const size_t mb = static_cast<size_t>(state.range(0));
    // A fault that held the file several times over ends the run (status 97) before it
    // can take the machine.
    const tw::test::ResidentGuard guard((mb << 20) * 3 + (size_t{512} << 20));
    const std::string path = Dir().Path("big.LOG");
    const std::string& unit = LogOf(1000);
    const tw::TLogIndex unitIndex = tw::IndexLog(unit);
    const std::string entry(unitIndex.Text(unitIndex.Entries[0].Whole));
    double peakKb = 0, addedKb = 0, fileBytes = 0;
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            for (size_t written = 0; written < (mb << 20); written += unit.size()) out << unit;
        }
        fileBytes = static_cast<double>(std::filesystem::file_size(path));
        malloc_trim(0);
        {
            std::ofstream reset("/proc/self/clear_refs");
            reset << "5";
        }
        const tw::TLogReadResult held = tw::ReadLog(path);
        const size_t middle = held.Index.Entries.size() / 2;
        const std::string_view expected = held.Index.Text(held.Index.Entries[middle].Whole);
        const long beforeDelete = StatusKb("VmRSS");
        state.ResumeTiming();
        const tw::TLogDeleteResult r = tw::DeleteLogEntry(path, middle, expected);
        state.PauseTiming();
        ok = ok && r.Status == tw::TLogDeleteStatus::Deleted &&
             static_cast<double>(std::filesystem::file_size(path)) == fileBytes - static_cast<double>(entry.size());
        peakKb = static_cast<double>(StatusKb("VmHWM"));
        addedKb = peakKb - static_cast<double>(beforeDelete);
        state.ResumeTiming();
    }
    std::filesystem::remove(path);
    if (!ok) state.SkipWithError("the delete did not remove exactly one entry");
    state.counters["file_MB"] = fileBytes / 1e6;
    state.counters["peak_MB"] = peakKb * 1024 / 1e6;
    state.counters["peak_per_file_byte"] = peakKb * 1024 / fileBytes;
    state.counters["delete_added_MB"] = addedKb * 1024 / 1e6;
}

}  // namespace

BENCHMARK(BM_ReadLogLineEnds)->Iterations(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteLogPeakMemory)->Arg(256)->Arg(1024)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCopy)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCopyDurable)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteLog)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLog)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLogPeakMemory)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);

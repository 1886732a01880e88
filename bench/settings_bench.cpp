// The settings file. Apply of every "Option" key as one group against the floor of
// one atomic replacement of the same file in the same run (and, for scale, the same
// keys written one by one); and the reads the main window makes at start-up on a
// 10 MB file (line ends only, one long line, 100,000-character lines) against no file;
// and one window's geometry written into a 10 MB file of line ends.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/AtomicFile.h"
#include "core/Cp932.h"
#include "core/IniFile.h"
#include "core/Settings.h"

namespace {

using Clock = std::chrono::steady_clock;

class BenchDir {
public:
    BenchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tw-inibench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        dir_ = pattern;
    }
    ~BenchDir() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

private:
    std::filesystem::path dir_;
};

BenchDir& Dir() {
    static BenchDir dir;
    return dir;
}

void Spit(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct OptionState {
    std::string handle = tw::cp932::FromUtf8("山田太郎");
    tw::TOptions options;
    tw::TSoundFiles sounds{"/usr/share/sounds/in.wav", "", "/usr/share/sounds/recv.wav"};
    tw::TAbsenceMessage absence;
    std::string broadcast = "10.0.0.1&|10.0.0.2&|192.168.1.255";
    OptionState() {
        for (int n = 0; n < 12; ++n)
            absence[static_cast<size_t>(n)] = {tw::cp932::FromUtf8("会議 ") + std::to_string(n),
                                               tw::cp932::FromUtf8("会議中です。\r\n戻りは ") + std::to_string(n) +
                                                   tw::cp932::FromUtf8(" 時です。")};
    }
    void Apply(tw::IniFile& ini) const { tw::WriteOptions(ini, handle, options, sounds, absence, broadcast); }
};

// A file after the first Apply, with the window sections a running program adds.
std::string FullFile(const std::string& path, const OptionState& state) {
    std::filesystem::remove(path);
    tw::IniFile ini(path);
    state.Apply(ini);
    tw::WriteGeometry(ini, tw::kMainWindowSection, {10, 20, 537, 357});
    tw::WriteGeometry(ini, tw::kSendWindowSection, {30, 40, 342, 273});
    return Slurp(path);
}

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_ApplyOptionGroup(benchmark::State& state) {
    const OptionState options;
    const std::string path = Dir().Path("apply.INI");
    const std::string content = FullFile(path, options);
    const std::string floorPath = Dir().Path("floor.INI");
    Spit(floorPath, content);
    tw::IniFile ini(path);
    double group = 0, floor = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        options.Apply(ini);
        group += Seconds(start);
        start = Clock::now();
        std::string error;
        if (!tw::ReplaceFile(floorPath, content, error)) std::abort();
        floor += Seconds(start);
    }
    if (Slurp(path) != content) std::abort();  // the same values give the same file
    const double n = static_cast<double>(state.iterations());
    int keys = 0;
    for (const tw::TSettingsKey& k : tw::OptionKeys()) keys += k.Count;
    state.counters["keys"] = keys;
    state.counters["group_ms"] = group * 1e3 / n;
    state.counters["floor_ms"] = floor * 1e3 / n;
    state.counters["ratio_to_floor"] = floor > 0 ? group / floor : 0;
}
BENCHMARK(BM_ApplyOptionGroup)->Iterations(200)->Unit(benchmark::kMillisecond);

// The same keys as single writes, each its own atomic replacement: what Apply cost
// before it was one group.
void BM_ApplyOptionKeyByKey(benchmark::State& state) {
    const OptionState options;
    const std::string path = Dir().Path("perkey.INI");
    const std::string content = FullFile(path, options);
    tw::IniFile ini(path);
    std::vector<std::pair<std::string, std::string>> keys;
    {
        const tw::IniFile::ReadGroup group(ini);
        for (const tw::TSettingsKey& k : tw::OptionKeys())
            for (int n = 0; n < k.Count; ++n) {
                const std::string name = k.Count > 1 ? k.Name + std::to_string(n) : std::string(k.Name);
                keys.emplace_back(name, ini.ReadString(tw::kOptionSection, name, ""));
            }
    }
    for (auto _ : state)
        for (const auto& [key, value] : keys) ini.WriteString(tw::kOptionSection, key, value);
    state.counters["keys"] = static_cast<double>(keys.size());
}
BENCHMARK(BM_ApplyOptionKeyByKey)->Iterations(3)->Unit(benchmark::kMillisecond);

// Everything the main window reads at start-up, as it reads it: one group.
void StartUpReads(const tw::IniFile& ini) {
    const tw::IniFile::ReadGroup group(ini);
    tw::TOptions options;
    benchmark::DoNotOptimize(tw::ReadNetworkPort(ini, options));
    benchmark::DoNotOptimize(tw::ReadWindowSettings(ini, tw::kMainWindow, 1920, 1080));
    tw::ReadSort(ini, options);
    tw::TSoundFiles sounds;
    tw::TAbsenceMessage absence;
    benchmark::DoNotOptimize(tw::ReadOptions(ini, "PC01", options, sounds, absence));
}

// 0: no file; 1: 10 MB of LF; 2: one 10 MB line; 3: 10 MB of 100,000-character lines;
// 4: 10 MB of CR LF.
void BM_StartUpReads(benchmark::State& state) {
    constexpr size_t kTen = 10 * 1000 * 1000;
    const std::string path = Dir().Path("startup.INI");
    std::filesystem::remove(path);
    switch (state.range(0)) {
        case 1:
            Spit(path, std::string(kTen, '\n'));
            break;
        case 2:
            Spit(path, "[Option]\r\nHandleName=" + std::string(kTen, 'x') + "\r\n");
            break;
        case 3: {
            std::string text = "[Option]\r\n";
            while (text.size() < kTen)
                text += "Key" + std::to_string(text.size()) + "=" + std::string(100000, 'v') + "\r\n";
            Spit(path, text);
            break;
        }
        case 4: {
            std::string text;
            for (size_t i = 0; i < kTen / 2; ++i) text += "\r\n";
            Spit(path, text);
            break;
        }
        default:
            break;
    }
    const tw::IniFile ini(path);
    for (auto _ : state) StartUpReads(ini);
}
BENCHMARK(BM_StartUpReads)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// A window's geometry written on closing, into a 10 MB file of line ends.
void BM_WriteGeometryInto10MBOfLineEnds(benchmark::State& state) {
    const std::string path = Dir().Path("lineends.INI");
    Spit(path, std::string(10 * 1000 * 1000, '\n'));
    tw::IniFile ini(path);
    for (auto _ : state) tw::WriteGeometry(ini, tw::kSendWindowSection, {1, 2, 342, 273});
}
BENCHMARK(BM_WriteGeometryInto10MBOfLineEnds)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

// Cost per read of the kept-file reader (procfiles::read) at 80, 96, 97, 200 and 500 different
// sysfs files read in turn, as the monitors read theirs on every tick, beside the same reads
// done without keeping anything: open, read to the end, close. Processor time, the kernel's
// included. Goal: at every count a kept read costs no more than the plain one.
#include "base/Numbers.h"
#include "platform/OpenFileLimit.h"
#include "platform/linux/ProcFiles.h"

#include <QByteArray>
#include <QDirIterator>
#include <QStringList>
#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::array<int, 5> fileCounts{80, 96, 97, 200, 500};

// Readable attribute files of sysfs that read without error, in a fixed order: the first N
// are the files of the run with N.
const std::vector<QByteArray>& sysfsFiles() {
    static const std::vector<QByteArray> files = [] {
        // Virtual devices first (block, network and memory attributes, as the monitors read).
        QStringList found;
        for (const char* folder : {"/sys/devices/virtual", "/sys/devices/system"}) {
            QStringList inFolder;
            QDirIterator walk(QString::fromLatin1(folder), QDir::Files | QDir::Readable,
                              QDirIterator::Subdirectories);
            while (walk.hasNext())
                inFolder << walk.next();
            inFolder.sort();
            found << inFolder;
        }
        std::vector<QByteArray> readable;
        for (const QString& path : found) {
            if (readable.size() == std::size_t(fileCounts.back()))
                break;
            const QByteArray name = path.toLocal8Bit();
            const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            char byte = 0;
            if (::read(fd, &byte, 1) >= 0)
                readable.push_back(name);
            ::close(fd);
        }
        return readable;
    }();
    return files;
}

// The files of a run, or an error for the benchmark when the machine has too few.
std::optional<std::vector<QString>> filesFor(benchmark::State& state) {
    const auto count = std::size_t(state.range(0));
    const auto& all = sysfsFiles();
    if (all.size() < count) {
        state.SkipWithError("too few readable sysfs files");
        return std::nullopt;
    }
    std::vector<QString> paths;
    for (std::size_t i = 0; i < count; ++i)
        paths.push_back(QString::fromLocal8Bit(all[i]));
    return paths;
}

void keptFileRead(benchmark::State& state) {
    const auto paths = filesFor(state);
    if (!paths)
        return;
    for (const QString& path : *paths)
        benchmark::DoNotOptimize(morvanex::platform::procfiles::read(path));
    for (auto _ : state)
        for (const QString& path : *paths)
            benchmark::DoNotOptimize(morvanex::platform::procfiles::read(path));
    state.counters["files"] = double(paths->size());
}

// What the reader would do keeping nothing: the path as file-system bytes, open, read until
// the end into the text it returns, close.
void plainOpenReadClose(benchmark::State& state) {
    const auto paths = filesFor(state);
    if (!paths)
        return;
    std::array<char, 8192> buffer;
    for (auto _ : state) {
        for (const QString& path : *paths) {
            const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            QByteArray text;
            for (;;) {
                const ssize_t got = ::read(fd, buffer.data(), buffer.size());
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                    break;
                text.append(buffer.data(), got);
            }
            ::close(fd);
            benchmark::DoNotOptimize(text);
        }
    }
    state.counters["files"] = double(paths->size());
}

void eachCount(benchmark::internal::Benchmark* benchmark) {
    for (const int count : fileCounts)
        benchmark->Arg(count);
}

BENCHMARK(keptFileRead)->Apply(eachCount)->Unit(benchmark::kMicrosecond);
BENCHMARK(plainOpenReadClose)->Apply(eachCount)->Unit(benchmark::kMicrosecond);

// The console report, keeping each run's processor time per read (the kernel's included) for
// the ratios: on a shared machine the wall clock also counts other programs' turns.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {} // plain text: the figures go into notes
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto files = run.counters.find("files");
            if (run.run_type != Run::RT_Iteration || run.error_occurred ||
                files == run.counters.end() || files->second.value <= 0)
                continue;
            perRead[{run.run_name.function_name, int(files->second.value)}] =
                run.GetAdjustedCPUTime() / files->second.value;
        }
    }
    // Microseconds per read, by benchmark and file count.
    std::map<std::pair<std::string, int>, double> perRead;
};

} // namespace

int main(int argc, char** argv) {
    // As the program does at start: the kept files are sized from this limit.
    morvanex::platform::raiseOpenFileLimit();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    using morvanex::numbers::fixed;
    std::cout << "\nfiles  kept us/read  plain us/read  kept/plain\n";
    for (const int count : fileCounts) {
        const auto kept = reporter.perRead.find({"keptFileRead", count});
        const auto plain = reporter.perRead.find({"plainOpenReadClose", count});
        if (kept == reporter.perRead.end() || plain == reporter.perRead.end())
            continue;
        const double ratio = kept->second / plain->second;
        std::cout << count << "  " << fixed(kept->second, 3) << "  " << fixed(plain->second, 3)
                  << "  " << fixed(ratio, 3)
                  << " (goal at most 1: " << (ratio <= 1 ? "met" : "MISSED") << ")\n";
    }
    benchmark::Shutdown();
    return 0;
}

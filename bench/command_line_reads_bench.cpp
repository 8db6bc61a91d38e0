// Cost of reading a process's command line through ProcessMemoryReads (handed to a reader
// thread, waited for up to the deadline) beside reading it inline on the calling thread, as the
// same reader, in the same run. The processes are started here under a name longer than the
// kernel keeps (15 bytes), as compilers, interpreters and services often have: their cut names
// are what makes a sweep read command lines. Per read, in wall time and in processor time of the
// whole process (the reader threads' included).
// Goal: a read that answers costs about what the inline read costs (at most 1.5 times, either
// way of counting).
#include "base/Numbers.h"
#include "platform/linux/ProcessMemoryReads.h"
#include "platform/linux/ProcessTable.h"

#include <QByteArray>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using morvanex::platform::ProcessMemoryReads;
using morvanex::platform::ProcessTable;

namespace {

constexpr int startedProcesses = 64;
constexpr const char* longName = "morvanex-bench-program-with-a-long-name";

// Sleeping children started through a link named longName, ended by their pids when this goes
// (and with this program should it die first).
class LongNamedProcesses {
public:
    explicit LongNamedProcesses(int count) {
        char folder[] = "/tmp/morvanex-bench-XXXXXX";
        if (::mkdtemp(folder) == nullptr)
            return;
        folder_ = folder;
        const std::string program = folder_ + "/" + longName;
        if (::symlink("/bin/sleep", program.c_str()) != 0)
            return;
        const pid_t parent = ::getpid();
        for (int i = 0; i < count; ++i) {
            const pid_t child = ::fork();
            if (child == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (::getppid() != parent)
                    ::_exit(0);
                ::execl(program.c_str(), program.c_str(), "100000", static_cast<char*>(nullptr));
                ::_exit(127);
            }
            if (child < 0)
                break;
            pids_.push_back(child);
        }
    }
    LongNamedProcesses(const LongNamedProcesses&) = delete;
    LongNamedProcesses& operator=(const LongNamedProcesses&) = delete;
    ~LongNamedProcesses() {
        for (const pid_t pid : pids_)
            ::kill(pid, SIGKILL);
        for (const pid_t pid : pids_) {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        if (!folder_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }
    const std::vector<pid_t>& pids() const { return pids_; }

private:
    std::string folder_;
    std::vector<pid_t> pids_;
};

// The processes to read, by id, with their start times; set up by main.
std::map<std::int32_t, std::uint64_t>& processes() {
    static std::map<std::int32_t, std::uint64_t> started;
    return started;
}

void inlineRead(benchmark::State& state) {
    const ProcessTable table;
    for (auto _ : state)
        for (const auto& [pid, startTime] : processes())
            benchmark::DoNotOptimize(table.firstArgument(pid));
    state.SetItemsProcessed(state.iterations() * std::int64_t(processes().size()));
}

void throughProcessMemoryReads(benchmark::State& state) {
    const ProcessTable table;
    ProcessMemoryReads reads(table.firstArgumentReader());
    std::int64_t late = 0;
    for (auto _ : state) {
        for (const auto& [pid, startTime] : processes()) {
            const std::optional<QByteArray> answer = reads.read(pid, startTime);
            late += answer ? 0 : 1;
            benchmark::DoNotOptimize(answer);
        }
        reads.forgetUnasked(); // once per sweep, as the sampler does
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(processes().size()));
    state.counters["late"] = double(late);
}

// The reads as a thread made for each would cost them: made, handed its read, waited for and
// ended.
void threadPerRead(benchmark::State& state) {
    const ProcessTable table;
    const ProcessMemoryReads::Reader reader = table.firstArgumentReader();
    for (auto _ : state) {
        for (const auto& [pid, startTime] : processes()) {
            QByteArray answer;
            std::thread([&answer, &reader, pid = pid] { answer = reader(pid); }).join();
            benchmark::DoNotOptimize(answer);
        }
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(processes().size()));
}

// Repeated, the three interleaved (see main), and compared by their medians: a machine busy with
// other work slows them alike.
constexpr int repetitions = 9;
BENCHMARK(inlineRead)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Repetitions(repetitions)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(throughProcessMemoryReads)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Repetitions(repetitions)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(threadPerRead)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Repetitions(repetitions)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// The console report, keeping each benchmark's median times per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {} // plain text: the figures go into notes
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" &&
                !run.error_occurred)
                times[run.run_name.function_name] = {run.GetAdjustedRealTime(),
                                                     run.GetAdjustedCPUTime()};
    }
    std::map<std::string, std::pair<double, double>> times; // wall, processor
};

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> arguments(argv, argv + argc);
    std::string interleaved = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleaved.data());
    int argumentCount = int(arguments.size());
    benchmark::Initialize(&argumentCount, arguments.data());
    const LongNamedProcesses started(startedProcesses);
    ProcessTable table;
    // Each is read once it runs the program under its long name.
    for (const pid_t pid : started.pids()) {
        for (int tries = 0; tries < 1000; ++tries) {
            if (table.firstArgument(pid).endsWith(longName))
                break;
            ::usleep(1000);
        }
        if (const auto usage = table.usage(pid);
            usage && table.shortName(pid).size() == ProcessTable::shortNameLimit)
            processes()[pid] = usage->startTime;
    }
    std::cout << processes().size() << " processes named " << longName << " (cut to "
              << ProcessTable::shortNameLimit << " bytes by the kernel)\n";
    if (processes().empty())
        return 1;

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto inlined = reporter.times.find("inlineRead");
    if (inlined == reporter.times.end() || inlined->second.first <= 0 ||
        inlined->second.second <= 0)
        return 1;
    using morvanex::numbers::fixed;
    const double count = double(processes().size());
    const auto perRead = [&](const std::pair<double, double>& times) {
        return fixed(times.first / count, 2) + " us wall, " + fixed(times.second / count, 2) +
               " us processor";
    };
    std::cout << "\nPer read (medians): inline " << perRead(inlined->second) << "\n";
    // The goal holds for the reads through ProcessMemoryReads; a thread per read is shown for
    // scale.
    constexpr double goal = 1.5;
    for (const char* name : {"throughProcessMemoryReads", "threadPerRead"}) {
        const auto through = reporter.times.find(name);
        if (through == reporter.times.end())
            continue;
        const double wall = through->second.first / inlined->second.first;
        const double processor = through->second.second / inlined->second.second;
        std::cout << "  " << name << ": " << perRead(through->second) << "; / inline "
                  << fixed(wall, 2) << " wall, " << fixed(processor, 2) << " processor";
        if (std::string(name) == "throughProcessMemoryReads")
            std::cout << " (goal at most " << fixed(goal, 2) << ": "
                      << (wall <= goal && processor <= goal ? "met" : "MISSED") << ")";
        std::cout << "\n";
    }
    benchmark::Shutdown();
    return 0;
}

#include "monitors/ProcessMonitor.h"

#include "monitors/ProcessBaselines.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace morvanex {
namespace {

constexpr double nanosPerSecond = 1e9;

// Increase of a cumulative counter. One that went down (which only a process id taken over
// by another process can cause) gives 0 rather than a wrapped, enormous difference.
double increase(std::uint64_t now, std::uint64_t before) {
    return now >= before ? double(now - before) : 0.0;
}

// Processor use in percent of one core over `seconds`. A process cannot run on more
// processors than it has threads; a figure above that bound by no more than what the two
// readings can be off by (see ProcessTable::processorTimeError) is that error, and shows the
// bound. Further above it, threads started and ended between the two reads: that stays.
double processorShare(const ProcessMonitor::Counters& now, const ProcessMonitor::Counters& before,
                      double seconds) {
    const double share = increase(now.cpu, before.cpu) / (seconds * nanosPerSecond) * 100.0;
    if (now.threads == 0 || before.threads == 0)
        return share;
    const double bound = 100.0 * double(std::max(now.threads, before.threads));
    // Each reading falls short of the true time by less than the error, so their difference
    // exceeds the true one by less than that.
    const double error =
        double(platform::ProcessTable::processorTimeError()) / (seconds * nanosPerSecond) * 100.0;
    return share > bound && share <= bound + error ? bound : share;
}

// What the reader's thread keeps from one sweep to the next.
struct ReaderState {
    ReaderState(const platform::Roots& roots, platform::Clock clock)
        : sampler(roots, std::move(clock)) {}

    platform::ProcessSampler sampler;
    ProcessBaselines baselines{ProcessMonitor::shortestRateSpan};
};

} // namespace

ProcessMonitor::ProcessMonitor(const platform::Roots& roots, platform::Clock clock)
    : clock_(clock),
      reader(QStringLiteral("processes"),
             [state = std::make_shared<ReaderState>(roots, std::move(clock)), closing = closing] {
                 Sample sample;
                 const auto sweep = state->sampler.sweep(closing.get());
                 if (!sweep)
                     return sample;
                 sample.listed = true;
                 sample.startedAt = sweep->startedAt;
                 // Measured against a copy, which becomes this sweep's counters: the reading
                 // measured against stays kept for the readings that follow soon after.
                 const CounterTable* before = state->baselines.before(sweep->startedAt);
                 sample.measured = before != nullptr;
                 CounterTable counters = before ? *before : CounterTable();
                 sample.processes = measure(*sweep, counters);
                 state->baselines.keep(sweep->startedAt, std::move(counters));
                 return sample;
             }) {
    patience.setSingleShot(true);
    QObject::connect(&patience, &QTimer::timeout, [this] { answerReadingWaiters(); });
    ratesAsk.setSingleShot(true);
    // A coarse timer may fire a twentieth early, and the rates would span less than asked for.
    ratesAsk.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ratesAsk, &QTimer::timeout, [this] {
        // A tick may have asked meanwhile.
        if (!hasRates && !reader.busy())
            ask();
    });
}

ProcessMonitor::~ProcessMonitor() {
    stop();
}

void ProcessMonitor::stop() {
    closing->store(true);
    reader.stop();
}

void ProcessMonitor::sample(bool needed) {
    tickBefore = std::exchange(lastTick, clock_.monotonic());
    if (!asked) {
        asked = true;
        ask();
        finishSample(firstSampleWait);
        return;
    }
    takeNewest();
    resting = !needed && !isShown();
    if (!resting || !lastAsked || clock_.monotonic() - *lastAsked >= restInterval)
        ask();
}

ProcessMonitor::ShownHold ProcessMonitor::holdShown() {
    ShownHold hold(viewers_);
    if (*viewers_ == 1 && !viewerAsked && !listIsCurrent()) {
        // Taken as soon as it is in rather than at the next tick, once. A reading begun before
        // this moment (one a resting tick asked for, still under way) measures the rest, not
        // what the viewer came to see: taken when in, but waited past.
        viewerAsked = clock_.monotonic();
        watchReadings();
        ask();
    }
    return hold;
}

bool ProcessMonitor::askForReading(Wanted wanted, std::function<void()> ready) {
    // Watched before looking: a reading that comes in between the look and the watch would
    // otherwise go unannounced.
    watchReadings();
    const bool underWay = reader.busy();
    takeNewest();
    const auto since = samplesTaken > 0 ? firstTaken : firstAsked;
    const auto waited = since ? std::chrono::steady_clock::now() - *since
                              : std::chrono::steady_clock::duration::zero();
    const bool noneComing = !firstAsked || (samplesTaken == 0 && !underWay);
    const bool inHand = wanted == Wanted::rates ? hasRates : samplesTaken > 0;
    if (inHand || noneComing || waited >= readingPatience) {
        if (!viewerAsked && readingWaiters.empty())
            reader.setOnReady({});
        return true;
    }
    if (samplesTaken > 0 && !underWay)
        askForRates();
    readingWaiters.push_back(std::move(ready));
    if (!patience.isActive())
        patience.start(std::chrono::ceil<std::chrono::milliseconds>(readingPatience - waited));
    return false;
}

void ProcessMonitor::askForRates() {
    if (ratesAsk.isActive())
        return;
    const double since = lastSample ? clock_.monotonic() - *lastSample : ratesInterval;
    const double wait = std::clamp(ratesInterval - since, 0.0, ratesInterval);
    ratesAsk.start(
        std::chrono::ceil<std::chrono::milliseconds>(std::chrono::duration<double>(wait)));
}

void ProcessMonitor::watchReadings() {
    reader.setOnReady([this] { readingIn(); });
}

void ProcessMonitor::readingIn() {
    takeNewest();
    // A reading begun before the viewer asked (one a resting tick asked for, still under way)
    // measures the rest, not what the viewer came to see: taken when in, but waited past.
    const bool viewerServed = viewerAsked && lastSample && *lastSample >= *viewerAsked;
    if (viewerServed) {
        viewerAsked.reset();
        resting = false;
    }
    // Those waiting look again once a reading is in: it has what they want, or they go on to
    // wait for a reading that has the rates.
    const bool waitersServed = samplesTaken > 0 && !readingWaiters.empty();
    if (!viewerAsked && (readingWaiters.empty() || waitersServed))
        reader.setOnReady({});
    // Called last: either may ask again.
    if (viewerServed && onShownReading)
        onShownReading();
    if (waitersServed)
        answerReadingWaiters();
}

void ProcessMonitor::answerReadingWaiters() {
    patience.stop();
    for (const std::function<void()>& ready : std::exchange(readingWaiters, {}))
        if (ready)
            ready();
}

bool ProcessMonitor::listIsCurrent() const {
    return !resting && lastSample && tickBefore && *lastSample >= *tickBefore;
}

void ProcessMonitor::ask() {
    lastAsked = clock_.monotonic();
    if (!firstAsked)
        firstAsked = std::chrono::steady_clock::now();
    reader.request();
}

bool ProcessMonitor::finishSample(std::chrono::milliseconds bound) {
    std::optional<Sample> taken = reader.waitAndTake(bound);
    if (!taken || !taken->listed)
        return false;
    take(std::move(*taken));
    return true;
}

void ProcessMonitor::takeNewest() {
    std::optional<Sample> taken = reader.take();
    if (taken && taken->listed)
        take(std::move(*taken));
}

void ProcessMonitor::take(Sample sample) {
    processes = std::move(sample.processes);
    lastSample = sample.startedAt;
    hasRates = sample.measured;
    if (!firstTaken)
        firstTaken = std::chrono::steady_clock::now();
    ++samplesTaken;
}

std::vector<ProcessSample> ProcessMonitor::measure(const platform::ProcessSweep& sweep,
                                                   CounterTable& previous) {
    CounterTable counters;
    counters.reserve(sweep.processes.size());
    std::vector<ProcessSample> samples;
    samples.reserve(sweep.processes.size());
    for (const platform::ProcessReading& reading : sweep.processes) {
        const platform::ProcessUsage& usage = reading.usage;
        Counters current;
        current.cpu = usage.cpuNanos;
        if (usage.disk) {
            current.read = usage.disk->read;
            current.write = usage.disk->written;
            current.diskKnown = true;
        }
        current.startTime = usage.startTime;
        current.readAt = reading.readAt;
        current.threads = usage.threads;

        auto held = previous.extract(reading.pid);
        const std::optional<Counters> before =
            held ? std::optional<Counters>(held.mapped()) : std::nullopt;
        if (held) {
            held.mapped() = current;
            counters.insert(std::move(held));
        } else {
            counters.emplace(reading.pid, current);
        }

        ProcessSample record;
        record.pid = reading.pid;
        record.name = reading.name;
        record.memory = double(usage.residentBytes);
        record.startTime = usage.startTime;
        const double interval = before ? current.readAt - before->readAt : 0.0;
        if (before && before->startTime == current.startTime && interval > 0) {
            record.cpu = processorShare(current, *before, interval);
            if (before->diskKnown && current.diskKnown) {
                record.diskRead = increase(current.read, before->read) / interval;
                record.diskWrite = increase(current.write, before->write) / interval;
            }
        }
        samples.push_back(std::move(record));
    }
    previous = std::move(counters); // what was left in it are processes that ended
    return samples;
}

std::vector<ProcessSample> ProcessMonitor::top(double ProcessSample::*key,
                                               std::size_t count) const {
    std::vector<ProcessSample> sorted = processes;
    std::stable_sort(
        sorted.begin(), sorted.end(),
        [key](const ProcessSample& a, const ProcessSample& b) { return a.*key > b.*key; });
    sorted.erase(sorted.begin() + std::ptrdiff_t(std::min(count, sorted.size())), sorted.end());
    return sorted;
}

} // namespace morvanex

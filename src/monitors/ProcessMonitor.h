#pragma once

#include "platform/Clock.h"
#include "platform/ResultThread.h"
#include "platform/Roots.h"
#include "platform/linux/ProcessSampler.h"

#include <QString>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace morvanex {

// One process in one sample.
struct ProcessSample {
    std::int32_t pid = 0;
    QString name;         // display name
    double cpu = 0;       // percent of one core since the previous sample (a busy core is 100)
    double memory = 0;    // resident bytes at sampling time
    double diskRead = 0;  // bytes per second read from storage since the previous sample
    double diskWrite = 0; // bytes per second written to storage since the previous sample
    // When the process started (clock ticks after boot, as its stat record says): with the id,
    // who the process is. An action on a row reaches the process only while both still match.
    std::uint64_t startTime = 0;

    std::int32_t id() const { return pid; }
    bool operator==(const ProcessSample&) const = default;
};

// Lists every process of the machine and measures its processor use, resident memory and
// storage rates. Rates are counter differences over the real time between two reads of the same
// process, in readings begun shortestRateSpan apart at least: a reading soon after another is
// measured against an earlier one. A process not seen in that earlier reading, and the readings
// that have none (the first, and any soon after it), give 0.
//
// Reading every process costs time that grows with the machine, so the reading and measuring
// run on a thread of their own: each tick takes the newest finished sample and asks for the
// next, which the next tick takes. The names and the counters of the previous sample live with
// that thread.
//
// Every tick reads them while someone needs them (see sample()); while nobody shows them and
// nothing on the machine could make them matter, a reading now and then keeps the list and the
// counters recent, so that a dropdown opened later starts from rates over seconds, not hours.
class ProcessMonitor final {
public:
    class ShownHold;

    // The cumulative counters of one process, kept for the next sample.
    struct Counters {
        std::uint64_t cpu = 0;   // processor time in nanoseconds, user plus system
        std::uint64_t read = 0;  // bytes read from storage
        std::uint64_t write = 0; // bytes written to storage
        // Whether read and write came from a readable io record. Storage rates need two
        // readable records in a row; otherwise the first readable one would count the whole
        // history of the process as one interval's traffic.
        bool diskKnown = false;
        // The process's start time: a different one under the same id is a new process.
        std::uint64_t startTime = 0;
        double readAt = 0;         // monotonic seconds when the counters were read
        std::uint64_t threads = 0; // 0: not known

        bool operator==(const Counters&) const = default;
    };
    using CounterTable = std::unordered_map<std::int32_t, Counters>;

    // The last sample, in the order the kernel listed the process ids.
    std::vector<ProcessSample> processes;
    // Monotonic seconds at which the last sample taken began.
    std::optional<double> lastSample;
    // How many samples were taken: a reader that saw this count has seen this sample.
    std::uint64_t samplesTaken = 0;
    // Whether the last sample's rates were measured: against a reading begun shortestRateSpan
    // before it at least, which the first reading, and any soon after it, lack. Once true, true
    // for good: the reading measured against is kept until a later one will do.
    bool hasRates = false;
    // Called on the main thread when the reading asked for by the first hold of someone showing
    // the processes is in (see holdShown).
    std::function<void()> onShownReading;
    // Processor-time units to nanoseconds: the process table already counts in nanoseconds.
    const double ticksToNanos = 1.0;

    // The first sample waits this long at most for its reading, so that a mode answering at
    // once (the agent server, the report) has processes to answer with.
    static constexpr std::chrono::milliseconds firstSampleWait{2000};
    // How old the last reading may grow while no tick needs one.
    static constexpr double restInterval = 10; // seconds
    // How long an answer that needs the processes waits at most for the first reading, from the
    // moment that reading was asked for, and then for the one that measures their rates, from the
    // moment the first was taken: reading every process of a loaded machine once can take
    // seconds, beyond the first sample's wait.
    std::chrono::milliseconds readingPatience{30000};
    // The reading that measures the rates for such an answer begins this long after the one
    // before at the soonest, so that it spans shortestRateSpan.
    static constexpr double ratesInterval = 1; // seconds
    // A rate spans this much at least: over less time, it would be mostly the readings' own
    // error. A little under a second, so that the readings of ticks a second apart, whose
    // timers may fire a twentieth early or late, are still measured one against the next.
    static constexpr double shortestRateSpan = 0.9; // seconds

    // What an answer needs of the processes: their list (names and footprints), which one
    // reading gives, or their rates too, which need two.
    enum class Wanted { list, rates };

    explicit ProcessMonitor(const platform::Roots& roots = platform::Roots::system(),
                            platform::Clock clock = platform::Clock::system());
    // As stop().
    ~ProcessMonitor();
    ProcessMonitor(const ProcessMonitor&) = delete;
    ProcessMonitor& operator=(const ProcessMonitor&) = delete;

    // Takes the newest finished sample, if one finished since the last call, and asks for the
    // next. The first call asks and waits for its sample (firstSampleWait at most) instead.
    // When the process list cannot be read, everything stays as it was. `needed` false: this
    // tick needs no new reading (nobody shows the processes, and no insight could name one),
    // so the next is asked for only once the last asked for is restInterval old, unless
    // someone shows them.
    void sample(bool needed = true);

    // Someone shows the processes while the hold lives (a dropdown that lists them): every tick
    // reads them. Unless the list in hand is current (every tick reads, and it was read since
    // the tick before the last), the first hold asks for a reading at once and takes it as soon
    // as it is in, then calls onShownReading.
    ShownHold holdShown();
    bool isShown() const { return *viewers_ > 0; }

    // Stops the reading thread, abandoning a reading in progress: nobody would take it. The
    // sweep stops at the next process; a command line whose read does not come back (a process
    // whose memory map is locked) holds a sweep up for a twentieth of a second at most, and is left
    // to end on its own thread. Nothing more is read afterwards.
    void stop();

    // Waits at most `bound` for the sample asked for, then takes it as sample() would; whether
    // one was taken. For a caller that needs the sample of this moment (the first one, tests).
    bool finishSample(std::chrono::milliseconds bound);

    // Whether a reading with what is wanted is there to answer from (a sample for the list,
    // hasRates for the rates), or none is to be waited for: none was ever asked for, the first
    // asked for is not under way (the process list could not be read), or the wait has lasted
    // readingPatience. Otherwise false: the reading that is missing is asked for (the one with
    // rates ratesInterval after the one before began), and `ready` is called on the main thread
    // once a reading is in or the wait has run out, whichever comes first (while this monitor
    // lives); ask again then. Never waits itself.
    bool askForReading(Wanted wanted, std::function<void()> ready);

    // processes sorted by key, largest first (equal values keep their order), cut to count.
    std::vector<ProcessSample> top(double ProcessSample::*key, std::size_t count) const;

    // The records of one sweep, measured against `previous`, the counters of the sweep
    // before; `previous` then holds this sweep's counters (of the processes it read).
    static std::vector<ProcessSample> measure(const platform::ProcessSweep& sweep,
                                              CounterTable& previous);

private:
    struct Sample {
        bool listed = false;   // false: the process list could not be read
        bool measured = false; // measured against an earlier reading: it has rates
        double startedAt = 0;
        std::vector<ProcessSample> processes;
    };

    void takeNewest();
    void take(Sample sample);
    void ask();
    bool listIsCurrent() const;
    // Called when a reading is in while a viewer or an answer waits for one.
    void readingIn();
    void watchReadings();
    void answerReadingWaiters();
    void askForRates();

    platform::Clock clock_;
    // Set when the monitor goes; declared before the reader, whose work reads it.
    std::shared_ptr<std::atomic<bool>> closing = std::make_shared<std::atomic<bool>>(false);
    // Holds alive; shared with them, since a hold may outlive the monitor.
    std::shared_ptr<int> viewers_ = std::make_shared<int>(0);
    platform::ResultThread<Sample> reader;
    bool asked = false;
    std::optional<double> lastAsked; // monotonic seconds
    // The last tick asked for no reading, and no viewer's reading came in since.
    bool resting = false;
    std::optional<double> lastTick;   // monotonic seconds of the last tick
    std::optional<double> tickBefore; // and of the one before it
    // When the first viewer of a list that was not current asked for its reading, until a
    // reading begun since is in.
    std::optional<double> viewerAsked;
    // When the first reading was asked for, and when it was taken, in the time the waits for
    // it and for the rates are measured in.
    std::optional<std::chrono::steady_clock::time_point> firstAsked;
    std::optional<std::chrono::steady_clock::time_point> firstTaken;
    // Those waiting for a reading (see askForReading), the end of their wait, and the asking for
    // the reading with rates.
    std::vector<std::function<void()>> readingWaiters;
    QTimer patience;
    QTimer ratesAsk;
};

// Counts one viewer of the processes while it lives. Main thread; move-only.
class ProcessMonitor::ShownHold {
public:
    ShownHold() = default;
    ShownHold(ShownHold&& other) noexcept : viewers_(std::move(other.viewers_)) {}
    ShownHold& operator=(ShownHold&& other) noexcept {
        if (this != &other) {
            release();
            viewers_ = std::move(other.viewers_);
        }
        return *this;
    }
    ShownHold(const ShownHold&) = delete;
    ShownHold& operator=(const ShownHold&) = delete;
    ~ShownHold() { release(); }

private:
    friend class ProcessMonitor;
    explicit ShownHold(std::shared_ptr<int> viewers) : viewers_(std::move(viewers)) { ++*viewers_; }
    void release() {
        if (viewers_)
            --*viewers_;
        viewers_.reset();
    }

    std::shared_ptr<int> viewers_;
};

} // namespace morvanex

#include "history/HistoryStore.h"

#include "base/Numbers.h"
#include "history/HistoryDatabase.h"
#include "history/HistoryFiles.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>

namespace morvanex {
namespace {

constexpr double pruneEvery = 3600; // seconds

// While writes fail, samples wait in memory for a write that works, up to the one-second
// tier's keep time at the fastest tick; beyond it the oldest go (the raw tier would prune
// them at once anyway).
constexpr std::size_t pendingLimit = 3900;

// Whole Unix seconds, the fraction cut off toward zero.
std::int64_t wholeSeconds(const QDateTime& time) {
    return time.toMSecsSinceEpoch() / 1000;
}

double seconds(const QDateTime& time) {
    return static_cast<double>(time.toMSecsSinceEpoch()) / 1000.0;
}

QString isoUtc(std::int64_t unixSeconds) {
    return QDateTime::fromSecsSinceEpoch(unixSeconds, Qt::UTC).toString(Qt::ISODate);
}

// "2 days", "1 hour", "10 minutes", "90 seconds": the size of a step, roughly, for a log line.
QString roughDuration(double seconds) {
    const double magnitude = std::abs(seconds);
    const auto count = [](double value, const char* unit) {
        const std::int64_t n = numbers::roundedInt64(value).value_or(0);
        return QString::fromStdString(numbers::integerText(n)) + QLatin1Char(' ') +
               QLatin1StringView(unit) + (n == 1 ? QString() : QStringLiteral("s"));
    };
    // A step read between two ticks is the step less the time between them: a unit counts
    // from a hair below it.
    const auto atLeast = [magnitude](double unit) { return magnitude >= unit * 0.99; };
    if (atLeast(86400))
        return count(magnitude / 86400, "day");
    if (atLeast(3600))
        return count(magnitude / 3600, "hour");
    if (atLeast(120))
        return count(magnitude / 60, "minute");
    return count(magnitude, "second");
}

// The database that was opened; a failure is told once, with its reason.
std::optional<HistoryDatabase> taken(HistoryDatabase::Opened opened, const QString& path) {
    if (!opened.database && !opened.failure.isEmpty()) {
        qCWarning(log::history, "Cannot open the history database %s: %s", qUtf8Printable(path),
                  qUtf8Printable(opened.failure));
    }
    return std::move(opened.database);
}

} // namespace

struct HistoryStore::State {
    State(QString storePath, bool openReadOnly, platform::Clock storeClock,
          std::function<double()> storeElapsed)
        : path(std::move(storePath)), readOnly(openReadOnly), clock(std::move(storeClock)),
          elapsed(std::move(storeElapsed)) {}

    const QString path;
    const bool readOnly;
    const platform::Clock clock;
    const std::function<double()> elapsed;
    std::optional<HistoryDatabase> database;
    std::vector<HistorySample> pending;
    double lastPrune = -std::numeric_limits<double>::infinity(); // on `elapsed`
    bool failing = false;                                        // the last write failed
    std::size_t droppedFailing = 0; // oldest samples let go while writes failed
    bool behind = false;            // the last write left out samples older than the history

    // The connection, opening the file first for a read-only store started before any writer
    // had created it.
    HistoryDatabase* connection() {
        if (!database && readOnly)
            database = taken(HistoryDatabase::openReadOnly(path), path);
        return database ? &*database : nullptr;
    }

    void setProblem(QString text) {
        const std::lock_guard lock(problemMutex);
        problem = std::move(text);
    }
    QString currentProblem() {
        const std::lock_guard lock(problemMutex);
        return problem;
    }

private:
    std::mutex problemMutex;
    QString problem;
};

QString HistoryStore::defaultURL() {
    return historyfiles::defaultPath();
}

std::unique_ptr<HistoryStore> HistoryStore::open(const QString& url, bool readOnly,
                                                 Options options) {
    auto state = std::make_shared<State>(url, readOnly, options.clock, options.elapsed);
    if (readOnly) {
        auto opened = HistoryDatabase::openReadOnly(url);
        const bool fileMissing = opened.fileMissing;
        state->database = taken(std::move(opened), url);
        if (!state->database && !fileMissing)
            return nullptr;
    } else {
        state->database =
            taken(HistoryDatabase::openWritable(url, wholeSeconds(options.clock.now())), url);
        if (!state->database)
            return nullptr;
        // Kept open all the same: graphs and agents answer from what it holds.
        if (const QString reason = state->database->readOnlyReason(); !reason.isEmpty()) {
            qCWarning(log::history,
                      "The history %s cannot be written: %s. Nothing new is recorded; the graphs "
                      "show what it holds.",
                      qUtf8Printable(url), qUtf8Printable(reason));
            state->setProblem(reason);
        }
    }
    return std::make_unique<HistoryStore>(Key{}, readOnly, std::move(state), options.flushInterval);
}

HistoryStore::HistoryStore(Key, bool readOnly, std::shared_ptr<State> state,
                           std::chrono::milliseconds flushInterval)
    : readOnly_(readOnly), state_(std::move(state)),
      queue_(std::make_unique<platform::SerialQueue>(QStringLiteral("Morvanex.history"))) {
    if (readOnly_)
        return;
    fileUnwritable_ = state_->database && !state_->database->readOnlyReason().isEmpty();
    // The timed flush alone copies a long log back into the database, before it writes: the
    // waits for the disk that this and the log's new start take fall here, while nothing waits
    // for the queue, and never on a flush that someone is waiting for (the last one above all).
    // Weak: the timer alone must not keep the database open.
    flushTimer_ = queue_->scheduleRepeating(flushInterval, [weak = std::weak_ptr(state_)] {
        if (const auto live = weak.lock()) {
            if (live->database)
                live->database->checkpointIfLong();
            flushOnQueue(*live);
        }
    });
    queue_->async([shared = state_] { pruneOnQueue(*shared); });
}

HistoryStore::~HistoryStore() {
    flushTimer_.cancel();
    // Samples recorded since the last flush would otherwise be lost on a quit path that did not
    // flush first.
    flush();
    queue_.reset(); // runs the work still queued, then joins
}

void HistoryStore::record(const Values& values, const QDateTime& date) {
    if (readOnly_ || fileUnwritable_ || !date.isValid())
        return; // an unwritable file was said once at the opening
    const RecordingClock::Reading reading =
        recordingClock_.observe(seconds(state_->clock.now()), state_->elapsed());
    if (reading.step) {
        qCInfo(log::history,
               "The clock stepped %s by %s. History keeps counting the time that really passed "
               "until the new time has held for %s; nothing stored is replaced or pruned by it.",
               *reading.step > 0 ? "ahead" : "back", qUtf8Printable(roughDuration(*reading.step)),
               qUtf8Printable(roughDuration(RecordingClock::holdSeconds)));
    }
    HistorySample sample;
    sample.time = recordingClock_.recordingTime(wholeSeconds(date));
    sample.values.fill(std::numeric_limits<double>::quiet_NaN());
    for (const auto& [metric, value] : values)
        sample.values[metricIndex(metric)] = value;
    queue_->async([state = state_, sample] { state->pending.push_back(sample); });
}

void HistoryStore::flush() {
    queue_->sync([this] { flushOnQueue(*state_); });
}

void HistoryStore::load(std::vector<HistoryMetric> metrics, HistoryRange range,
                        std::function<void(HistorySeries)> completion) {
    queue_->async(
        [state = state_, metrics = std::move(metrics), range, completion = std::move(completion)] {
            flushOnQueue(*state);
            HistorySeries series = query(*state, metrics, range);
            platform::postToMain([completion, series = std::move(series)] {
                if (completion)
                    completion(series);
            });
        });
}

HistorySeries HistoryStore::loadNow(const std::vector<HistoryMetric>& metrics, HistoryRange range) {
    HistorySeries series;
    queue_->sync([&] {
        flushOnQueue(*state_);
        series = query(*state_, metrics, range);
    });
    return series;
}

void HistoryStore::clear(std::function<void()> completion) {
    queue_->async([state = state_, completion = std::move(completion)] {
        state->pending.clear();
        if (HistoryDatabase* database = state->connection())
            database->clear();
        platform::postToMain(completion);
    });
}

std::int64_t HistoryStore::fileSize() {
    return historyfiles::sizeOnDisk(defaultURL());
}

QString HistoryStore::writeProblem() const {
    return state_->currentProblem();
}

void HistoryStore::flushOnQueue(State& state) {
    if (state.pending.empty() || !state.database)
        return;
    const HistoryWrite done = state.database->write(state.pending);
    if (!done.failure.isEmpty()) {
        if (!state.failing) {
            state.failing = true;
            qCWarning(log::history,
                      "History cannot be written: %s. Samples are kept in memory and written "
                      "once writing works again.",
                      qUtf8Printable(done.failure));
        }
        state.setProblem(done.failure);
        if (state.pending.size() > pendingLimit) {
            const std::size_t excess = state.pending.size() - pendingLimit;
            state.pending.erase(state.pending.begin(),
                                state.pending.begin() + std::ptrdiff_t(excess));
            state.droppedFailing += excess;
        }
        return;
    }
    state.pending.clear();
    if (state.failing) {
        state.failing = false;
        state.setProblem({});
        qCInfo(log::history,
               "History is written again: %zu samples kept while writing failed are stored; "
               "%zu older ones did not fit in memory.",
               done.written, state.droppedFailing);
        state.droppedFailing = 0;
    }
    // Two ticks within one second across a flush leave out one sample without any step.
    const bool behind = done.older > 0 && done.behindBy > 1;
    if (behind && !state.behind && done.newestBefore) {
        qCWarning(log::history,
                  "The clock is behind the history: samples up to %s, its newest time, are left "
                  "out rather than replace what is stored.",
                  qUtf8Printable(isoUtc(*done.newestBefore)));
    }
    state.behind = behind;
    if (state.elapsed() - state.lastPrune > pruneEvery)
        pruneOnQueue(state);
}

void HistoryStore::pruneOnQueue(State& state) {
    state.lastPrune = state.elapsed();
    if (!state.database)
        return;
    // Only as far as the recording has reached (see prune): a wall clock stepped ahead prunes
    // nothing it has not recorded up to, and one stepped back prunes by itself, less.
    state.database->prune(seconds(state.clock.now()));
}

HistorySeries HistoryStore::query(State& state, const std::vector<HistoryMetric>& metrics,
                                  HistoryRange range) {
    // Asking for nothing needs no file, so it opens none.
    HistoryDatabase* database = metrics.empty() ? nullptr : state.connection();
    if (database == nullptr) {
        HistorySeries series;
        series.bucket = static_cast<double>(source(range).bucket);
        return series;
    }
    return database->query(metrics, range, wholeSeconds(state.clock.now()));
}

} // namespace morvanex

#include "history/HistoryStore.h"

#include "base/Numbers.h"
#include "history/HistoryDatabase.h"
#include "history/HistoryFiles.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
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

QString rowCount(std::int64_t rows) {
    return QString::fromStdString(numbers::integerText(rows)) +
           (rows == 1 ? QStringLiteral(" row") : QStringLiteral(" rows"));
}

QString sampleCount(std::int64_t samples) {
    return QString::fromStdString(numbers::integerText(samples)) +
           (samples == 1 ? QStringLiteral(" sample") : QStringLiteral(" samples"));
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
    // The first and last time this run wrote, as its clock dates them now: the stretch a step
    // re-dates.
    std::optional<std::int64_t> runFirst;
    std::optional<std::int64_t> runLast;

    // The connection, opening the file first for a read-only store started before any writer
    // had created it, or whose file was removed or replaced since it opened it.
    HistoryDatabase* connection() {
        if (database && readOnly && !database->isAtPath())
            database.reset();
        if (!database && readOnly)
            database = taken(HistoryDatabase::openReadOnly(path), path);
        return database ? &*database : nullptr;
    }

    // A sample recorded on the main thread waits here, without waking the queue, for the next
    // write to take it (the timer's, or one asked for).
    void addToInbox(const HistorySample& sample) {
        const std::lock_guard lock(inboxMutex);
        inbox.push_back(sample);
    }
    // On the queue: the samples recorded so far join those pending, unless a step of the clock
    // is still queued, which the samples recorded since must wait behind.
    void takeInbox() {
        const std::lock_guard lock(inboxMutex);
        if (stepsQueued > 0 || inbox.empty())
            return;
        pending.insert(pending.end(), inbox.begin(), inbox.end());
        inbox.clear();
    }
    // On the main thread, as a step is queued: the samples recorded before it, for the step's
    // work to take; until it is done, later samples stay here.
    std::vector<HistorySample> holdInboxForStep() {
        const std::lock_guard lock(inboxMutex);
        ++stepsQueued;
        return std::exchange(inbox, {});
    }
    void releaseInbox() {
        const std::lock_guard lock(inboxMutex);
        --stepsQueued;
    }
    void dropInbox() {
        const std::lock_guard lock(inboxMutex);
        inbox.clear();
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
    std::mutex inboxMutex;
    std::vector<HistorySample> inbox;
    int stepsQueued = 0;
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
    queue_->async([shared = state_] {
        setAsideOnQueue(*shared, wholeSeconds(shared->clock.now()), false);
        pruneOnQueue(*shared);
    });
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
    const QDateTime now = state_->clock.now();
    const RecordingClock::Reading reading =
        recordingClock_.observe(seconds(now), state_->elapsed());
    if (reading.step) {
        // The samples taken before the step go with it, and those after wait behind it: the
        // step re-dates the first and never the others.
        std::vector<HistorySample> before = state_->holdInboxForStep();
        queue_->async([state = state_, before = std::move(before), step = *reading.step,
                       now = wholeSeconds(now)]() mutable {
            state->pending.insert(state->pending.end(), before.begin(), before.end());
            stepOnQueue(*state, step, now);
            state->releaseInbox();
        });
    }
    HistorySample sample;
    sample.time = wholeSeconds(date);
    sample.values.fill(std::numeric_limits<double>::quiet_NaN());
    for (const auto& [metric, value] : values)
        sample.values[metricIndex(metric)] = value;
    state_->addToInbox(sample);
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
    // What was recorded before this call goes; what is recorded after it stays.
    state_->dropInbox();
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
    state.takeInbox();
    if (state.pending.empty())
        return;
    followPath(state);
    if (!state.database)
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
    // The stretch of this run's own rows, which a step of the clock re-dates: a second another
    // run's row already held is not this run's to move.
    if (done.first && done.last) {
        state.runFirst = std::min(state.runFirst.value_or(*done.first), *done.first);
        state.runLast = std::max(state.runLast.value_or(*done.last), *done.last);
    }
    if (state.elapsed() - state.lastPrune > pruneEvery)
        pruneOnQueue(state);
}

void HistoryStore::pruneOnQueue(State& state) {
    state.lastPrune = state.elapsed();
    if (!state.database)
        return;
    state.database->prune(seconds(state.clock.now()));
}

void HistoryStore::setAsideOnQueue(State& state, std::int64_t now, bool afterStep) {
    if (!state.database || !state.database->readOnlyReason().isEmpty())
        return;
    const std::optional<std::int64_t> moved = state.database->setAsideAfter(now);
    if (moved && *moved > 0) {
        qCWarning(log::history,
                  "The history holds %s dated after %s, this computer's time%s: %s set aside "
                  "beside the history, where a later step of the clock that reaches %s takes "
                  "%s back, and recording goes on at the clock's time.",
                  qUtf8Printable(rowCount(*moved)), qUtf8Printable(isoUtc(now)),
                  afterStep ? " since its step" : "", *moved == 1 ? "it is" : "they are",
                  *moved == 1 ? "it" : "them", *moved == 1 ? "it" : "them");
    }
}

void HistoryStore::stepOnQueue(State& state, double step, std::int64_t now) {
    // What was sampled before the step is dated by the clock before it: written first, it is
    // re-dated with the rest of the run.
    flushOnQueue(state);
    QString said =
        QStringLiteral("The clock stepped %1 by %2: the history follows it")
            .arg(step > 0 ? QStringLiteral("ahead") : QStringLiteral("back"), roughDuration(step));
    HistoryDatabase* database =
        state.database && state.database->readOnlyReason().isEmpty() ? &*state.database : nullptr;
    // Rows set aside as dated after the clock come back first: a re-dated row of this run is
    // left out where a stored row holds its new time, never the other way round.
    std::optional<std::int64_t> back;
    if (database && step > 0)
        back = database->takeBackUpTo(now);
    if (database && state.runFirst && state.runLast) {
        const HistoryShift shifted = database->shift(*state.runFirst, *state.runLast, step);
        if (shifted.failure.isEmpty()) {
            const std::int64_t by = RecordingClock::rowShift(historyTiers[0], step);
            *state.runFirst += by;
            *state.runLast += by;
            said += QStringLiteral(", and the %1 this program recorded %2 re-dated by the step")
                        .arg(sampleCount(shifted.moved),
                             shifted.moved == 1 ? QStringLiteral("is") : QStringLiteral("are"));
            if (shifted.dropped > 0)
                said += QStringLiteral(" (%1 left out where a stored row holds its new time)")
                            .arg(sampleCount(shifted.dropped));
        } else {
            said += QStringLiteral("; the samples this program recorded could not be re-dated "
                                   "(%1)")
                        .arg(shifted.failure);
        }
    }
    if (back && *back > 0)
        said +=
            QStringLiteral("; %1 set aside as dated after the clock %2 back in it")
                .arg(rowCount(*back), *back == 1 ? QStringLiteral("is") : QStringLiteral("are"));
    // Samples still waiting for a write that works are the run's too.
    for (HistorySample& sample : state.pending)
        sample.time += RecordingClock::rowShift(historyTiers[0], step);
    qCInfo(log::history, "%s.", qUtf8Printable(said));
    // The sample read with the step is dated `now`: a row of that second would hold it out.
    if (step < 0)
        setAsideOnQueue(state, now - 1, true);
}

void HistoryStore::followPath(State& state) {
    if (state.readOnly || !state.database || state.database->isAtPath())
        return;
    const bool removed = !QFileInfo::exists(state.path);
    qCWarning(log::history,
              "The history file %s was %s while this program ran: recording goes on in %s.",
              qUtf8Printable(state.path), removed ? "removed" : "replaced by another",
              removed ? "a new history there" : "the file now there");
    // The log is copied into the file it belongs to and emptied, so that no page of it is read
    // into what is at the path now; where it cannot be emptied, it is removed with its index.
    const bool emptied = state.database->emptyLog();
    state.database.reset();
    if (!emptied) {
        for (const char* suffix : {"-wal", "-shm"})
            QFile::remove(state.path + QLatin1StringView(suffix));
    }
    state.runFirst.reset();
    state.runLast.reset();
    state.database = taken(
        HistoryDatabase::openWritable(state.path, wholeSeconds(state.clock.now())), state.path);
    if (state.database) {
        state.setProblem(state.database->readOnlyReason());
        setAsideOnQueue(state, wholeSeconds(state.clock.now()), false);
    }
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

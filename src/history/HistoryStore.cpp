#include "history/HistoryStore.h"

#include "base/Numbers.h"
#include "history/HistoryDatabase.h"
#include "history/HistoryFiles.h"
#include "history/RecorderLock.h"
#include "history/UnsureRows.h"
#include "platform/FileKind.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

namespace morvanex {
namespace {

constexpr double pruneEvery = 3600; // seconds

// While the history cannot be written, samples wait in memory for a write that works: an hour
// of them at the fastest tick; beyond it the oldest go.
constexpr std::size_t pendingLimit = 3600;

// How long recording waits, once, for the queue to take an hour of samples recorded on the
// caller's thread (see HistoryStore::record).
constexpr std::chrono::milliseconds takeWait{1000};

// A reader keeps its connection while reads come at least this often, and lets the file go
// after it: a connection kept open would keep the recorder from setting aside a log beside the
// file that is not the file's (see HistoryDatabase), and opening for each read costs more than
// the read.
constexpr std::chrono::milliseconds readerIdle{1000};

// While another program records the history, the samples of about this long stay waiting here:
// when it ends, the last of its samples it had not written yet, and those sampled until this
// store takes over, are written by this one.
constexpr std::int64_t followedSeconds = 10;

// A file being written (a copy put over the history) is judged, set aside or written only once
// it has stopped changing: once its look, and its log's, stayed the same this long, or its last
// write is older than that. The queue waits for it at most `settleWait` at a time.
// A copy writes its pieces one right after another, even to a slow disk (the page cache takes
// them); a pause this long is the copy's end.
constexpr std::chrono::milliseconds settleTime{300};
constexpr std::chrono::milliseconds settleWait{800};
constexpr std::chrono::milliseconds settlePoll{50};
// The program's way out, bounded as a whole (endWait), waits no longer than it takes to see a
// file stay as it is.
constexpr std::chrono::milliseconds endSettleWait = settleTime + 2 * settlePoll;

// Samples held back this long because another program keeps changing the file are said once
// (standard error and the settings window): a sync tool touching it, or a copy that never ends,
// would otherwise keep the history from being written without a word.
constexpr double heldTell = 60; // seconds, on `elapsed`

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

// The database that was opened; a failure is told, with its reason, unless it is the one told
// last (`told`, when given, which then holds it), as each write tries the path again.
std::optional<HistoryDatabase> taken(HistoryDatabase::Opened opened, const QString& path,
                                     QString* told = nullptr) {
    if (!opened.database && !opened.failure.isEmpty() && (!told || *told != opened.failure)) {
        qCWarning(log::history, "Cannot open the history database %s: %s", qUtf8Printable(path),
                  qUtf8Printable(opened.failure));
    }
    if (told && !opened.database)
        *told = opened.failure;
    return std::move(opened.database);
}

// Whether the file looked at was last written within `window` of `nowMs` (Unix milliseconds), on
// either side: a file being written has a last write of now, whatever the clock says, while a
// copy that keeps its source's times sets them only once its data is written.
bool writtenWithin(const std::optional<platform::FileLook>& look, std::int64_t nowMs,
                   std::chrono::milliseconds window) {
    if (!look)
        return false;
    const std::int64_t written = look->modifiedNanoseconds / 1000000;
    return written >= nowMs - window.count() && written <= nowMs + window.count();
}

// Whether the database file at `path` and its log have stopped changing (see settleTime);
// waits on the calling thread, `settleWait` at most, or `endSettleWait` once `ending` is set
// (even while it waits).
bool settled(const QString& path, const std::atomic<bool>& ending) {
    const QString file = historyfiles::databaseFile(path);
    const QString log = file + QStringLiteral("-wal");
    const auto looks = [&] { return std::pair(platform::fileLook(file), platform::fileLook(log)); };
    const auto begun = std::chrono::steady_clock::now();
    auto seen = looks();
    const std::int64_t wall = QDateTime::currentMSecsSinceEpoch();
    if (!writtenWithin(seen.first, wall, settleTime) &&
        !writtenWithin(seen.second, wall, settleTime))
        return true;
    auto since = begun;
    for (;;) {
        std::this_thread::sleep_for(settlePoll);
        const auto now = std::chrono::steady_clock::now();
        if (const auto current = looks(); current != seen) {
            seen = current;
            since = now;
        } else if (now - since >= settleTime) {
            return true;
        }
        if (now - begun >= (ending ? endSettleWait : settleWait))
            return false;
    }
}

// "; 3 rows dated after the clock are set aside …": one part of a step's line.
QString rowsPart(std::int64_t rows, const char* what) {
    return QStringLiteral("; %1 %2 %3")
        .arg(rowCount(rows), rows == 1 ? QStringLiteral("is") : QStringLiteral("are"),
             QLatin1StringView(what));
}

} // namespace

struct HistoryStore::State {
    State(QString storePath, bool openReadOnly, const Options& options)
        : path(std::move(storePath)), readOnly(openReadOnly), clock(options.clock),
          elapsed(options.elapsed), synchronised(options.synchronised),
          flushInterval(options.flushInterval), copyPause(options.copyPause) {}

    const QString path;
    const bool readOnly;
    const platform::Clock clock;
    const std::function<double()> elapsed;
    const std::function<bool()> synchronised;
    const std::chrono::milliseconds flushInterval;
    const std::chrono::milliseconds copyPause;
    std::optional<HistoryDatabase> database;
    // A writable store's hold on the history as its one recorder; without it the store reads
    // the history (`following`) and writes nothing.
    std::optional<RecorderLock> recorder;
    bool following = false; // another program records the history
    // The same, for any thread (recordedElsewhere).
    std::atomic<bool> followingNow = false;
    bool followingSaid = false; // and that was said
    // Why the lock cannot be held (its file is a link, or cannot be opened), as said once;
    // meanwhile the store reads the history and its samples wait, as for a file it cannot write.
    QString lockProblem;
    // The last read of a reader, on the steady clock: its connection goes after readerIdle.
    std::chrono::steady_clock::time_point lastRead;
    std::vector<HistorySample> pending;
    double lastPrune = -std::numeric_limits<double>::infinity(); // on `elapsed`
    bool failing = false;                                        // the last write failed
    bool droppingSaid = false;      // the oldest waiting samples started to go, and it was said
    std::size_t droppedFailing = 0; // oldest samples let go while writes failed
    QString openFailureTold;        // the last reason the path could not be opened, as told
    // The rows this run wrote while the clock was not synchronised: what a correction moves.
    UnsureRows unsure;
    // The file and its log as last seen before an opening, and when this store saw them change
    // (steady clock): see changedLately().
    std::optional<std::pair<std::optional<platform::FileLook>, std::optional<platform::FileLook>>>
        seenLook;
    std::optional<std::chrono::steady_clock::time_point> changeSeen;
    // The last opening found the file changed lately and not whole, or waiting for its companion:
    // it is tried again each tick, not only at the next write, so the history is back as soon as
    // it may be.
    bool openSettling = false;
    // Another program put a file or a log at the path while this store wrote it (a backup copied
    // back, file by file): until an opening has taken the file, one that sees the two change
    // waits for the other to come (see HistoryDatabase::openWritable).
    HistoryDatabase::Awaiting putAtPath = HistoryDatabase::Awaiting::nothing;
    // Since when samples wait for a file another program is writing (the last write before it
    // began: the oldest sample waiting was recorded after it), whether that was said, and why
    // they wait, for the way out to say.
    std::optional<double> heldSince; // on `elapsed`
    bool heldSaid = false;
    QString heldWhy;
    // The last write that worked, or the store's making, on `elapsed`: samples waiting were
    // recorded since.
    double writtenAt = elapsed();
    // The lock's file was removed or replaced under this recorder, which has not taken the one at
    // the path since: nothing is written meanwhile, and why is said once.
    bool lockLost = false;
    bool lockLostSaid = false;

    // Whether the file at the path changed within `copyPause`: as this store saw it, or, for one
    // it has not seen change (just started, or another file put at the path), by its last write
    // (a copy sets its source's times, if at all, once it has written its data).
    bool changedLately() {
        const QString file = historyfiles::databaseFile(path);
        auto look =
            std::pair(platform::fileLook(file), platform::fileLook(file + QStringLiteral("-wal")));
        const auto now = std::chrono::steady_clock::now();
        if (seenLook && *seenLook != look)
            changeSeen = now;
        seenLook = std::move(look);
        if (changeSeen && now - *changeSeen < copyPause)
            return true;
        return writtenWithin(seenLook->first, clock.now().toMSecsSinceEpoch(), copyPause);
    }
    // What an opening now waits for, of the companion of what another program put at the path:
    // while this store has seen the file or its log change within `copyPause` (as of the last
    // changedLately()); never on the way out, which takes what is there.
    HistoryDatabase::Awaiting awaiting() const {
        if (ending || !changeSeen || std::chrono::steady_clock::now() - *changeSeen >= copyPause)
            return HistoryDatabase::Awaiting::nothing;
        return putAtPath;
    }
    // Opens the file at the path for writing (see HistoryDatabase::openWritable): false while a
    // copy over it settles, tried again soon with nothing judged; else `database` holds it, or
    // `openFailureTold` says why not.
    bool openWritableNow(std::int64_t unixTime) {
        // First: the look it takes tells what the opening waits for.
        const bool lately = changedLately();
        HistoryDatabase::Opened opened =
            HistoryDatabase::openWritable(path, unixTime, lately, awaiting());
        openSettling = opened.settling;
        if (opened.settling)
            return false;
        database = taken(std::move(opened), path, &openFailureTold);
        if (database)
            putAtPath = HistoryDatabase::Awaiting::nothing;
        return true;
    }

    // Why samples wait though nothing failed, for the way out to say.
    QString heldReason() const {
        return openSettling ? QStringLiteral("the file put at its path was not whole yet")
                            : QStringLiteral("another program was changing it");
    }

    // Whether nothing says this store lost its lock: one removed or replaced under it is taken
    // again before anything more is written.
    bool holdsLock() const { return !lockLost && (!recorder || recorder->isAtPath()); }

    // The open database when it can be written: the one place every write, checkpoint, mark,
    // re-dating, prune and clear asks. Only the recorder writes, and only while it holds its lock;
    // a file or log that another program changed since this store last left them is judged by
    // the path check before anything more goes into them.
    HistoryDatabase* writable() {
        if (reads() || !database || !database->readOnlyReason().isEmpty() || !holdsLock())
            return nullptr;
        return database->looksAsLeft() ? &*database : nullptr;
    }

    // Whether this store only reads the history now: an agent's, or a writable one that is not
    // its recorder.
    bool reads() const { return readOnly || following || !lockProblem.isEmpty(); }

    // Closes the connection, when one is open. A recorder that lost its lock copies nothing into
    // the file as it goes: its log stays beside it for the next opening.
    void letGo() {
        if (!database)
            return;
        HistoryDatabase open = std::move(*std::exchange(database, std::nullopt));
        if (holdsLock())
            HistoryDatabase::close(std::move(open));
        else
            HistoryDatabase::abandon(std::move(open));
    }

    // The connection, opening the file first for a read-only store started before any writer
    // had created it, or whose file was removed, replaced or written since it opened it: a copy
    // put over the file in place is read afresh, never through the log of the file before. A
    // file whose every page was checked before, unchanged since, is not checked again.
    HistoryDatabase* connection() {
        if (!reads())
            return database ? &*database : nullptr;
        const QString file = historyfiles::databaseFile(path);
        std::optional<platform::FileLook> look = platform::fileLook(file);
        if (database && (!database->isAtPath() || look != openedLook))
            letGo();
        if (!database) {
            const std::optional<platform::FileStatus> status = platform::fileStatus(file);
            look = status ? std::optional(status->look) : std::nullopt;
            // Found unusable and unchanged in any way since: not read again. Its look alone is
            // not enough: a copy that keeps its source's times (`cp -p` of a good copy) mends the
            // file to the node, size and last write it had while damaged.
            if (!readFailure.isEmpty() && status && status == failedStatus)
                return nullptr;
            HistoryDatabase::Opened opened =
                HistoryDatabase::openReadOnly(path, !look || look != checkedLook);
            noteRead(opened, status);
            database = taken(std::move(opened), path, &readFailureTold);
            openedLook = look;
        }
        return database ? &*database : nullptr;
    }
    // Takes note of what a reader's opening found of the file, as it was before.
    void noteRead(const HistoryDatabase::Opened& opened,
                  const std::optional<platform::FileStatus>& status) {
        const bool unusable = !opened.database && !opened.fileMissing;
        readFailure = unusable ? opened.failure : QString();
        failedStatus = unusable ? status : std::nullopt;
        if (opened.database) {
            checkedLook = status ? std::optional(status->look) : std::nullopt;
            readFailureTold.clear();
        }
    }
    // A reader's file as it was when its connection was opened, and when its pages were last
    // all checked.
    std::optional<platform::FileLook> openedLook;
    std::optional<platform::FileLook> checkedLook;
    // Why a reader's file cannot be read, and its status then: a file found unusable is read
    // again only once it has changed in any way, and the reason is said once.
    QString readFailure;
    std::optional<platform::FileStatus> failedStatus;
    QString readFailureTold;

    // A sample recorded on the main thread waits here, without waking the queue, for the next
    // write to take it (the timer's, or one asked for). While the queue does not get to it (a
    // folder that stopped answering holds it) the inbox too keeps an hour of samples at most.
    void addToInbox(const HistorySample& sample) {
        const std::lock_guard lock(inboxMutex);
        if (inbox.size() >= pendingLimit) {
            inbox.erase(inbox.begin());
            ++inboxDropped;
        }
        inbox.push_back(sample);
    }
    // On the queue: the samples recorded so far join those pending, unless a step of the clock
    // is still queued, which the samples recorded since must wait behind.
    void takeInbox() {
        const std::lock_guard lock(inboxMutex);
        droppedFailing += std::exchange(inboxDropped, 0);
        if (stepsQueued > 0 || inbox.empty())
            return;
        pending.insert(pending.end(), inbox.begin(), inbox.end());
        inbox.clear();
        notePending();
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
    // On the main thread, as a clear is asked for: the samples recorded before it, for the
    // clear's work to drop once the history is cleared, or to write when it is not.
    std::vector<HistorySample> takeInboxForClear() {
        const std::lock_guard lock(inboxMutex);
        return std::exchange(inbox, {});
    }
    bool inboxFull() {
        const std::lock_guard lock(inboxMutex);
        return inbox.size() >= pendingLimit;
    }
    // Set while a take of the inbox asked for by record() has not run.
    std::atomic<bool> takeQueued = false;

    // On the queue, after `pending` changed: how many samples wait there, for the way out to
    // say what a queue that does not answer leaves unwritten.
    void notePending() { pendingCount.store(pending.size()); }
    // Any thread: the samples recorded and not yet written (nor let go).
    std::size_t unwritten() {
        const std::lock_guard lock(inboxMutex);
        return inbox.size() + pendingCount.load();
    }

    // Set while the queue writes samples to the file, for the way out to tell a write that may
    // still end from samples nothing will write.
    std::atomic<bool> writing = false;
    // Set as the way out is queued: waits for a changing file are cut short from then on.
    std::atomic<bool> ending = false;
    // Whether the file at the path and its log have stopped changing (see settled()).
    bool settledNow() { return settled(path, ending); }

    // Set on the main thread when it asked the queue to look at the path, cleared once it did.
    std::atomic<bool> pathCheckQueued = false;

    void setProblem(QString text) {
        const std::lock_guard lock(problemMutex);
        problem = std::move(text);
    }
    QString currentProblem() {
        const std::lock_guard lock(problemMutex);
        return problem;
    }
    // Why samples wait though nothing failed (another program keeps changing the file), once said.
    void setHeld(QString text) {
        const std::lock_guard lock(problemMutex);
        held = std::move(text);
    }
    // What the settings window says: a failure, else a wait that was said.
    QString shownProblem() {
        const std::lock_guard lock(problemMutex);
        return problem.isEmpty() ? held : problem;
    }

private:
    std::mutex problemMutex;
    QString problem;
    QString held;
    std::mutex inboxMutex;
    std::vector<HistorySample> inbox;
    std::size_t inboxDropped = 0; // oldest samples let go from the inbox, not yet told
    int stepsQueued = 0;
    std::atomic<std::size_t> pendingCount = 0;
};

QString HistoryStore::defaultURL() {
    return historyfiles::defaultPath();
}

std::unique_ptr<HistoryStore> HistoryStore::open(const QString& url, bool readOnly,
                                                 Options options) {
    auto state = std::make_shared<State>(url, readOnly, options);
    if (readOnly) {
        // Opened to tell whether it can be read, and let go at once: an agent server that only
        // answered its client's greeting must not hold the file for hours. One that cannot be
        // read says why, and is read again once it has changed.
        const auto status = platform::fileStatus(historyfiles::databaseFile(url));
        HistoryDatabase::Opened opened = HistoryDatabase::openReadOnly(url);
        state->noteRead(opened, status);
        if (std::optional<HistoryDatabase> database =
                taken(std::move(opened), url, &state->readFailureTold))
            HistoryDatabase::close(std::move(*database));
    }
    return std::make_unique<HistoryStore>(Key{}, readOnly, std::move(state), options.flushInterval);
}

bool HistoryStore::holdsRecorder(State& state) {
    // A lock's file removed or replaced while this store held it: another program could take
    // the one at the path now, so nothing more is written until it is taken again there.
    if (state.recorder && !state.recorder->isAtPath()) {
        qCWarning(log::history,
                  "The lock %s of the history was removed or replaced while this program recorded: "
                  "nothing is written until it is taken again.",
                  qUtf8Printable(RecorderLock::pathFor(historyfiles::databaseFile(state.path))));
        state.recorder.reset();
        state.lockLost = true;
    }
    if (state.recorder)
        return true;
    const QString file = historyfiles::databaseFile(state.path);
    QDir().mkpath(QFileInfo(file).absolutePath()); // a failure shows when the file is opened
    RecorderLock::Outcome outcome = RecorderLock::Outcome::unavailable;
    QString why;
    // The way out waits for nothing it can do without: agents' closing checkpoints included.
    state.recorder = RecorderLock::take(file, outcome, RecorderLock::Make::ifMissing,
                                        RecorderLock::Hold::recording, &why, &state.ending);
    if (outcome == RecorderLock::Outcome::busy) {
        // Agents' closing checkpoints hold it a while: tried again at the next write. One that
        // holds a lost lock's new file for longer keeps this recorder from writing for as long,
        // which is said once.
        if (state.lockLost && !std::exchange(state.lockLostSaid, true)) {
            qCWarning(log::history,
                      "The lock %s of the history cannot be taken again yet: another program "
                      "holds it. New samples wait in memory until it can be taken.",
                      qUtf8Printable(RecorderLock::pathFor(file)));
            state.setProblem(QStringLiteral("its lock file was replaced, and another program "
                                            "holds the new one"));
        }
        return false;
    }
    if (std::exchange(state.lockLost, false)) {
        if (state.recorder)
            qCInfo(log::history, "The lock %s of the history is taken again.",
                   qUtf8Printable(RecorderLock::pathFor(file)));
        if (std::exchange(state.lockLostSaid, false))
            state.setProblem({});
    }
    if (outcome == RecorderLock::Outcome::unavailable) {
        // Recording without the lock would let a second copy record too: the samples wait, as
        // for a file that cannot be written, and the lock is tried again at each write.
        if (state.lockProblem.isEmpty())
            qCWarning(log::history,
                      "The history %s is not recorded: its lock %s cannot be used (%s). The "
                      "graphs show what it holds; new samples wait until the lock can be taken.",
                      qUtf8Printable(state.path), qUtf8Printable(RecorderLock::pathFor(file)),
                      qUtf8Printable(why));
        state.lockProblem = why;
        state.failing = true;
        state.setProblem(QStringLiteral("its lock file cannot be used: %1").arg(why));
        if (state.database && state.database->readOnlyReason().isEmpty())
            state.letGo();
        return false;
    }
    if (!state.lockProblem.isEmpty()) {
        qCInfo(log::history, "The lock of the history %s can be used again.",
               qUtf8Printable(state.path));
        state.lockProblem.clear();
        state.setProblem({});
    }
    // Without a lock to make (a folder this user may only read), nothing can write the history
    // either: the opening says why.
    if (state.recorder || outcome == RecorderLock::Outcome::cannotMake) {
        if (state.followingSaid) {
            qCInfo(log::history, "The history %s is recorded by this program from now on.",
                   qUtf8Printable(state.path));
            state.setProblem({});
        }
        if (state.following)
            state.letGo();
        state.following = false;
        state.followingNow = false;
        state.followingSaid = false;
        return true;
    }
    if (!state.followingSaid)
        qCWarning(log::history,
                  "Another copy of this program records the history %s (in another session, "
                  "say): this one shows the history and records it once that one has ended.",
                  qUtf8Printable(state.path));
    // A writer of this store's own goes without judging the file: the other program writes it
    // from now on, and the log they share is its own.
    if (!state.following && state.database) {
        if (!state.reads() && state.database->readOnlyReason().isEmpty())
            HistoryDatabase::abandon(std::move(*std::exchange(state.database, std::nullopt)));
        else
            state.letGo();
    }
    state.following = true;
    state.followingNow = true;
    state.followingSaid = true;
    // The settings window says it beside the history's size.
    state.setProblem(QStringLiteral("another copy of Morvanex records it"));
    return false;
}

void HistoryStore::openOnQueue(State& state, std::int64_t openedAt) {
    // While another program records the history, it is only read here, when something asks.
    if (!holdsRecorder(state))
        return;
    // A file being copied over the history is judged once it is whole: the next write tries.
    if (!state.settledNow())
        return;
    // A path that cannot be used now is tried again at each write: the store records all the
    // same, and what waits for a write is bounded.
    if (!state.openWritableNow(openedAt))
        return;
    if (!state.database) {
        state.failing = true;
        state.setProblem(state.openFailureTold);
    } else if (const QString reason = state.database->readOnlyReason(); !reason.isEmpty()) {
        // Kept open all the same: graphs and agents answer from what it holds.
        qCWarning(log::history,
                  "The history %s cannot be written: %s. The graphs show what it holds; "
                  "new samples wait for it to be writable.",
                  qUtf8Printable(state.path), qUtf8Printable(reason));
        state.failing = true;
        state.openFailureTold = reason;
        state.setProblem(reason);
    }
    settleOnQueue(state, openedAt);
}

HistoryStore::HistoryStore(Key, bool readOnly, std::shared_ptr<State> state,
                           std::chrono::milliseconds flushInterval)
    : readOnly_(readOnly), state_(std::move(state)),
      queue_(std::make_unique<platform::SerialQueue>(QStringLiteral("Morvanex.history"))) {
    if (readOnly_) {
        // An agent's reader lets the file go once reads stop coming. Weak: the timer alone must
        // not keep the database open. The recorder has no use for it (a writable store that only
        // reads lets go after each read), so its thread wakes only for its own work.
        idleTimer_ = queue_->scheduleRepeating(readerIdle, [weak = std::weak_ptr(state_)] {
            if (const auto live = weak.lock())
                letIdleReaderGo(*live);
        });
        return;
    }
    // The timed flush alone copies a long log back into the database, before it writes: the
    // waits for the disk that this and the log's new start take fall here, while nothing waits
    // for the queue, and never on a flush that someone is waiting for (the last one above all).
    // Weak: the timer alone must not keep the database open.
    flushTimer_ = queue_->scheduleRepeating(flushInterval, [weak = std::weak_ptr(state_)] {
        if (const auto live = weak.lock()) {
            // Never into a file another has written since (the flush's look at the path first),
            // nor by a recorder that no longer holds its lock.
            if (HistoryDatabase* database = live->writable())
                database->checkpointIfLong();
            flushOnQueue(*live);
        }
    });
    // The file is opened on the queue: a folder on a share that stopped answering holds the
    // history's own work, and never the thread that made the store.
    // Dated now: what stands after this moment was dated by a clock ahead of it.
    queue_->async([shared = state_, openedAt = wholeSeconds(state_->clock.now())] {
        openOnQueue(*shared, openedAt);
    });
}

HistoryStore::~HistoryStore() {
    if (finished_)
        return; // closed, or let go with its queue, by finish()
    flushTimer_.cancel();
    idleTimer_.cancel();
    // Samples recorded since the last flush would otherwise be lost on a quit path that did not
    // flush first; behind the work still queued.
    state_->ending = true;
    queue_->async([state = state_] { endOnQueue(*state); });
    queue_.reset(); // runs the work still queued, then joins
}

bool HistoryStore::finish(std::chrono::milliseconds limit) {
    if (finished_)
        return true;
    finished_ = true;
    // The timer's work holds what it uses: a run that waits on the disk is not waited for.
    flushTimer_.abandon();
    idleTimer_.abandon();
    // Behind everything queued before: what is pending is written and the file closed alone.
    state_->ending = true;
    queue_->async([state = state_] { endOnQueue(*state); });
    if (queue_->finishWithin(limit))
        return true;
    const std::size_t unwritten = state_->unwritten();
    const QString start = QStringLiteral("The history %1 did not answer within %2 ms as this "
                                         "program ended")
                              .arg(state_->path)
                              .arg(limit.count());
    // What a commit put in the log is the file's: the next start copies it in.
    if (unwritten == 0)
        qCWarning(log::history,
                  "The history %s was not closed within %lld ms as this program ended (a reader "
                  "or a slow disk held it): nothing recorded is lost; its log is left beside it, "
                  "and the next start copies it into the file.",
                  qUtf8Printable(state_->path), static_cast<long long>(limit.count()));
    else if (state_->writing)
        qCWarning(log::history,
                  "%s while writing the last %zu samples: they are lost unless that write ends "
                  "before the program does; what its log holds, the next start copies into the "
                  "file.",
                  qUtf8Printable(start), unwritten);
    else
        qCWarning(log::history, "%s: the %zu samples recorded since its last write are lost.",
                  qUtf8Printable(start), unwritten);
    return false;
}

void HistoryStore::record(const Values& values, const QDateTime& date) {
    if (readOnly_ || finished_ || !date.isValid())
        return;
    followPathSoon();
    const QDateTime now = state_->clock.now();
    const bool synchronised = state_->synchronised();
    const RecordingClock::Reading reading =
        recordingClock_.observe(seconds(now), state_->elapsed(), synchronised);
    if (reading.step) {
        // The samples taken before the step go with it, and those after wait behind it: the
        // step re-dates the first and never the others.
        std::vector<HistorySample> before = state_->holdInboxForStep();
        queue_->async([state = state_, before = std::move(before), step = *reading.step,
                       redates = reading.redates, now = wholeSeconds(now)]() mutable {
            state->pending.insert(state->pending.end(), before.begin(), before.end());
            state->notePending();
            stepOnQueue(*state, step, redates, now);
            state->releaseInbox();
        });
    }
    if (state_->inboxFull() && !state_->takeQueued.exchange(true)) {
        // An hour of samples waits on this thread: a writer recording in bulk, whose samples the
        // queue takes at once, or a queue held by a folder that does not answer, which is waited
        // for this once; from then on the oldest samples go until the queue gets to them.
        queue_->syncWithin(takeWait, [state = state_] {
            state->takeInbox();
            state->takeQueued = false;
        });
    }
    HistorySample sample;
    sample.time = wholeSeconds(date);
    sample.clockUnsure = !synchronised;
    sample.values.fill(std::numeric_limits<double>::quiet_NaN());
    for (const auto& [metric, value] : values)
        sample.values[metricIndex(metric)] = value;
    state_->addToInbox(sample);
}

void HistoryStore::flush() {
    if (finished_)
        return;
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
    if (finished_)
        return series;
    queue_->sync([&] {
        flushOnQueue(*state_);
        series = query(*state_, metrics, range);
    });
    return series;
}

void HistoryStore::clear(std::function<void(QString)> completion) {
    // What was recorded before this call goes with the history; what is recorded after it stays.
    // Until the history is cleared, nothing is dropped: a clear that fails leaves the samples
    // waiting to be written as usual.
    std::vector<HistorySample> before = state_->takeInboxForClear();
    queue_->async([state = state_, before = std::move(before), completion = std::move(completion)] {
        state->pending.insert(state->pending.end(), before.begin(), before.end());
        state->notePending();
        const Cleared cleared = clearOnQueue(*state);
        const QString notCleared = cleared.notCleared;
        if (cleared.rowsGone) {
            state->pending.clear();
            state->notePending();
            state->unsure.clear();
        } else {
            boundPending(*state);
            qCWarning(log::history, "The history %s was not cleared: %s.",
                      qUtf8Printable(state->path), qUtf8Printable(notCleared));
        }
        platform::postToMain([completion, notCleared] {
            if (completion)
                completion(notCleared);
        });
    });
}

HistoryStore::Cleared HistoryStore::clearOnQueue(State& state) {
    if (state.readOnly)
        return {false, QStringLiteral("this copy of Morvanex only reads it")};
    // As a write would: the copy that recorded the history may have ended since (taking over
    // lets its reader go), a path that could not be used may be usable again, and a lock lost
    // under this store is taken again first.
    if (state.following) {
        if (holdsRecorder(state))
            openOnQueue(state, wholeSeconds(state.clock.now()));
    } else if (holdsRecorder(state)) {
        // A file another program is writing (a copy put over it) is not this store's to clear.
        if (!followPath(state))
            return {false, QStringLiteral("another program keeps changing it; try again once it "
                                          "has stopped")};
        if (!state.writable())
            reopenOnQueue(state);
    }
    // Its rows are the recorder's to delete, with the files it set aside.
    if (state.following)
        return {false, QStringLiteral("another copy of Morvanex records it; clear it there")};
    HistoryDatabase* database = state.writable();
    if (!database) {
        if (QString problem = state.currentProblem(); !problem.isEmpty())
            return {false, std::move(problem)};
        return {false, state.openSettling
                           ? QStringLiteral("a copy being put at its path is not whole yet; "
                                            "try again once the copy has ended")
                           : QStringLiteral("it cannot be written now")};
    }
    if (QString failure = database->clear(); !failure.isEmpty())
        return {false, std::move(failure)};
    // The files set aside beside the history hold rows of it too.
    QStringList left;
    for (const QString& file :
         historyfiles::removeSetAside(historyfiles::databaseFile(state.path))) {
        qCWarning(log::history, "%s, set aside beside the history, could not be removed.",
                  qUtf8Printable(file));
        left << QFileInfo(file).fileName();
    }
    if (!left.isEmpty())
        return {true, left.join(QStringLiteral(", ")) +
                          QStringLiteral(", set aside beside it, could not be removed")};
    return {true, {}};
}

std::int64_t HistoryStore::fileSize() {
    return historyfiles::sizeOnDisk(defaultURL());
}

QString HistoryStore::writeProblem() const {
    return state_->shownProblem();
}

bool HistoryStore::recordedElsewhere() const {
    return state_->followingNow;
}

void HistoryStore::askRecordedElsewhere(std::function<void(bool)> completion) {
    queue_->async([state = state_, completion = std::move(completion)] {
        // Taking over lets its reader go.
        if (state->following && holdsRecorder(*state))
            openOnQueue(*state, wholeSeconds(state->clock.now()));
        platform::postToMain([completion, elsewhere = state->following] {
            if (completion)
                completion(elsewhere);
        });
    });
}

void HistoryStore::letIdleReaderGo(State& state) {
    if (state.reads() && std::chrono::steady_clock::now() - state.lastRead >= readerIdle)
        state.letGo();
}

void HistoryStore::followPathSoon() {
    // The queue looks at the path once a tick: a file removed or replaced under the running
    // store is let go within a tick, before its log can be read into what is at the path now.
    // The look waits on the disk, so it is the queue's, never this thread's; while one is
    // queued (a queue held by a folder that does not answer) no other is.
    if (state_->pathCheckQueued.exchange(true))
        return;
    queue_->async([state = state_] {
        state->pathCheckQueued = false;
        bool held = !followPath(*state);
        if (state->openSettling && !state->reads()) {
            reopenOnQueue(*state);
            held = state->openSettling;
        }
        // Samples held back are told within about a minute, not only at the timed writes.
        if (held)
            noteHeld(*state, state->heldReason());
    });
}

void HistoryStore::fileSize(std::function<void(std::int64_t)> completion) {
    queue_->async([completion = std::move(completion)] {
        const std::int64_t bytes = fileSize();
        platform::postToMain([completion, bytes] {
            if (completion)
                completion(bytes);
        });
    });
}

void HistoryStore::flushOnQueue(State& state) {
    state.takeInbox();
    if (state.following) {
        // The program that records the history writes what this one would; the last few seconds
        // stay, for this one to write should that one have ended before writing them.
        keepFollowed(state);
        if (!holdsRecorder(state))
            return;
        // It has ended: this store records from now on, beginning with what it kept.
        openOnQueue(state, wholeSeconds(state.clock.now()));
    }
    if (state.droppedFailing > 0)
        sayDropping(state);
    if (state.pending.empty())
        return;
    // Only the recorder writes: its lock, removed or replaced under it, is taken again first, and
    // until it is, the samples wait, as for a lock that cannot be used.
    if (!state.following && !holdsRecorder(state)) {
        if (state.following)
            keepFollowed(state);
        boundPending(state);
        return;
    }
    // A file being written by another (a copy put over it) is written only once it is whole.
    if (!followPath(state)) {
        noteHeld(state, state.heldReason());
        boundPending(state);
        return;
    }
    if (!state.writable())
        reopenOnQueue(state);
    if (state.following)
        return; // another program took the history meanwhile
    HistoryDatabase* database = state.writable();
    // The file is being copied over, or the lock is being let go by agents: no failure of
    // writing, only a wait.
    if (!database && state.currentProblem().isEmpty()) {
        noteHeld(state, state.heldReason());
        boundPending(state);
        return;
    }
    state.writing = database != nullptr;
    const HistoryWrite done = database ? database->write(state.pending) : HistoryWrite{};
    state.writing = false;
    const QString failure = database ? done.failure : state.currentProblem();
    if (!database || !failure.isEmpty()) {
        if (!state.failing && !failure.isEmpty()) {
            qCWarning(log::history,
                      "History cannot be written: %s. Samples are kept in memory and written "
                      "once writing works again.",
                      qUtf8Printable(failure));
        }
        state.failing = true;
        if (database)
            state.setProblem(failure);
        boundPending(state);
        return;
    }
    noteUnsure(state, done);
    state.pending.clear();
    state.notePending();
    noteWritten(state, done.written);
    // Also after samples went while the queue was held: it was not getting to the writes.
    if (state.failing || state.droppedFailing > 0) {
        state.failing = false;
        state.setProblem({});
        qCInfo(log::history,
               "History is written again: %zu samples kept while writing failed are stored; "
               "%zu older ones did not fit in memory.",
               done.written, state.droppedFailing);
        state.droppedFailing = 0;
        state.droppingSaid = false;
    }
    if (state.elapsed() - state.lastPrune > pruneEvery)
        pruneOnQueue(state);
}

void HistoryStore::noteHeld(State& state, QString why) {
    state.heldWhy = std::move(why);
    // The oldest sample waiting was recorded after the last write, however long after it the
    // file began changing.
    if (!state.heldSince)
        state.heldSince = state.writtenAt;
    const std::size_t waiting = state.unwritten();
    if (state.heldSaid || waiting == 0 || state.elapsed() - *state.heldSince < heldTell)
        return;
    state.heldSaid = true;
    qCWarning(log::history,
              "The history %s has not been written for over a minute: another program keeps "
              "changing it (a copy being written over it, or a tool that touches it). %zu "
              "samples wait in memory and are written once it has stayed as it is a moment.",
              qUtf8Printable(state.path), waiting);
    state.setHeld(QStringLiteral("another program keeps changing it; new samples wait in memory "
                                 "until it stops"));
}

void HistoryStore::noteWritten(State& state, std::size_t written) {
    state.writtenAt = state.elapsed();
    state.heldSince.reset();
    state.heldWhy.clear();
    if (!std::exchange(state.heldSaid, false))
        return;
    state.setHeld({});
    qCInfo(log::history,
           "The history %s is written again: the %zu samples kept while another program changed "
           "it are stored.",
           qUtf8Printable(state.path), written);
}

void HistoryStore::endOnQueue(State& state) {
    flushOnQueue(state);
    // While another copy records, what waits here is what it writes itself.
    if (!state.pending.empty() && !state.following) {
        QString why = state.currentProblem();
        if (state.lockLost)
            why = QStringLiteral("its lock file was removed or replaced, and could not be taken "
                                 "again");
        else if (why.isEmpty())
            why = !state.heldWhy.isEmpty() ? state.heldWhy
                                           : QStringLiteral("it could not be written");
        qCWarning(log::history,
                  "The history %s could not be written as this program ended (%s): the %zu "
                  "samples recorded since its last write are lost.",
                  qUtf8Printable(state.path), qUtf8Printable(why), state.pending.size());
    }
    state.letGo();
    state.recorder.reset();
}

void HistoryStore::keepFollowed(State& state) {
    if (state.pending.empty())
        return;
    std::int64_t newest = state.pending.front().time;
    for (const HistorySample& sample : state.pending)
        newest = std::max(newest, sample.time);
    const std::int64_t flushSeconds = std::int64_t(state.flushInterval.count() / 1000);
    const std::int64_t oldest = newest - 2 * flushSeconds - followedSeconds;
    std::erase_if(state.pending, [&](const HistorySample& sample) { return sample.time < oldest; });
    state.notePending();
}

void HistoryStore::boundPending(State& state) {
    if (state.pending.size() <= pendingLimit)
        return;
    const std::size_t excess = state.pending.size() - pendingLimit;
    state.pending.erase(state.pending.begin(), state.pending.begin() + std::ptrdiff_t(excess));
    state.notePending();
    state.droppedFailing += excess;
    sayDropping(state);
}

void HistoryStore::sayDropping(State& state) {
    if (state.droppingSaid)
        return;
    state.droppingSaid = true;
    qCWarning(log::history,
              "An hour of samples waits for the history to be written: from now on the oldest "
              "are let go.");
}

void HistoryStore::noteUnsure(State& state, const HistoryWrite& done) {
    // A sample read while the clock was synchronised shows that what was recorded before it was
    // dated by a clock that turned out right: only the samples after the last of them are
    // unsure.
    std::size_t firstUnsure = 0;
    for (std::size_t i = state.pending.size(); i > 0; --i) {
        if (!state.pending[i - 1].clockUnsure) {
            firstUnsure = i;
            state.unsure.clear();
            break;
        }
    }
    // Whether the last sample of each second, in the batch's order, is unsure and made a row:
    // a second whose stored row kept it is another's.
    const std::set<std::int64_t> added(done.added[0].begin(), done.added[0].end());
    std::map<std::int64_t, bool> unsureAt;
    for (std::size_t i = 0; i < state.pending.size(); ++i) {
        const HistorySample& sample = state.pending[i];
        unsureAt[sample.time] =
            i >= firstUnsure && sample.clockUnsure && added.contains(sample.time);
    }
    for (const std::int64_t time : done.added[0]) {
        if (const auto found = unsureAt.find(time); found != unsureAt.end() && found->second)
            state.unsure.add(0, time);
    }
    // A bucket this batch made is unsure when every sample of the batch in it is.
    for (std::size_t tier = 1; tier < historyTiers.size(); ++tier) {
        const std::int64_t bucket = historyTiers[tier].bucket;
        for (const std::int64_t start : done.added[tier]) {
            const auto from = unsureAt.lower_bound(start);
            const auto to = unsureAt.lower_bound(start + bucket);
            if (from != to &&
                std::all_of(from, to, [](const auto& second) { return second.second; }))
                state.unsure.add(tier, start);
        }
    }
}

void HistoryStore::reopenOnQueue(State& state) {
    // A lock that could not be made before (the folder was not there, or not writable) is taken
    // first: only the recorder writes.
    if (!holdsRecorder(state))
        return;
    // A file being copied over the history is judged once it is whole: the next write tries.
    if (!state.settledNow())
        return;
    // An unwritable file is let go and opened again: it may have been made writable, or another
    // put at the path.
    state.database.reset();
    // Only a failure that was told is told to be over.
    const bool wasUnusable = !state.openFailureTold.isEmpty();
    if (!state.openWritableNow(wholeSeconds(state.clock.now())))
        return;
    if (!state.database) {
        state.setProblem(state.openFailureTold);
        return;
    }
    const QString reason = state.database->readOnlyReason();
    if (!reason.isEmpty()) {
        if (reason != state.openFailureTold)
            qCWarning(log::history, "The history %s cannot be written: %s.",
                      qUtf8Printable(state.path), qUtf8Printable(reason));
        state.openFailureTold = reason;
        state.setProblem(reason);
        return;
    }
    state.openFailureTold.clear();
    if (wasUnusable)
        qCInfo(log::history, "The history %s can be used again.", qUtf8Printable(state.path));
    settleOnQueue(state, wholeSeconds(state.clock.now()));
}

void HistoryStore::settleOnQueue(State& state, std::int64_t now) {
    HistoryDatabase* database = state.writable();
    if (!database)
        return;
    const std::optional<std::int64_t> aside = database->setAsideAfter(now);
    if (aside && *aside > 0) {
        qCWarning(log::history,
                  "The history holds %s dated after %s, this computer's time: %s set aside "
                  "beside the history until the clock reaches %s, and recording goes on at the "
                  "clock's time.",
                  qUtf8Printable(rowCount(*aside)), qUtf8Printable(isoUtc(now)),
                  *aside == 1 ? "it is" : "they are", *aside == 1 ? "it" : "them");
    }
    pruneOnQueue(state);
}

void HistoryStore::pruneOnQueue(State& state) {
    state.lastPrune = state.elapsed();
    HistoryDatabase* database = state.writable();
    if (!database)
        return;
    const double now = seconds(state.clock.now());
    // What the clock has passed since it was set aside comes back where no row stands.
    if (const auto back = database->takeBackUpTo(numbers::truncatedInt64(now).value_or(0));
        back && *back > 0)
        qCInfo(log::history,
               "%s set aside beside the history %s no longer after this computer's time: %s "
               "back in it.",
               qUtf8Printable(rowCount(*back)), *back == 1 ? "is" : "are",
               *back == 1 ? "it is" : "they are");
    database->prune(now);
}

void HistoryStore::stepOnQueue(State& state, double step, bool redates, std::int64_t now) {
    // What was sampled before the step is dated by the clock before it: written first, it is
    // re-dated with the rest of what that clock dated.
    flushOnQueue(state);
    QString said =
        QStringLiteral("The clock stepped %1 by %2")
            .arg(step > 0 ? QStringLiteral("ahead") : QStringLiteral("back"), roughDuration(step));
    HistoryDatabase* database = state.writable();
    if (!redates) {
        said += QStringLiteral(": it was synchronised before, so what was recorded stays where "
                               "it is and the history shows a gap");
        state.unsure.clear();
    } else {
        said += QStringLiteral(": it was not synchronised before, so the history follows it");
        if (database && !state.unsure.empty()) {
            const HistoryShift shifted =
                database->shift({state.unsure.of(0), state.unsure.of(1), state.unsure.of(2)}, step);
            if (shifted.failure.isEmpty()) {
                state.unsure.shift(step);
                said += QStringLiteral(", and the %1 this program recorded since %2 re-dated by "
                                       "the step")
                            .arg(sampleCount(shifted.moved),
                                 shifted.moved == 1 ? QStringLiteral("is") : QStringLiteral("are"));
                if (shifted.displaced > 0)
                    said += QStringLiteral(" (%1 that stood at their new times set aside)")
                                .arg(rowCount(shifted.displaced));
            } else {
                said += QStringLiteral("; the samples this program recorded could not be "
                                       "re-dated (%1)")
                            .arg(shifted.failure);
            }
        } else if (!state.unsure.empty()) {
            said += QStringLiteral("; the samples this program recorded stay where they are, as "
                                   "the history cannot be written now");
        }
        // Samples still waiting for a write that works were dated by the same clock.
        for (HistorySample& sample : state.pending) {
            if (sample.clockUnsure)
                sample.time += RecordingClock::rowShift(historyTiers[0], step);
        }
    }
    if (database) {
        // The sample read with a step back is dated `now`: a row of that second would hold it
        // out. Rows set aside come back only after the run's own have moved, where none stands.
        const std::int64_t last = step < 0 ? now - 1 : now;
        if (step < 0) {
            if (const auto aside = database->setAsideAfter(last); aside && *aside > 0)
                said += rowsPart(*aside, "dated after the clock now: set aside beside the "
                                         "history until the clock reaches them");
        }
        if (const auto back = database->takeBackUpTo(last); back && *back > 0)
            said += rowsPart(*back, "set aside before and passed by the clock: back in it");
    }
    qCInfo(log::history, "%s.", qUtf8Printable(said));
}

bool HistoryStore::followPath(State& state) {
    if (state.reads() || !state.database)
        return true;
    if (state.database->isAtPath()) {
        if (state.database->looksAsLeft())
            return true;
        // A lock removed or replaced under this store may have been taken by another copy, which
        // then writes the file: that is told as such, never as a change of the file by another
        // program.
        if (!state.holdsLock() && !holdsRecorder(state))
            return true;
        // Written by another (a copy put over it, a tool's checkpoint, a touch): judged once it
        // has stopped changing, and written only then.
        if (!state.settledNow())
            return false;
        // What was being written may have been removed or replaced in the meantime, even while
        // it was judged: that is told as such below, never as a change of this file.
        if (state.database->isAtPath()) {
            const HistoryDatabase::Change change = state.database->judgeChange();
            if (change.settling)
                return false;
            if (!change.foreign && !change.foreignLog)
                return true;
            if (state.database->isAtPath()) {
                if (change.foreign) {
                    qCWarning(log::history,
                              "The history file %s was written by another program while this one "
                              "ran (%s): recording goes on in the file as it is now.",
                              qUtf8Printable(state.path), qUtf8Printable(*change.foreign));
                    // The rows this run wrote went with the file before.
                    state.unsure.clear();
                } else {
                    qCWarning(log::history,
                              "The log beside the history %s was changed by another program while "
                              "this one ran (%s): it is judged with the file, as a folder copied "
                              "at once is, and recording goes on from there.",
                              qUtf8Printable(state.path), qUtf8Printable(*change.foreignLog));
                    // The file is as this store left it: what its own log holds, when that is
                    // still whole, goes into it first.
                    state.database->emptyLog();
                }
                // What stands beside the file is left there, for the opening to judge: never
                // copied in, written into or removed.
                HistoryDatabase::abandon(std::move(*std::exchange(state.database, std::nullopt)));
                state.putAtPath = change.foreign ? HistoryDatabase::Awaiting::itsLog
                                                 : HistoryDatabase::Awaiting::itsFile;
                reopenOnQueue(state);
                return true;
            }
        }
    }
    const bool removed = !QFileInfo::exists(state.path);
    qCWarning(log::history,
              "The history file %s was %s while this program ran: recording goes on in %s.",
              qUtf8Printable(state.path), removed ? "removed" : "replaced by another",
              removed ? "a new history there" : "the file now there");
    // The log is copied into the file it belongs to and emptied, so that no page of it is read
    // into what is at the path now; where it cannot be emptied, it is removed with its index. A
    // log another program put at its path stays, for the opening to judge with the file.
    const bool ownLog = state.database->logAsLeft();
    const bool emptied = state.database->emptyLog();
    HistoryDatabase::close(std::move(*std::exchange(state.database, std::nullopt)));
    if (ownLog && !emptied) {
        for (const char* suffix : {"-wal", "-shm"})
            QFile::remove(state.path + QLatin1StringView(suffix));
    }
    // The rows this run wrote stay in the file they were written to.
    state.unsure.clear();
    state.putAtPath =
        removed ? HistoryDatabase::Awaiting::nothing : HistoryDatabase::Awaiting::itsLog;
    reopenOnQueue(state);
    return true;
}

HistorySeries HistoryStore::query(State& state, const std::vector<HistoryMetric>& metrics,
                                  HistoryRange range) {
    // Asking for nothing needs no file, so it opens none.
    HistoryDatabase* database = metrics.empty() ? nullptr : state.connection();
    if (database == nullptr) {
        HistorySeries series;
        series.bucket = static_cast<double>(source(range).bucket);
        // A file that is there but cannot be read is no empty history.
        if (!metrics.empty())
            series.failure = state.reads() ? state.readFailure : state.openFailureTold;
        return series;
    }
    state.lastRead = std::chrono::steady_clock::now();
    HistorySeries series = database->query(metrics, range, wholeSeconds(state.clock.now()));
    // A writable store that only reads (another copy records, or the lock cannot be used) has no
    // reader's idle timer: it lets the file go at once, so the recorder is never held up by it.
    if (!state.readOnly && state.reads())
        state.letGo();
    return series;
}

} // namespace morvanex

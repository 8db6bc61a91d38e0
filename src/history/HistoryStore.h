#pragma once

#include "history/HistoryMetric.h"
#include "history/HistoryRange.h"
#include "history/HistorySeries.h"
#include "history/HistoryTier.h"
#include "history/RecordingClock.h"
#include "platform/BootClock.h"
#include "platform/Clock.h"
#include "platform/ClockSync.h"
#include "platform/SerialQueue.h"

#include <QDateTime>
#include <QString>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace morvanex {

struct HistoryWrite;

struct HistoryStoreOptions {
    // The wall clock that prunes and query ranges are measured from (and that names a set
    // aside file), so tests and benchmarks can drive time.
    platform::Clock clock;
    // How often a writable store writes what was recorded.
    std::chrono::milliseconds flushInterval{30000};
    // Seconds that really passed, suspend included, against which the wall clock's steps are
    // told (see RecordingClock) and the hourly prune is timed.
    std::function<double()> elapsed = platform::secondsSinceBoot;
    // Whether the wall clock is synchronised to a time source now: a step of a clock that was
    // not corrects what it dated (see RecordingClock).
    std::function<bool()> synchronised = platform::clockSynchronised;
    // How long a history file that is empty or not a usable database must stay as it is after a
    // change before it is set aside or begun anew: a copy put over it from a slow source (a
    // stick, a share, a disk spinning up) can pause this long between its pieces.
    std::chrono::milliseconds copyPause{10000};
};

// Up to 31 days of the machine's metric history in one SQLite database, in three tiers
// (one-second, one-minute and fifteen-minute rows). The tray application opens it writable and
// records one sample per tick; agent servers open the same file read-only. Every statement
// runs on the store's own serial queue "Morvanex.history", which alone uses the connection;
// nothing on that queue ever waits for the main thread. A failed open is logged once, and the
// path is tried again later; a failed query is logged and its series says why; writes that fail are
// said once on standard error when they start failing and once when they work again, and
// writeProblem() tells the settings window meanwhile.
//
// The wall clock can step, or be wrong at the start: RecordingClock holds the one rule of
// history time that the store follows. The history is the file at its path: a writable store
// that finds another file there, or none, goes on with what is there, noticed within a tick; a
// path that cannot be used (a folder, a file it may not write) is tried again at each write,
// while what was recorded waits in memory, an hour of samples at most.
//
// One history has one recorder (RecorderLock): a writable store that finds another program
// recording the history reads it for the graphs, writes nothing, says so once, and records once
// that one has ended, beginning with the last seconds it sampled meanwhile. One that cannot use
// the lock at all (its file a link, or not its own) records nothing, says why once, and keeps its
// samples as for a file it cannot write. While it records, a copy put over the file (written by
// anyone but its own checkpoints) is noticed within a tick once it has stopped changing, and
// recording goes on in the file as copied: its log is never copied into another file, and
// nothing is written to a file while it is being written (one empty or not yet a database is
// waited for as long as a copy may pause). Samples held back for over a minute so are said once,
// and again once written. An agent's store keeps its connection only while reads come (a second
// apart at most); a writable store that only reads lets it go after each read.
//
// The writable store's thread never touches the file or its folder, which may sit on a share that
// stops answering: opening, the looks at the path and the size on disk are the queue's, and the
// program's way out waits for the queue a bounded time (finish); what it could not write then is
// lost, and said, as are samples the way out finds it cannot write (a file another program keeps
// changing, a path that cannot be used).
class HistoryStore {
    struct Key {};
    struct State;

public:
    using Tier = HistoryTier;
    using Values = std::map<HistoryMetric, double>;
    using Options = HistoryStoreOptions;

    // The database file: $XDG_DATA_HOME/Morvanex/history.sqlite (~/.local/share/… when unset).
    // Computed on each use; creates nothing.
    static QString defaultURL();

    // How long the program's way out waits for the queue to write what is pending and close
    // the file (finish).
    static constexpr std::chrono::milliseconds endWait{1500};

    // Opens the database at the path `url`. Writable: returns at once, and the queue creates
    // folder, file and tables as needed, sets aside rows after the clock's now, takes back those
    // it has passed, and prunes once, before any other work; starts the flush timer; a log left
    // beside the file that was not written to it (a backup copied over the file after an unclean
    // end: see ForeignLog) is never replayed into it, but kept beside it as
    // "history.sqlite-wal.foreign-<unix time>" and said; a file that is not a usable database is
    // renamed to
    // "history.sqlite.corrupt-<unix time>" and a new one started; a path that cannot be used
    // now (logged with its reason, and told by writeProblem()) is tried again at each write.
    // Read-only: creates nothing; when the file does not exist yet, the store opens it on first
    // use, and again on each later use until it exists; a file that is there but cannot be read
    // is said once, each read's series says why (its `failure`), and it is read again only once
    // it has changed. A database file or companion file that is there but is not a regular file
    // is never opened (a FIFO would wait for good).
    static std::unique_ptr<HistoryStore> open(const QString& url, bool readOnly,
                                              Options options = {});

    HistoryStore(Key, bool readOnly, std::shared_ptr<State> state,
                 std::chrono::milliseconds flushInterval);
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;
    // Stops the flush timer, writes what is still pending, lets queued work finish, and closes
    // so that the file alone holds the whole history: no log or index is left beside it
    // (HistoryDatabase::close). Nothing after finish().
    ~HistoryStore();

    static const std::array<Tier, 3>& tiers() { return historyTiers; }

    bool isReadOnly() const { return readOnly_; }

    // Queues one sample at `date` (whole seconds, fraction cut). Returns at once; the sample is
    // written by the next flush, or kept for a later one while the history cannot be written.
    // Missing metrics and non-finite values are stored as NULL. A read-only store records
    // nothing; an invalid date records nothing. Also has the queue notice, by the path, a
    // history file removed or replaced since the last write. When an hour of samples waits for
    // the queue to take them, waits for it once (a second at most); while the queue does not
    // get to them, the oldest go. Main thread.
    void record(const Values& values, const QDateTime& date);

    // Writes everything recorded so far and returns once it is written. Safe at any time, any
    // number of times, with nothing pending, and from destructors. Only the timer's own flushes
    // copy a long log back into the database: this one does not wait for that.
    void flush();
    // The way out of the program: what the destructor does, waiting for it up to `limit`.
    // False when the queue was not done by then (the folder does not answer): its thread is let
    // go with that work, and what is lost is said. Afterwards the store records, writes and
    // reads nothing more, and its destruction waits for nothing.
    bool finish(std::chrono::milliseconds limit);

    // Writes what is pending, reads the range and hands the series to `completion` on the main
    // thread. Returns at once.
    void load(std::vector<HistoryMetric> metrics, HistoryRange range,
              std::function<void(HistorySeries)> completion);
    // The same, waiting for the result. Not from the store's own queue's work.
    HistorySeries loadNow(const std::vector<HistoryMetric>& metrics, HistoryRange range);

    // Deletes every row and, for the recorder, the files set aside beside the history (which
    // hold rows of it), then calls `completion` on the main thread with why the history was not
    // cleared, to follow "The history was not cleared: " ("another copy of Morvanex records it;
    // clear it there", "the disk is full"); empty when it was. The samples recorded before the
    // call and not yet written go only once the rows are gone; otherwise they are written as
    // usual. Only the recorder clears: another copy's store, or an agent's, tells so and deletes
    // nothing. Recording carries on afterwards.
    void clear(std::function<void(QString notCleared)> completion);

    // Bytes on disk of the default database file, its write-ahead log, its index and the files
    // set aside beside it, wherever this store was opened. Any thread; missing files count 0.
    static std::int64_t fileSize();
    // The same measured on the store's queue, handed to `completion` on the main thread.
    void fileSize(std::function<void(std::int64_t bytes)> completion);

    // Why what is recorded cannot be written now (a file without write permission, a full
    // disk), for the settings window; empty while writing works. Any thread.
    QString writeProblem() const;
    // Whether another copy of the program records the history, so this writable store only reads
    // it (as writeProblem() says too), as of its last write. Any thread.
    bool recordedElsewhere() const;
    // The same as of now: the queue looks, taking the history over as a write would when the
    // other copy has ended, and hands the answer to `completion` on the main thread.
    void askRecordedElsewhere(std::function<void(bool elsewhere)> completion);

private:
    // Has the queue look at the path when it no longer names the file the store has open.
    void followPathSoon();
    // Whether this store is the history's one recorder (RecorderLock), taking the lock when it
    // can; while another program holds it, the store reads the history and says so once.
    static bool holdsRecorder(State& state);
    // Opens the path for writing, for a store just made.
    // `openedAt`: the wall clock's time when the store was made.
    static void openOnQueue(State& state, std::int64_t openedAt);
    static void flushOnQueue(State& state);
    // Lets the oldest samples waiting for a write go beyond an hour of them, and says so once.
    static void boundPending(State& state);
    static void sayDropping(State& state);
    // Takes note of the rows a write added that a clock not synchronised dated.
    static void noteUnsure(State& state, const HistoryWrite& done);
    // Opens the path again for writing, for a store that has no writable database.
    static void reopenOnQueue(State& state);
    // On opening: sets aside the rows after `now`, and prunes (which takes back the rows set
    // aside that the clock has passed); says what moved.
    static void settleOnQueue(State& state, std::int64_t now);
    // Takes back the rows set aside that the clock has passed, where no row stands, and prunes.
    static void pruneOnQueue(State& state);
    // Re-dates what a clock that was not synchronised dated by its step, sets aside what a step
    // back left after now, takes back rows set aside that the clock has passed (after the run's
    // own moved), and says it in one line. `now` is the wall clock's time when the step was seen,
    // before any sample dated by it.
    static void stepOnQueue(State& state, double step, bool redates, std::int64_t now);
    // When the path no longer names the file the store has open (removed, or another put in its
    // place), or another wrote the file (a copy put over it), says so and goes on with what is at
    // the path, never writing the old log into it. False while the file is still being written:
    // nothing is written to it until it has stopped changing.
    static bool followPath(State& state);
    // While another program records: lets the samples go that it surely wrote, keeping the last
    // few seconds for this store to write should that one have ended before it did.
    static void keepFollowed(State& state);
    // What a clear did: whether the rows of every tier are gone, and what was not cleared.
    struct Cleared {
        bool rowsGone = false;
        QString notCleared; // to follow "The history was not cleared: "; empty when all went
    };
    // Deletes the history's rows and the files set aside beside it, as the recorder, taking over
    // from another copy that has ended; leaves what is pending alone.
    static Cleared clearOnQueue(State& state);
    // Closes a reader's connection once reads have stopped coming for a moment.
    static void letIdleReaderGo(State& state);
    // Samples wait because the file is being written by another program (`why`, for the way
    // out to say): said once when the oldest of them has waited over a minute.
    static void noteHeld(State& state, QString why);
    // The samples were written: a hold that was said is said to be over.
    static void noteWritten(State& state, std::size_t written);
    // For the program's way out: writes what is pending, says what could not be written, and
    // closes the file.
    static void endOnQueue(State& state);
    static HistorySeries query(State& state, const std::vector<HistoryMetric>& metrics,
                               HistoryRange range);

    const bool readOnly_;
    // Read by record() on the main thread only.
    RecordingClock recordingClock_;
    // Touched only by work on `queue_`; shared so that queued work keeps it alive.
    std::shared_ptr<State> state_;
    std::unique_ptr<platform::SerialQueue> queue_;
    platform::TimerHandle flushTimer_;
    platform::TimerHandle idleTimer_;
    bool finished_ = false; // by finish(); main thread
};

} // namespace morvanex

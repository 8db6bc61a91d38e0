#pragma once

#include "history/HistoryMetric.h"
#include "history/HistoryRange.h"
#include "history/HistorySeries.h"
#include "history/HistoryTier.h"
#include "history/RolledBuckets.h"
#include "history/Sqlite.h"
#include "platform/FileKind.h"

#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace morvanex {

// One recorded sample: whole Unix seconds and a value per metric in allCases order, NaN where
// no finite value was known (written as NULL).
struct HistorySample {
    std::int64_t time = 0;
    std::array<double, historyMetricCount> values{};
    // Dated by a wall clock that was not synchronised: a correction of it moves the sample's
    // row. For the store; the database does not read it.
    bool clockUnsure = false;
};

// Row times of each tier, in historyTiers order.
using HistoryTierTimes = std::array<std::vector<std::int64_t>, historyTiers.size()>;

// What one write did.
struct HistoryWrite {
    std::size_t written = 0; // samples stored
    // The rows the batch added to each tier: the one-second rows (a second that holds a row
    // already keeps it) and the rolled-up buckets that had no row before.
    HistoryTierTimes added;
    QString failure; // why nothing was written; empty when the write worked
};

// What re-dating rows by a step did.
struct HistoryShift {
    std::int64_t moved = 0;     // one-second rows re-dated
    std::int64_t displaced = 0; // stored one-second rows that stood at their new times, set aside
    QString failure;            // why nothing was re-dated; empty when it worked
};

// One connection to the history database and every statement run on it. Not thread-safe: the
// connection is opened without SQLite's mutex, so one thread at a time uses it. A write or a
// query says when it failed; set-up, roll-ups inside a write and pruning are best effort.
class HistoryDatabase {
public:
    struct Opened;
    // What another program put at the path a moment ago may be followed by, as a copy made file
    // by file puts a backup's file and its log one after the other.
    enum class Awaiting {
        nothing,
        itsLog,  // a file was put at the path: its log may still come
        itsFile, // a log was put beside the file: its file may still come
    };
    // Opens or creates the database for writing: creates the folder, switches to write-ahead
    // logging, creates missing tables and columns, copies in what the log holds and gives the file
    // a mark of its own (see ForeignLog). A write-ahead log beside the file that was not written to
    // it (foreignlog::reason) is first moved aside with its index, never replayed into the file; a
    // file that is not a usable database, damaged tables included, is set aside and a new one is
    // started; each is said in one line, and the new names get `unixTime`. Either is moved only
    // while no other connection has the file open (else the open fails, saying so). Links are
    // followed to the file SQLite opens, beside which all of this happens. The caller is the
    // history's recorder (RecorderLock). Nothing when even that fails. The database file or one of
    // its companions (log, index, journal) being there but not a regular file gives nothing too,
    // and they are left alone: opening one could wait for good. A file that `changedLately` and
    // is empty or not a usable database may be a copy whose source paused: nothing is judged, set
    // aside or begun, and the opening says it is settling.
    // What `awaiting` names may still come: until the file has its own log beside it (a log
    // that was not written to it is set aside first, unless it is the one put there, whose file
    // is awaited), nothing is judged or begun, and the opening says it is settling. The two
    // together are taken as a folder copied at once.
    static Opened openWritable(const QString& path, std::int64_t unixTime,
                               bool changedLately = false, Awaiting awaiting = Awaiting::nothing);
    // Opens an existing database for reading only; creates nothing. Its schema is read, and with
    // `checkPages` every page checked (a read of the whole file, which a reader of a file it
    // checked before, unchanged since, is spared). The same files are refused,
    // and so is a file beside a log that was not written to it, until a writer has moved it. On
    // a file system mounted read-only, a file with no log beside it is read as one nothing
    // changes (SQLite could not make the log's index there).
    static Opened openReadOnly(const QString& path, bool checkPages = true);

    // Writes the samples to "raw" and recomputes the affected "m1" and "m15" rows, all in one
    // transaction; within the batch a later sample of the same second replaces the earlier one,
    // but a stored row is never replaced, and neither is a rolled-up row whose finer rows are
    // not all there (RolledBuckets). Any failure undoes the whole batch and says why.
    HistoryWrite write(const std::vector<HistorySample>& batch);
    // Re-dates exactly the rows of `rows` in each tier by `step` seconds (see
    // RecordingClock::rowShift), in one transaction. A stored row that stands at a re-dated
    // row's new time is set aside, not lost (a row set aside before at that time is kept).
    HistoryShift shift(const HistoryTierTimes& rows, double step);
    // Moves every tier's rows dated after `now` into the tables beside the history that hold
    // rows set aside (a row set aside before at the same time is kept); the rows moved, or
    // nothing when that failed (logged).
    std::optional<std::int64_t> setAsideAfter(std::int64_t now);
    // Takes the rows set aside that are dated `now` or earlier back into their tiers, where no
    // row of their time stands; the rows taken back, or nothing when that failed (logged).
    std::optional<std::int64_t> takeBackUpTo(std::int64_t now);
    // Whether the path it was opened at still names the file SQLite holds open: not when the
    // file was removed, or another put in its place.
    bool isAtPath() const;
    // The file's node as the path named it once SQLite had opened it; nothing when the path
    // named another file already. For a cheap check of the path between writes.
    std::optional<platform::FileNode> node() const { return node_; }
    // Copies the log into this database's own file and empties it, so that nothing of it can be
    // read into another file later put at the path; false when some of it could not be copied,
    // or when the log at the path is one another program wrote over (see mayCopyLog).
    bool emptyLog();
    // Whether a look at the file and its log (their nodes, sizes and last writes) shows them as
    // this connection last left them. For a writer; a reader's always does.
    bool looksAsLeft() const;
    // The same of the log alone.
    bool logAsLeft() const;
    // What a change of the file or its log since this connection last left them is.
    struct Change {
        bool settling = false; // it was being written while it was looked at: look again later
        // Why the file was written by another than this connection (a copy put over it while
        // this program runs); nothing while it holds what this connection left, or only what a
        // checkpoint of its log copied in.
        std::optional<QString> foreign;
        // Why the log beside the file, which is as this connection left it, is not this
        // connection's any more (a backup's log copied over it, or put in its place).
        std::optional<QString> foreignLog;
    };
    // Judges a change the look shows (see ForeignLog): reads the file's header and the log only
    // then. Taken as this connection's, the looks are noted and, where the file changed, the
    // mark moved on (another program may have checkpointed this log, even emptied it), so the
    // log begun next carries it. Another SQLite program's commit to the log is its own too.
    Change judgeChange();
    // Closes `database` without copying its log into the file, which is not its own any more:
    // the log stays beside the file, for the next opening to judge.
    static void abandon(HistoryDatabase database);
    // Closes `database` so that its file alone holds the history, with no log or index beside
    // it: a connection that may write copies its log into the file first; the last connection
    // to close removes both, and after a reader's close one that may write does so for it (only
    // when no program records the history: the recorder's log is its own to copy in). A writer
    // whose file or log another has written since it last looked leaves the log beside the file
    // instead (see abandon). A reader in the middle of a query is waited for as long as the busy
    // timeout allows. A writer let go any other way (destroyed) leaves its log as abandon does:
    // only this close copies it in and removes it.
    static void close(HistoryDatabase database);
    // Deletes each tier's rows that are older than its keep time before `now` (Unix seconds) and
    // lie beyond its newest rows that hold that keep time of lived time (RecordingClock), and
    // the rows set aside that are older than the longest keep time.
    void prune(double now);
    // The range's points up to `now` (whole Unix seconds) for the metrics, in their order; no
    // row after `now` is read. A read that SQLite says to try again is tried again, twice. A
    // query that fails, or that works past a bound far above what a full table needs, yields no
    // points and says why in the series' `failure` (logged).
    HistorySeries query(const std::vector<HistoryMetric>& metrics, HistoryRange range,
                        std::int64_t now) const;
    // Deletes every row of every tier in one transaction, then gives the space back to the file
    // system and empties the log, so the files on disk shrink to an empty database's. Why the
    // rows are not gone, to follow "The history was not cleared: " (a full disk, another program
    // holding the file); empty once they are, whatever became of the space.
    QString clear();
    // Copies the log back into the database once it has grown past 256 pages (1 MiB), records
    // the file and moves its mark on; writes never do it themselves. The copy waits for the disk
    // twice, and the write after it, which starts the log over, once more: run this where that wait
    // holds nothing up, right before a write. Nothing for a read-only connection.
    void checkpointIfLong();

    // Why a database opened for writing can only be read (a file without write permission, a
    // read-only file system); empty when it can be written.
    QString readOnlyReason() const { return readOnlyReason_; }

private:
    HistoryDatabase(sqlite::Connection db, const QString& path, bool writable = false);

    // On opening for writing: copies in what the log holds, records the file and moves its mark.
    void markOpening();
    // Moves the file's mark on, in a transaction of its own, right after a checkpoint (see the
    // source).
    void advanceMark();
    void setMark(std::int64_t mark);
    // Notes the file's look after a checkpoint: a writer's, and only while the path still names
    // the file.
    void noteLook();
    // Creates the table and its missing columns; false, with the reason, at the first statement
    // that failed.
    bool createTable(std::string_view table, QString& failure);
    // Creates the tiers' tables unless that already worked (set-up on a full disk fails, and
    // every write would then fail for want of a table long after the disk has room again);
    // empty when they are in place, else why not.
    QString ensureTables();
    // Runs `work` in one transaction that takes the write lock at once; commits when it
    // returned true, else undoes all of it. False, with the reason, when anything failed.
    template <typename Work> bool inTransaction(QString& failure, Work work);
    // Sets aside the rows after `now` (`aside`), or takes back those set aside up to `now`; the
    // rows that left the history, or came back to it.
    std::optional<std::int64_t> moveAside(bool aside, std::int64_t now);
    // Rows that left one table and those of them placed in another.
    struct MovedRows {
        std::int64_t left = 0;
        std::int64_t placed = 0;
    };
    // Moves the `from` table's rows between `first` and `last` (both included) into `into`. A
    // row whose time `into` holds is dropped, or with `onlyWhereFree` stays where it is. Inside
    // a transaction; nothing on a failure, with the reason.
    std::optional<MovedRows> moveRows(std::string_view from, std::string_view into,
                                      std::int64_t first, std::int64_t last, bool onlyWhereFree,
                                      QString& failure);
    // Re-dates the tier's rows at `times` by `shift` (see shift()); the rows that left their
    // times, and the stored rows set aside for them. Inside a transaction; nothing on a failure,
    // with the reason.
    std::optional<MovedRows> redate(const HistoryTier& tier, const std::vector<std::int64_t>& times,
                                    std::int64_t shift, QString& failure);
    // Whether the database has a table of that name.
    bool hasTable(const std::string& table) const;
    // The times of the tier's rows from the bucket holding `since` on.
    std::set<std::int64_t> bucketsFrom(const HistoryTier& tier, std::int64_t since) const;
    // One try of query(); `result` gets SQLite's extended result code of a failure.
    HistorySeries readRange(const std::vector<HistoryMetric>& metrics, HistoryRange range,
                            std::int64_t now, int& result) const;

    // Whether the log this connection writes is as it left it: at the path unchanged, or no
    // longer at the path (removed, or another put in its place), whole in the connection that
    // holds it open. A log another program wrote over in place holds none of it any more: no
    // checkpoint copies from it.
    bool mayCopyLog() const;

    // What the connection knows of its log; on the heap, so the log hook keeps its address when
    // the database moves. Declared first: it outlives the connection.
    struct Log {
        QString path;
        int pages = 0; // pages in it after the last commit on this connection
        // The log as this connection last left it (a writer's, noted after each commit and
        // checkpoint); nothing before it was first noted.
        std::optional<platform::FileLook> look;
        // Notes the log's look, when the path still names the log first noted.
        void note();
    };
    std::unique_ptr<Log> log_ = std::make_unique<Log>();
    sqlite::Connection db_;
    QString path_;
    QString file_;                           // the file SQLite opened at the path, links followed
    std::optional<platform::FileNode> node_; // the file's node when it was opened
    std::optional<platform::FileLook> look_; // the file as this connection last left it
    std::set<std::int64_t> marks_;           // marks it wrote, or found in the file
    std::int64_t dataVersion_ = -1;          // SQLite's count of others' commits, last seen
    QString readOnlyReason_;
    bool tablesReady_ = false;
    RolledBuckets rolled_; // which rolled-up rows a write may recompute
};

struct HistoryDatabase::Opened {
    std::optional<HistoryDatabase> database;
    // Read-only: nothing to read yet, worth trying again once a writer has created the file, or
    // moved aside a log beside it that was not written to it.
    bool fileMissing = false;
    QString failure; // why there is no database, when that is worth telling
    // Writable: the file changed lately and is not whole yet; worth trying again once it has
    // stayed as it is a while.
    bool settling = false;
};

} // namespace morvanex

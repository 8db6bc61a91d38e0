#include "history/HistoryDatabase.h"

#include "base/Numbers.h"
#include "history/ForeignLog.h"
#include "history/HistoryFiles.h"
#include "history/HistorySql.h"
#include "history/RecorderLock.h"
#include "history/RecordingClock.h"
#include "platform/FileKind.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

namespace morvanex {
namespace {

constexpr int busyTimeoutMs = 2000;
// Why an operation stopped by its step limit failed.
const QString pastLimit = QStringLiteral("it ran past its work limit");

// Reads that fail for a moment (see query) are tried this many times in all.
constexpr int queryAttempts = 3;
constexpr int writableFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
constexpr int readOnlyFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;

// The most virtual-machine steps one operation may take. Reading all thirteen metrics from a
// full table of real data, or rolling one up, takes well under a million (the month's range
// about 250 000); a schema that hides endless work behind a table's name (a view over a
// recursive query) is stopped here, within a second or so, instead of holding the connection's
// thread for good.
constexpr std::int64_t stepLimit = 50000000;

// A flush writes a few pages; the log is checkpointed into the database every 256 pages
// (1 MiB) instead of SQLite's 1000 (see checkpointIfLong), and cut back to 1 MiB after a
// checkpoint that a slow reader held up, so the database and its log together stay small.
constexpr int checkpointPages = 256;
constexpr const char* logLimits = "PRAGMA journal_size_limit=1048576";

std::string encodedPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

sqlite::Connection openWithTimeout(const QString& path, int flags) {
    sqlite::Connection db = sqlite::open(encodedPath(path), flags);
    if (db)
        sqlite3_busy_timeout(db.get(), busyTimeoutMs);
    return db;
}

bool isDamage(int result) {
    const int code = sqlite::primary(result);
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

// SQLite opens any file without complaint and only fails once it reads it. A file that is not
// a database, or whose schema is damaged, would then fail every later statement without a word;
// one whose tables are damaged (rows out of order, pages shared or lost: a log of another file
// replayed into it, a disk's fault) goes on taking writes that damage it further. So read the
// whole schema once now, and have SQLite check every table's pages ("PRAGMA quick_check").
// Only damage counts: a database that is merely busy is fine. SQLite's account of the first
// fault found, when there is one. A reader reads the schema alone (`deep` false): the check of
// every page costs a whole read of the file, and a query that meets damage says so anyway.
std::optional<QString> damage(sqlite3* db, bool deep = true) {
    const sqlite::StepLimit limit(db, stepLimit);
    int result = SQLITE_OK;
    const auto failed = [&]() -> std::optional<QString> {
        if (isDamage(result))
            return sqlite::failure(db);
        return std::nullopt;
    };
    {
        const sqlite::Statement probe =
            sqlite::prepare(db, "SELECT type, name, sql FROM sqlite_master", &result);
        if (!probe)
            return failed();
        while ((result = sqlite3_step(probe.get())) == SQLITE_ROW) {
        }
        if (result != SQLITE_DONE)
            return failed();
    }
    if (!deep)
        return std::nullopt;
    const sqlite::Statement check = sqlite::prepare(db, "PRAGMA quick_check", &result);
    if (!check)
        return failed();
    QString found;
    while ((result = sqlite3_step(check.get())) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
        const QString report = QString::fromUtf8(text != nullptr ? text : "");
        if (!found.isEmpty() || report == QStringLiteral("ok"))
            continue;
        // One line to tell: the report's lines but the one naming the database ("*** in
        // database main ***").
        QStringList lines = report.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        lines.removeIf([](const QString& line) { return line.startsWith(QStringLiteral("***")); });
        found = lines.isEmpty() ? report.simplified() : lines.join(QStringLiteral("; "));
    }
    if (result != SQLITE_DONE)
        return failed();
    if (found.isEmpty())
        return std::nullopt;
    return found;
}

// SQLite removes the log beside a database file that holds no page as a connection first reads
// it, even one that only reads: a file a copy has just emptied to write it anew (cp in place)
// would cost the log beside it, which may be the one the copy brings. No connection opens such a
// file (and one that reads it as it is emptied fails: see sqlite::open).
bool emptyBesideLog(const QString& file) {
    const std::optional<platform::FileLook> look = platform::fileLook(file);
    return look && look->size == 0 && QFileInfo::exists(file + QStringLiteral("-wal"));
}

// Probed through a read-only connection, closed again before the file is moved: SQLite then
// neither checkpoints into a bad file nor deletes its log, so a set-aside file stays as found.
// A file emptied beside its log, before or while it is probed, is no damaged file but a copy
// being written (see emptyBesideLog).
std::optional<QString> damageOfFile(const QString& path) {
    if (emptyBesideLog(path))
        return std::nullopt;
    const sqlite::Connection probe = openWithTimeout(path, readOnlyFlags);
    if (!probe)
        return std::nullopt;
    std::optional<QString> found = damage(probe.get());
    // Emptied meanwhile: the read failed rather than remove the log (see sqlite::open).
    if (found && emptyBesideLog(path))
        return std::nullopt;
    return found;
}

// SQLite opens the database's companions as well: its write-ahead log and index, and a rollback
// journal it finds beside it. The first of them all that is there but is not a regular file;
// opening that (a FIFO, say) could wait for a writer for good.
QString irregularFile(const QString& path) {
    return platform::firstIrregular({path, path + QStringLiteral("-wal"),
                                     path + QStringLiteral("-shm"),
                                     path + QStringLiteral("-journal")});
}

// Why a database whose file `irregular` is not a regular file is not opened.
QString notRegular(const QString& path, const QString& irregular) {
    return (irregular == path ? QStringLiteral("it") : irregular) +
           QStringLiteral(" is not a regular file; it is left alone");
}

QString openFailure(int result) {
    return QString::fromUtf8(sqlite3_errstr(result));
}

// Why SQLite opened a database asked for writing as read-only.
QString whyReadOnly(const QString& path) {
    if (::access(QFile::encodeName(path).constData(), W_OK) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return QStringLiteral("SQLite could open it for reading only");
}

// Why the history was not cleared, in a person's words where SQLite's result says it plainly
// (to follow "The history was not cleared: ").
QString clearFailure(int code, const QString& failure) {
    switch (sqlite::primary(code)) {
    case SQLITE_FULL:
        return QStringLiteral("the disk is full");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("another program holds it for writing; try again once it has "
                              "let go");
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return QStringLiteral("it cannot be written (%1)").arg(failure);
    default:
        return failure;
    }
}

// Why a database SQLite opened for writing cannot be written all the same: its folder, where the
// log and its index are made, cannot be written (SQLite itself says only that it is a read-only
// database, though the file's mode allows writing). Empty while both are there to be written, or
// the folder can be written.
QString folderNotWritable(const QString& file) {
    if (QFileInfo::exists(file + QStringLiteral("-wal")) &&
        QFileInfo::exists(file + QStringLiteral("-shm")))
        return {};
    const QString folder = QFileInfo(file).absolutePath();
    if (::access(QFile::encodeName(folder).constData(), W_OK) == 0)
        return {};
    return QStringLiteral("its folder %1 cannot be written (%2)")
        .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
}

// Runs one statement of a write; false, with the reason, when it failed.
bool run(sqlite3* db, const std::string& sql, QString& failure) {
    if (sqlite::exec(db, sql) == SQLITE_OK)
        return true;
    failure = sqlite::failure(db);
    return false;
}

void warnIfStopped(const sqlite::StepLimit& limit, const char* operation) {
    if (limit.reached())
        qCWarning(log::history, "History %s stopped: it ran past its work limit", operation);
}

// A connection that may only read opens the log and its index, creating them where they were
// not, and never removes them: only a connection that may write does, as the last one to
// close, after it has copied the log into the file. So once a reader has closed, one that may
// write is opened and closed at the path: the last, it leaves the file alone; while another
// connection is open, it closes without touching anything. That close writes the file, so it is
// the recorder's to make: while a program records the history, the log is left to it.
void closeAsWriter(const QString& file) {
    if (!QFileInfo::exists(file + QStringLiteral("-wal")) &&
        !QFileInfo::exists(file + QStringLiteral("-shm")))
        return;
    if (!QFileInfo::exists(file) || !irregularFile(file).isEmpty())
        return;
    // Shared with other closing agents, never with a recorder: one starting meanwhile waits for
    // this moment to pass rather than take it for another recorder.
    RecorderLock::Outcome outcome = RecorderLock::Outcome::unavailable;
    const std::optional<RecorderLock> closing =
        RecorderLock::take(file, outcome, RecorderLock::Make::never, RecorderLock::Hold::closing);
    // No lock there: no program of this kind has recorded the history here (and one starting
    // now leaves the log alone while this connection has the file open).
    if (!closing && outcome != RecorderLock::Outcome::noneThere)
        return;
    // A connection that may write, the last to close, would copy the log into the file: one
    // written to another file is left for the writer's next opening to set aside.
    if (const std::optional<QString> foreign = foreignlog::reason(file)) {
        qCWarning(log::history,
                  "The log beside the history %s was not written to it (%s): it is left for "
                  "the program that records the history to set aside.",
                  qUtf8Printable(file), qUtf8Printable(*foreign));
        return;
    }
    if (emptyBesideLog(file))
        return;
    {
        const sqlite::Connection db =
            openWithTimeout(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
        // A file this user may not write keeps them: nothing can remove them but its owner's
        // writer.
        if (!db || sqlite3_db_readonly(db.get(), "main") != 0)
            return;
        // SQLite opens the log only once the database is read.
        if (sqlite::exec(db.get(), "PRAGMA schema_version") != SQLITE_OK)
            qCWarning(log::history, "The log beside the history %s was left: %s",
                      qUtf8Printable(file), qUtf8Printable(sqlite::failure(db.get())));
    }
}

// SQLite's count of the commits other connections made to the file; it does not move for the
// connection's own.
std::int64_t dataVersion(sqlite3* db) {
    const sqlite::Statement statement = sqlite::prepare(db, "PRAGMA data_version");
    if (statement && sqlite3_step(statement.get()) == SQLITE_ROW)
        return sqlite3_column_int64(statement.get(), 0);
    return -1;
}

// Whether the file lies on a file system mounted read-only.
bool onReadOnlyMount(const QString& file) {
    struct statvfs info {};
    return ::statvfs(QFile::encodeName(file).constData(), &info) == 0 &&
           (info.f_flag & ST_RDONLY) != 0;
}

// A read-only connection to a file that nothing changes while it is open ("immutable"): SQLite
// then needs no log index beside it.
sqlite::Connection openUnchanging(const QString& file) {
    const QByteArray uri = "file:" + QUrl::toPercentEncoding(file, "/") + "?immutable=1";
    return sqlite::open(uri.toStdString(), readOnlyFlags | SQLITE_OPEN_URI);
}

// How long the recorder waits for readers to let the file go before it sets aside what is not
// the history's: an agent keeps its connection a second or two after its last read.
constexpr std::chrono::milliseconds soleUseWait{3000};
constexpr std::chrono::milliseconds soleUsePoll{50};

// Holds the file alone (see sqlite::SoleUse), waiting a moment for readers to let it go.
std::unique_ptr<sqlite::SoleUse> soleUse(const QString& file) {
    const std::string encoded = QFile::encodeName(file).toStdString();
    const auto until = std::chrono::steady_clock::now() + soleUseWait;
    for (;;) {
        auto sole = std::make_unique<sqlite::SoleUse>(encoded);
        // No connection has a file that is not there: nothing to wait for.
        if (sole->held() || !QFileInfo::exists(file) || std::chrono::steady_clock::now() >= until)
            return sole;
        sole.reset();
        std::this_thread::sleep_for(soleUsePoll);
    }
}

// Why a file that changed lately is not judged yet: empty, not yet a database, or holding fewer
// pages than its header counts, it may be a copy whose source paused (a slow disk, a share, a
// stick), and it is judged once it has stayed as it is a while. Told from the file's own bytes:
// read through the log beside it (the recorder's own, of the file before), a whole copy would
// read as damaged, and the pages a partial one has not written yet as there. Only a file whose
// own bytes are not usable is read with its log too: a checkpoint cut short leaves the file whole
// with its own log alone. Nothing when it is whole, or not there.
std::optional<QString> beingWritten(const QString& file) {
    if (!QFileInfo::exists(file))
        return std::nullopt;
    std::optional<QString> why = foreignlog::partial(file);
    if (!why) {
        const sqlite::Connection own = openUnchanging(file);
        if (own && damage(own.get())) {
            if (const std::optional<QString> damaged = damageOfFile(file))
                why = QStringLiteral("it is not a usable database (%1)").arg(*damaged);
        }
    }
    if (why)
        *why += QStringLiteral(" and changed a moment ago: it may be a copy being written");
    return why;
}

// What stands beside or at the path and is not this history's, as the opening found it.
struct Found {
    std::optional<QString> failure; // why the file cannot be opened now
    bool settling = false;          // it may still be being written: look again later
};

// Sets aside what stands beside or at the path and is not this history's: a log that was not
// written to the file, and a file that is not a usable database, with its log. Either is moved
// only while no connection has the file open (SQLite itself replays or removes a log only under
// its exclusive lock, and a program reading it would lose what it reads). A file that changed
// lately (`changedLately`) and is empty or not usable is neither judged nor set aside: it is
// looked at again later; so is a file or log put there a moment ago that may still get its
// companion (`awaiting`: see HistoryDatabase::openWritable). Nothing when the file can be opened
// now; else why not.
Found setAsideWhatIsNotHistory(const QString& file, std::int64_t unixTime, bool changedLately,
                               HistoryDatabase::Awaiting awaiting) {
    using Awaiting = HistoryDatabase::Awaiting;
    if (changedLately) {
        if (std::optional<QString> writing = beingWritten(file))
            return {std::move(writing), true};
    }
    const QString another = QStringLiteral(
        ", and another program has the history open: it is set aside once that one has closed it");
    if (awaiting != Awaiting::nothing) {
        const foreignlog::Verdict pair = foreignlog::verdict(file);
        if (pair.changing)
            return {QStringLiteral("it is being written"), true};
        // A backup's log put there first stays for its file, as does one that holds nothing to
        // replay yet (still being copied). (A log beside a file put there alone is the one before
        // it, and is set aside below: a program reading the file meanwhile would replay it into
        // it.)
        if (awaiting == Awaiting::itsFile && (pair.foreign || !pair.replays))
            return {QStringLiteral("a log was put beside it a moment ago, and its file may still "
                                   "come"),
                    true};
        // Its log is replayed by the first connection to open the file: one still open on the
        // log that stood there before would read the new one through the old one's index.
        if (pair.replays && !pair.foreign && !soleUse(file)->held() && QFileInfo::exists(file))
            return {QStringLiteral("a log was put beside it, and another program has the history "
                                   "open: the two are taken once that one has closed it")};
    }
    if (const std::optional<QString> foreign = foreignlog::reason(file)) {
        // No connection has a file that is not there.
        const std::unique_ptr<sqlite::SoleUse> sole = soleUse(file);
        if (!sole->held() && QFileInfo::exists(file))
            return {QStringLiteral("the log beside it was not written to it (%1)").arg(*foreign) +
                    another};
        const std::optional<QString> kept = historyfiles::setLogAside(file, unixTime);
        if (!kept)
            return {QStringLiteral("the log beside it was not written to it (%1) and could not "
                                   "be moved aside")
                        .arg(*foreign)};
        qCWarning(log::history,
                  "The log beside the history %s was not written to it (%s): it is kept as %s, "
                  "and the history goes on from the file as it is.",
                  qUtf8Printable(file), qUtf8Printable(*foreign), qUtf8Printable(*kept));
    }
    // A file put there alone waits for its log, as long as a copy may pause.
    if (awaiting == Awaiting::itsLog && QFileInfo::exists(file) &&
        !foreignlog::verdict(file).replays)
        return {QStringLiteral("it was put there a moment ago, and its log may still come"), true};
    if (!QFileInfo::exists(file))
        return {};
    // An empty file beside a log that holds nothing to replay, both still a while (a file that
    // changed lately is waited for above): no connection opens the file beside it, so the log is
    // kept aside, and a new history begins.
    if (emptyBesideLog(file)) {
        const std::unique_ptr<sqlite::SoleUse> sole = soleUse(file);
        if (!sole->held())
            return {QStringLiteral("it is empty beside a log") + another};
        const std::optional<QString> kept = historyfiles::setLogAside(file, unixTime);
        if (!kept)
            return {QStringLiteral("it is empty beside a log that could not be moved aside")};
        qCWarning(log::history,
                  "The history %s is empty beside a log that holds nothing to replay: the log is "
                  "kept as %s, and a new history begins.",
                  qUtf8Printable(file), qUtf8Printable(*kept));
        return {};
    }
    const std::optional<QString> damaged = damageOfFile(file);
    if (!damaged)
        return {};
    const std::unique_ptr<sqlite::SoleUse> sole = soleUse(file);
    if (!sole->held())
        return {QStringLiteral("it is not a usable database (%1)").arg(*damaged) + another};
    const std::optional<QString> kept = historyfiles::setAside(file, unixTime);
    if (!kept)
        return {QStringLiteral("it is not a usable database (%1) and could not be moved aside")
                    .arg(*damaged)};
    qCWarning(log::history,
              "The history %s is not a usable database (%s): it is kept as %s, and a new history "
              "begins.",
              qUtf8Printable(file), qUtf8Printable(*damaged), qUtf8Printable(*kept));
    return {};
}

// An earlier version kept a record of the file beside it ("<file>-checkpoint": its size, last
// write and digest); nothing reads it now. Removed only when it is a regular file of that form,
// never through a link.
void removeOldRecord(const QString& file) {
    const QString record = file + QStringLiteral("-checkpoint");
    const QFileInfo info(record);
    if (!info.exists() || info.isSymLink() || !info.isFile() || info.size() > 4096)
        return;
    QFile old(record);
    if (!old.open(QIODevice::ReadOnly) || !old.readAll().startsWith("size "))
        return;
    old.close();
    if (!QFile::remove(record))
        qCWarning(log::history,
                  "%s, an earlier version's record of the history, could not be "
                  "removed.",
                  qUtf8Printable(record));
}

} // namespace

void HistoryDatabase::Log::note() {
    std::optional<platform::FileLook> now = platform::fileLook(path);
    // SQLite never puts another file at its log's path while a connection has it open: one found
    // there in its place is another program's, and this connection's log is still the one noted.
    if (!look || (now && now->node == look->node))
        look = std::move(now);
}

HistoryDatabase::HistoryDatabase(sqlite::Connection db, const QString& path, bool writable)
    : db_(std::move(db)), path_(path), file_(historyfiles::databaseFile(path)),
      node_(platform::fileNode(path)) {
    log_->path = file_ + QStringLiteral("-wal");
    if (writable) {
        // Counts the log's pages after each commit in place of SQLite's own checkpoint after
        // commit, which would make whichever write crosses the mark wait for the disk: the last
        // flush on the application's way out among them. Notes the log as the commit left it.
        sqlite3_wal_hook(
            db_.get(),
            [](void* log, sqlite3*, const char*, int count) {
                auto* own = static_cast<Log*>(log);
                own->pages = count;
                own->note();
                return SQLITE_OK;
            },
            log_.get());
        // SQLite's own close copies the log into the file and removes it, whichever log stands
        // at its path by then: only close() lets it, once it has looked.
        sqlite3_db_config(db_.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    // The path was looked at after SQLite opened the file: it names that file only when SQLite,
    // comparing with its own descriptor, says so.
    if (!isAtPath())
        node_.reset();
}

HistoryDatabase::Opened HistoryDatabase::openWritable(const QString& path, std::int64_t unixTime,
                                                      bool changedLately, Awaiting awaiting) {
    // The log, its index and the records are beside the file SQLite opens, a link followed.
    const QString file = historyfiles::databaseFile(path);
    if (const QString irregular = irregularFile(file); !irregular.isEmpty())
        return {std::nullopt, false, notRegular(file, irregular)};
    QDir().mkpath(QFileInfo(file).absolutePath()); // a failure shows in the open below
    // Before SQLite opens anything: opening replays the log into the file.
    if (Found found = setAsideWhatIsNotHistory(file, unixTime, changedLately, awaiting);
        found.failure)
        return {std::nullopt, false, std::move(*found.failure), found.settling};
    // Before anything is written: SQLite would make the log and its index there. Nothing can
    // write the history then, and the file is read as a reader reads it.
    if (const QString folderProblem = folderNotWritable(file); !folderProblem.isEmpty()) {
        Opened read = openReadOnly(path, false);
        if (read.database)
            read.database->readOnlyReason_ = folderProblem;
        else if (!read.fileMissing)
            read.failure = folderProblem + QStringLiteral(", and ") + read.failure;
        else
            read.failure = folderProblem;
        read.fileMissing = false;
        return read;
    }
    // Emptied since it was looked at: a copy has begun writing it anew.
    if (emptyBesideLog(file))
        return {std::nullopt, false,
                QStringLiteral("it is empty beside its log: a copy may be writing it"), true};
    int result = SQLITE_OK;
    sqlite::Connection db = sqlite::open(encodedPath(path), writableFlags, &result);
    if (!db)
        return {std::nullopt, false, openFailure(result)};
    sqlite3_busy_timeout(db.get(), busyTimeoutMs);
    const sqlite::StepLimit limit(db.get(), stepLimit);
    sqlite::exec(db.get(), "PRAGMA journal_mode=WAL");
    sqlite::exec(db.get(), "PRAGMA synchronous=NORMAL");
    sqlite::exec(db.get(), logLimits);
    // SQLite's checkpoint on the last close stays on: it copies the log into the file and
    // removes the log and its index (see close()), so that the file alone is the history.
    const bool readOnly = sqlite3_db_readonly(db.get(), "main") == 1;
    HistoryDatabase database(std::move(db), path, true);
    database.readOnlyReason_ = readOnly ? whyReadOnly(path) : QString();
    database.ensureTables();
    database.rolled_.settle(database.db_.get());
    database.dataVersion_ = dataVersion(database.db_.get());
    if (database.readOnlyReason_.isEmpty()) {
        database.markOpening();
        removeOldRecord(database.file_);
    }
    warnIfStopped(limit, "set-up");
    return {std::move(database), false, {}};
}

namespace {

// The header's user version of the database, as the header's four bytes read unsigned.
std::int64_t markOf(sqlite3* db) {
    if (const sqlite::Statement read = sqlite::prepare(db, "PRAGMA user_version");
        read && sqlite3_step(read.get()) == SQLITE_ROW)
        return std::uint32_t(sqlite3_column_int64(read.get(), 0));
    return 0;
}

constexpr std::int64_t largestMark = std::numeric_limits<std::int32_t>::max();

} // namespace

void HistoryDatabase::markOpening() {
    // The file gets a random mark of its own for this run, which the checkpoint below puts in it
    // (with what an earlier run left in the log): no copy of the file taken before this opening,
    // nor a copy of its folder recording elsewhere since, carries it. The mark it had stays one
    // this connection knows: the checkpoint may be held up (a reader), and the file keep it.
    const std::int64_t before = markOf(db_.get());
    marks_.insert(before);
    std::int64_t mark = before;
    // Neither the mark it had nor its next, nor one whose next is the mark it had: a log begun
    // on this run's file then never reads as begun on a copy of the file from before.
    while (mark == before || mark == foreignlog::markAfter(before) ||
           foreignlog::markAfter(mark) == before)
        mark = QRandomGenerator::system()->bounded(qint64(1), qint64(largestMark));
    setMark(mark);
    emptyLog();
    // The log this run writes begins with the next.
    advanceMark();
}

void HistoryDatabase::advanceMark() {
    // The header's user version, which nothing else here reads: from a random start, one more
    // each time. The log begins again with this transaction once a checkpoint has copied all of
    // it, so its first frame is page 1 with the file's mark plus one: what tells the log's own
    // file from any other (ForeignLog).
    setMark(foreignlog::markAfter(markOf(db_.get())));
}

void HistoryDatabase::setMark(std::int64_t mark) {
    // A mark that could not be written leaves the file's as it was: its log then carries that
    // one, which tells it the file's all the same.
    if (sqlite::exec(db_.get(), "PRAGMA user_version = " + numbers::integerText(mark)) != SQLITE_OK)
        qCWarning(log::history, "The history %s could not be marked: %s", qUtf8Printable(path_),
                  qUtf8Printable(sqlite::failure(db_.get())));
    else
        marks_.insert(mark);
}

HistoryDatabase::Opened HistoryDatabase::openReadOnly(const QString& path, bool checkPages) {
    const QString file = historyfiles::databaseFile(path);
    if (const QString irregular = irregularFile(file); !irregular.isEmpty())
        return {std::nullopt, false, notRegular(file, irregular)};
    if (!QFileInfo::exists(file))
        return {std::nullopt, true, {}};
    // Reading would replay it too, into what this connection reads (and, after a reader, the
    // close leaves it to one that may write). Only a writer sets it aside: until one has, there
    // is nothing to read.
    if (const std::optional<QString> foreign = foreignlog::reason(file))
        return {std::nullopt, true,
                QStringLiteral("the log beside it was not written to it (%1); it is read once "
                               "the program that records the history has set the log aside")
                    .arg(*foreign)};
    // Nothing to read yet: a copy has emptied it, and opening it would cost the log beside it.
    if (emptyBesideLog(file))
        return {std::nullopt, true, {}};
    int result = SQLITE_OK;
    sqlite::Connection db = sqlite::open(encodedPath(path), readOnlyFlags, &result);
    if (!db) {
        if (!QFileInfo::exists(file))
            return {std::nullopt, true, {}};
        return {std::nullopt, false, openFailure(result)};
    }
    sqlite3_busy_timeout(db.get(), busyTimeoutMs);
    // A reader makes the log's index beside the file when there is none; on a read-only file
    // system, or in a folder this user may not write, it cannot. A file with no log beside it is
    // then read as it is, which no writer of the history can change there (SQLite reads it only
    // when told so); one with a log cannot be read, and is said so in a reader's words.
    const QString folder = QFileInfo(file).absolutePath();
    if ((onReadOnlyMount(file) || ::access(QFile::encodeName(folder).constData(), W_OK) != 0) &&
        sqlite::exec(db.get(), "SELECT 1 FROM sqlite_master LIMIT 1") != SQLITE_OK) {
        if (QFileInfo::exists(file + QStringLiteral("-wal")))
            return {std::nullopt, false,
                    QStringLiteral("it cannot be read here: SQLite cannot open the log beside it "
                                   "in %1, which cannot be written (%2)")
                        .arg(folder, sqlite::failure(db.get()))};
        if (sqlite::Connection unchanging = openUnchanging(file)) {
            db = std::move(unchanging);
            sqlite3_busy_timeout(db.get(), busyTimeoutMs);
        }
    }
    if (const std::optional<QString> damaged = damage(db.get(), checkPages))
        return {std::nullopt, false,
                QStringLiteral("it is not a usable database (%1)").arg(*damaged)};
    return {HistoryDatabase(std::move(db), path), false, {}};
}

QString HistoryDatabase::ensureTables() {
    QString failure;
    if (tablesReady_)
        return failure;
    for (const HistoryTier& tier : historyTiers) {
        if (!createTable(tier.table, failure) ||
            !createTable(historysql::aheadTable(tier), failure))
            return failure;
    }
    tablesReady_ = true;
    return failure;
}

bool HistoryDatabase::createTable(std::string_view table, QString& failure) {
    if (!run(db_.get(), historysql::createTable(table), failure))
        return false;
    std::set<std::string, std::less<>> existing;
    if (const sqlite::Statement info = sqlite::prepare(db_.get(), historysql::tableInfo(table))) {
        while (sqlite3_step(info.get()) == SQLITE_ROW) {
            if (const unsigned char* name = sqlite3_column_text(info.get(), 1))
                existing.emplace(reinterpret_cast<const char*>(name));
        }
    }
    for (const HistoryMetric metric : allCases<HistoryMetric>()) {
        if (!existing.contains(columnName(metric)) &&
            !run(db_.get(), historysql::addColumn(table, metric), failure))
            return false;
    }
    return true;
}

HistoryWrite HistoryDatabase::write(const std::vector<HistorySample>& batch) {
    HistoryWrite done;
    if (batch.empty())
        return done;
    sqlite3* db = db_.get();
    const sqlite::StepLimit limit(db, stepLimit);
    done.failure = ensureTables();
    if (!done.failure.isEmpty())
        return done;
    // The last sample of each second, in order of time.
    std::map<std::int64_t, const HistorySample*> seconds;
    for (const HistorySample& sample : batch)
        seconds[sample.time] = &sample;
    const std::int64_t since = seconds.begin()->first;
    std::optional<RolledBuckets::Write> rolled;
    const bool ok = inTransaction(done.failure, [&] {
        done.added = {};
        std::array<std::set<std::int64_t>, historyTiers.size()> before;
        for (std::size_t i = 1; i < historyTiers.size(); ++i)
            before[i] = bucketsFrom(historyTiers[i], since);
        // Another connection wrote since this one last did: what this one knows of the rolled-up
        // rows is learnt again from the file.
        if (const std::int64_t version = dataVersion(db); version != dataVersion_) {
            rolled_.settle(db);
            dataVersion_ = version;
        }
        rolled = rolled_.plan(db, since, done.failure);
        if (!rolled)
            return false;
        const sqlite::Statement insert = sqlite::prepare(db, historysql::insertRaw());
        if (!insert)
            return false;
        for (const auto& [time, sample] : seconds) {
            sqlite3_stmt* statement = insert.get();
            sqlite3_bind_int64(statement, 1, time);
            for (std::size_t i = 0; i < sample->values.size(); ++i) {
                const int parameter = static_cast<int>(i) + 2;
                const double value = sample->values[i];
                if (std::isfinite(value))
                    sqlite3_bind_double(statement, parameter, value);
                else
                    sqlite3_bind_null(statement, parameter);
            }
            const bool stepped = sqlite3_step(statement) == SQLITE_DONE;
            if (!stepped)
                done.failure = sqlite::failure(db);
            sqlite3_reset(statement);
            if (!stepped)
                return false;
            if (sqlite3_changes64(db) > 0)
                done.added[0].push_back(time);
        }
        if (!RolledBuckets::rollUp(db, *rolled, done.failure))
            return false;
        for (std::size_t i = 1; i < historyTiers.size(); ++i) {
            for (const std::int64_t bucket : bucketsFrom(historyTiers[i], since)) {
                if (!before[i].contains(bucket))
                    done.added[i].push_back(bucket);
            }
        }
        return true;
    });
    warnIfStopped(limit, "write");
    if (limit.reached() && !ok)
        done.failure = pastLimit;
    if (ok) {
        done.written = seconds.size();
        rolled_.committed(*rolled);
    }
    return done;
}

template <typename Work> bool HistoryDatabase::inTransaction(QString& failure, Work work) {
    sqlite3* db = db_.get();
    // Immediate: nothing read inside can change before the commit.
    bool ok = run(db, "BEGIN IMMEDIATE", failure) && work();
    if (ok)
        ok = run(db, "COMMIT", failure);
    // A failed COMMIT (say, busy past the timeout) leaves the transaction open: every later
    // BEGIN would then fail and the store would hold its write lock until it happens to commit.
    // A failed statement leaves the rest done; undo it all so the whole of it can be done again.
    if (sqlite3_get_autocommit(db) == 0)
        sqlite::exec(db, "ROLLBACK");
    if (!ok && failure.isEmpty())
        failure = sqlite::failure(db);
    // What an undone transaction wrote to the log is this connection's too.
    if (!ok)
        log_->note();
    return ok;
}

std::optional<HistoryDatabase::MovedRows>
HistoryDatabase::moveRows(std::string_view from, std::string_view into, std::int64_t first,
                          std::int64_t last, bool onlyWhereFree, QString& failure) {
    sqlite3* db = db_.get();
    constexpr std::string_view moving = "temp.moving";
    const std::string inStretch =
        "ts BETWEEN " + numbers::integerText(first) + " AND " + numbers::integerText(last) +
        (onlyWhereFree ? " AND ts NOT IN (SELECT ts FROM " + std::string(into) + ")" : "");
    MovedRows rows;
    if (!run(db, historysql::createTable(moving), failure) ||
        !run(db, "DELETE FROM " + std::string(moving), failure) ||
        !run(db, historysql::copyRowsWhere(from, moving, 0, inStretch), failure))
        return std::nullopt;
    rows.left = sqlite3_changes64(db);
    if (!run(db,
             "DELETE FROM " + std::string(from) + " WHERE ts IN (SELECT ts FROM " +
                 std::string(moving) + ")",
             failure) ||
        !run(db, historysql::copyRowsWhere(moving, into, 0, "1"), failure))
        return std::nullopt;
    rows.placed = sqlite3_changes64(db);
    return rows;
}

HistoryShift HistoryDatabase::shift(const HistoryTierTimes& rows, double step) {
    HistoryShift done;
    const sqlite::StepLimit limit(db_.get(), stepLimit);
    done.failure = ensureTables();
    if (!done.failure.isEmpty())
        return done;
    const bool ok = inTransaction(done.failure, [&] {
        for (std::size_t i = 0; i < historyTiers.size(); ++i) {
            const HistoryTier& tier = historyTiers[i];
            const auto moved =
                redate(tier, rows[i], RecordingClock::rowShift(tier, step), done.failure);
            if (!moved)
                return false;
            if (tier.bucket == 1) {
                done.moved = moved->left;
                done.displaced = moved->placed;
            }
        }
        return true;
    });
    rolled_.settle(db_.get());
    warnIfStopped(limit, "re-dating");
    if (!ok)
        done = HistoryShift{0, 0, limit.reached() ? pastLimit : done.failure};
    return done;
}

std::optional<HistoryDatabase::MovedRows>
HistoryDatabase::redate(const HistoryTier& tier, const std::vector<std::int64_t>& times,
                        std::int64_t shift, QString& failure) {
    sqlite3* db = db_.get();
    MovedRows rows;
    if (times.empty() || shift == 0)
        return rows;
    const std::string table(tier.table);
    const std::string aside = historysql::aheadTable(tier);
    constexpr std::string_view owned = "temp.owned";
    constexpr std::string_view moving = "temp.moving";
    const std::string inOwned = "ts IN (SELECT ts FROM " + std::string(owned) + ")";
    const std::string inMoving = "ts IN (SELECT ts FROM " + std::string(moving) + ")";
    if (!run(db, "CREATE TABLE IF NOT EXISTS " + std::string(owned) + " (ts INTEGER PRIMARY KEY)",
             failure) ||
        !run(db, "DELETE FROM " + std::string(owned), failure) ||
        !run(db, historysql::createTable(moving), failure) ||
        !run(db, "DELETE FROM " + std::string(moving), failure))
        return std::nullopt;
    {
        const sqlite::Statement insert =
            sqlite::prepare(db, "INSERT OR IGNORE INTO " + std::string(owned) + " (ts) VALUES (?)");
        if (!insert) {
            failure = sqlite::failure(db);
            return std::nullopt;
        }
        for (const std::int64_t time : times) {
            sqlite3_bind_int64(insert.get(), 1, time);
            const bool stepped = sqlite3_step(insert.get()) == SQLITE_DONE;
            sqlite3_reset(insert.get());
            if (!stepped) {
                failure = sqlite::failure(db);
                return std::nullopt;
            }
        }
    }
    // Out of the tier through a table of the connection's own, so that re-dated rows never meet
    // the rows still to be moved; then what stands at their new times steps aside for them.
    if (!run(db, historysql::copyRowsWhere(table, moving, shift, inOwned), failure))
        return std::nullopt;
    rows.left = sqlite3_changes64(db);
    if (!run(db, "DELETE FROM " + table + " WHERE " + inOwned, failure) ||
        !run(db, historysql::copyRowsWhere(table, aside, 0, inMoving), failure) ||
        !run(db, "DELETE FROM " + table + " WHERE " + inMoving, failure))
        return std::nullopt;
    rows.placed = sqlite3_changes64(db);
    if (!run(db, historysql::copyRowsWhere(moving, table, 0, "1"), failure))
        return std::nullopt;
    return rows;
}

std::set<std::int64_t> HistoryDatabase::bucketsFrom(const HistoryTier& tier,
                                                    std::int64_t since) const {
    std::set<std::int64_t> buckets;
    const sqlite::Statement statement =
        sqlite::prepare(db_.get(), "SELECT ts FROM " + std::string(tier.table) + " WHERE ts >= " +
                                       numbers::integerText(since / tier.bucket * tier.bucket));
    while (statement && sqlite3_step(statement.get()) == SQLITE_ROW)
        buckets.insert(sqlite3_column_int64(statement.get(), 0));
    return buckets;
}

std::optional<std::int64_t> HistoryDatabase::setAsideAfter(std::int64_t now) {
    return moveAside(true, now);
}

std::optional<std::int64_t> HistoryDatabase::takeBackUpTo(std::int64_t now) {
    return moveAside(false, now);
}

std::optional<std::int64_t> HistoryDatabase::moveAside(bool aside, std::int64_t now) {
    constexpr std::int64_t earliest = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t latest = std::numeric_limits<std::int64_t>::max();
    QString failure = ensureTables();
    std::int64_t counted = 0;
    const sqlite::StepLimit limit(db_.get(), stepLimit);
    const bool ok = failure.isEmpty() && inTransaction(failure, [&] {
                        for (const HistoryTier& tier : historyTiers) {
                            const std::string beside = historysql::aheadTable(tier);
                            const auto rows =
                                aside
                                    ? moveRows(tier.table, beside, now + 1, latest, false, failure)
                                    : moveRows(beside, tier.table, earliest, now, true, failure);
                            if (!rows)
                                return false;
                            counted += aside ? rows->left : rows->placed;
                        }
                        return true;
                    });
    rolled_.settle(db_.get());
    if (!ok) {
        qCWarning(log::history, "%s: %s",
                  aside ? "Rows dated after now could not be set aside"
                        : "Rows set aside could not be taken back",
                  qUtf8Printable(limit.reached() ? pastLimit : failure));
        return std::nullopt;
    }
    return counted;
}

bool HistoryDatabase::isAtPath() const {
    // SQLite compares the path's file with the one its descriptor holds.
    int moved = 0;
    const int result = sqlite3_file_control(db_.get(), "main", SQLITE_FCNTL_HAS_MOVED, &moved);
    return result == SQLITE_OK && moved == 0;
}

bool HistoryDatabase::emptyLog() {
    if (!mayCopyLog())
        return false;
    int logged = 0;
    int copied = 0;
    const int result =
        sqlite3_wal_checkpoint_v2(db_.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logged, &copied);
    noteLook();
    if (result == SQLITE_OK) {
        log_->pages = 0;
        return true;
    }
    qCWarning(log::history, "The history log could not be copied into its file: %s",
              sqlite3_errstr(result));
    return false;
}

void HistoryDatabase::noteLook() {
    // A file another put at the path since is not the one checkpointed: the path's check tells.
    if (sqlite3_db_readonly(db_.get(), "main") == 0 && isAtPath()) {
        look_ = platform::fileLook(file_);
        log_->note();
    }
}

bool HistoryDatabase::looksAsLeft() const {
    return !look_ || (platform::fileLook(file_) == look_ && logAsLeft());
}

bool HistoryDatabase::logAsLeft() const {
    return !log_->look || platform::fileLook(log_->path) == log_->look;
}

bool HistoryDatabase::mayCopyLog() const {
    if (logAsLeft())
        return true;
    const std::optional<platform::FileLook> there = platform::fileLook(log_->path);
    return !there || there->node != log_->look->node;
}

HistoryDatabase::Change HistoryDatabase::judgeChange() {
    if (looksAsLeft())
        return {};
    const std::optional<platform::FileLook> before = platform::fileLook(file_);
    const std::optional<platform::FileLook> logBefore = platform::fileLook(log_->path);
    const std::optional<std::int64_t> mark = foreignlog::fileMark(file_);
    const foreignlog::Verdict verdict = foreignlog::verdict(file_);
    if (verdict.changing || platform::fileLook(file_) != before ||
        platform::fileLook(log_->path) != logBefore)
        return {true, std::nullopt, std::nullopt}; // being written now: looked at again later
    const bool fileChanged = before != look_;
    if (fileChanged) {
        if (verdict.foreign)
            return {false, verdict.foreign, std::nullopt};
        // A backup or another history carries a mark this connection never wrote nor found (a
        // random one at each opening); a copy of this file as it stood since this run began, or
        // a tool's checkpoint of this log, carries one it did.
        if (!mark || !marks_.contains(*mark))
            return {false, QStringLiteral("it carries a mark this run never gave it"),
                    std::nullopt};
    }
    if (!logAsLeft()) {
        // Another SQLite program appends to the log, or begins it again, in place; a log removed,
        // or another put at its path, is a copy's or a person's doing.
        if (!logBefore || logBefore->node != log_->look->node)
            return {false, std::nullopt, QStringLiteral("it was removed or replaced")};
        // Written over in place, as cp writes a backup's log over it.
        if (verdict.foreign)
            return {false, std::nullopt, verdict.foreign};
    }
    log_->look = logBefore;
    look_ = before;
    if (!fileChanged)
        return {};
    // Another program checkpointed this log (a tool's checkpoint of any kind, an agent's close),
    // or only touched the file. Once a checkpoint has copied all of the log, the next write
    // begins it again, and when that write leaves page 1 alone the log carries no mark at all
    // (a checkpoint that also truncated the log leaves nothing of it to tell by). Moved on now,
    // the log begun next starts with page 1 and the file's mark's next, as every log this
    // program writes; after a mere touch this costs one small write.
    advanceMark();
    return {};
}

void HistoryDatabase::close(HistoryDatabase database) {
    const bool writer = sqlite3_db_readonly(database.db_.get(), "main") == 0;
    // A file written by another since this connection last looked (a copy put over it, maybe
    // still being written) never gets this log, nor does a log another put beside it get
    // removed: it is left beside the file for the next opening to judge, which replays it where
    // it is the file's.
    if (writer && database.isAtPath()) {
        const Change change = database.judgeChange();
        if (change.foreignLog) {
            // The file is as this connection left it: its own log, when still whole, goes in.
            database.emptyLog();
            qCWarning(log::history,
                      "The log beside the history %s changed while this program ran (%s): it is "
                      "left beside the file for the next start to judge.",
                      qUtf8Printable(database.path_), qUtf8Printable(*change.foreignLog));
            abandon(std::move(database));
            return;
        }
        if (change.settling || change.foreign) {
            qCWarning(
                log::history,
                "The history file %s changed while this program ran (%s): its log is left "
                "beside it for the next start to judge.",
                qUtf8Printable(database.path_),
                qUtf8Printable(change.foreign.value_or(QStringLiteral("it is being written"))));
            abandon(std::move(database));
            return;
        }
    } else if (writer && !database.logAsLeft()) {
        // Its file is no longer at the path: its own log goes into it, and whatever stands at
        // the log's path now stays.
        database.emptyLog();
        abandon(std::move(database));
        return;
    }
    // Copied in before the close: when another connection (an agent's reader) is still open,
    // this close is not the last, and the log would otherwise stay beside the file until that
    // one ends. The last close then removes the log and its index.
    if (writer) {
        database.emptyLog();
        sqlite3_db_config(database.db_.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    }
    const QString file = database.file_;
    database.db_.reset();
    if (!writer)
        closeAsWriter(file);
}

void HistoryDatabase::abandon(HistoryDatabase database) {
    // SQLite's checkpoint on the last close would copy the log into what is at the path now.
    sqlite3_db_config(database.db_.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    database.db_.reset();
}

void HistoryDatabase::prune(double now) {
    const sqlite::StepLimit limit(db_.get(), stepLimit);
    const double longest = historyTiers.back().keep;
    for (const HistoryTier& tier : historyTiers) {
        if (const auto cutoff = numbers::truncatedInt64(now - tier.keep))
            sqlite::exec(db_.get(),
                         historysql::prune(tier, *cutoff, RecordingClock::livedRows(tier)));
        // What was set aside and could not come back by then never will.
        if (const auto cutoff = numbers::truncatedInt64(now - longest))
            sqlite::exec(db_.get(), "DELETE FROM " + historysql::aheadTable(tier) + " WHERE ts < " +
                                        numbers::integerText(*cutoff));
    }
    rolled_.settle(db_.get());
    warnIfStopped(limit, "prune");
}

HistorySeries HistoryDatabase::query(const std::vector<HistoryMetric>& metrics, HistoryRange range,
                                     std::int64_t now) const {
    HistorySeries series;
    for (int attempt = 1;; ++attempt) {
        int result = SQLITE_OK;
        series = readRange(metrics, range, now, result);
        // Reading a write-ahead log whose index another process is rebuilding, or that only a
        // writer could rebuild, fails for a moment; SQLite asks for the read to be tried again.
        const bool passing = result == SQLITE_BUSY_RECOVERY || result == SQLITE_READONLY_RECOVERY ||
                             result == SQLITE_READONLY_CANTINIT;
        if (series.failure.isEmpty() || !passing || attempt == queryAttempts)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50 * attempt));
    }
    if (series.failure == pastLimit)
        qCWarning(log::history, "History query stopped: %s", qUtf8Printable(series.failure));
    else if (!series.failure.isEmpty())
        qCWarning(log::history, "History query failed: %s", qUtf8Printable(series.failure));
    return series;
}

HistorySeries HistoryDatabase::readRange(const std::vector<HistoryMetric>& metrics,
                                         HistoryRange range, std::int64_t now, int& result) const {
    const HistoryRangeSource from = source(range);
    HistorySeries series;
    series.bucket = static_cast<double>(from.bucket);
    if (metrics.empty())
        return series;
    const sqlite::StepLimit limit(db_.get(), stepLimit);
    const sqlite::Statement statement =
        sqlite::prepare(db_.get(), historysql::query(metrics, from, now - from.span, now), &result);
    if (!statement) {
        result = sqlite3_extended_errcode(db_.get());
        series.failure = sqlite::failure(db_.get());
        return series;
    }
    std::vector<std::vector<std::optional<double>>> columns(metrics.size());
    sqlite3_stmt* rows = statement.get();
    while ((result = sqlite3_step(rows)) == SQLITE_ROW) {
        series.times.push_back(static_cast<double>(sqlite3_column_int64(rows, 0)));
        for (std::size_t i = 0; i < metrics.size(); ++i) {
            const int column = static_cast<int>(i) + 1;
            if (sqlite3_column_type(rows, column) == SQLITE_NULL)
                columns[i].push_back(std::nullopt);
            else
                columns[i].push_back(sqlite3_column_double(rows, column));
        }
    }
    // A range read halfway would pass for the whole of it: a query that did not finish has no
    // points.
    if (result != SQLITE_DONE) {
        result = sqlite3_extended_errcode(db_.get());
        series.failure = limit.reached() ? QStringLiteral("it ran past its work limit")
                                         : sqlite::failure(db_.get());
        series.times.clear();
        return series;
    }
    result = SQLITE_OK;
    for (std::size_t i = 0; i < metrics.size(); ++i)
        series.values[metrics[i]] = std::move(columns[i]);
    return series;
}

QString HistoryDatabase::clear() {
    sqlite3* db = db_.get();
    if (sqlite3_db_readonly(db, "main") != 0)
        return QStringLiteral("it can only be read");
    const sqlite::StepLimit limit(db, stepLimit);
    // Every tier's rows go in one transaction, or none: a clear that fails halfway would leave a
    // history with holes that it said was gone. A table set-up never made holds no rows.
    int code = SQLITE_OK;
    QString failure;
    const auto step = [&](const std::string& sql) {
        code = sqlite::exec(db, sql);
        if (code != SQLITE_OK)
            failure = sqlite::failure(db);
        return code == SQLITE_OK;
    };
    bool ok = step("BEGIN IMMEDIATE");
    for (const HistoryTier& tier : historyTiers) {
        for (const std::string& table : {std::string(tier.table), historysql::aheadTable(tier)}) {
            if (ok && hasTable(table))
                ok = step("DELETE FROM " + table);
        }
    }
    if (ok)
        ok = step("COMMIT");
    if (sqlite3_get_autocommit(db) == 0)
        sqlite::exec(db, "ROLLBACK");
    rolled_.settle(db);
    if (!ok) {
        log_->note();
        warnIfStopped(limit, "clear");
        return limit.reached() ? pastLimit : clearFailure(code, failure);
    }
    // The rows are gone; giving their space back is best effort.
    if (sqlite::exec(db, "VACUUM") != SQLITE_OK)
        qCWarning(log::history,
                  "The cleared history %s keeps the space its rows took on disk for now: %s",
                  qUtf8Printable(path_), qUtf8Printable(sqlite::failure(db)));
    warnIfStopped(limit, "clear");
    // The emptied file is in the log until it is copied back; copied, the log is cut to nothing,
    // or the files on disk would be larger after clearing than before. A reader in the middle
    // of a query is waited for as long as the busy timeout allows.
    int logged = 0;
    int copied = 0;
    const int result =
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logged, &copied);
    noteLook();
    advanceMark();
    if (result == SQLITE_OK)
        log_->pages = 0;
    else
        qCWarning(log::history,
                  "The cleared history's log was not copied into its file yet (%s): the next "
                  "checkpoint copies it.",
                  sqlite3_errstr(result));
    return {};
}

bool HistoryDatabase::hasTable(const std::string& table) const {
    const sqlite::Statement statement =
        sqlite::prepare(db_.get(), "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    if (!statement)
        return true; // the delete then says what is wrong
    sqlite3_bind_text(statement.get(), 1, table.c_str(), int(table.size()), SQLITE_TRANSIENT);
    return sqlite3_step(statement.get()) == SQLITE_ROW;
}

void HistoryDatabase::checkpointIfLong() {
    if (log_->pages < checkpointPages || !mayCopyLog())
        return;
    // Passive: a reader in the middle of a query is not waited for; what it still needs is
    // copied at a later call.
    int logged = 0;
    int copied = 0;
    const int result =
        sqlite3_wal_checkpoint_v2(db_.get(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied);
    noteLook();
    advanceMark();
    if (result != SQLITE_OK && result != SQLITE_BUSY)
        qCWarning(log::history, "The history log was not copied into the database: %s",
                  sqlite3_errstr(result));
    if (result == SQLITE_OK && copied == logged)
        log_->pages = 0;
}

} // namespace morvanex

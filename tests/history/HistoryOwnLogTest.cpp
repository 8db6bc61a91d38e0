// A recorder killed for real leaves its log beside the history. Whatever is then done to the
// file's status (mode, owner, links, attributes, times, a rename), to the clock, or to its folder
// as a whole (copied with cp -a or through tar), the next run replays the log into it: the file
// is still as the recorder left it. Anything else copied over the file is what the next run
// holds: its log is kept aside and said once. A copy over the file while a store runs is noticed
// at its next sample, and the store's writes go on in the file as copied. A file that a checkpoint
// cut short left whole only with its own log is no copy being written: a run started right after
// opens it with its log at once.

#include "HistoryTestSupport.h"
#include "base/Numbers.h"
#include "history/HistoryDatabase.h"
#include "history/HistoryStore.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <set>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace morvanex;
using namespace morvanex::test;

namespace {

constexpr std::int64_t start = 1800000000;
constexpr const char* said = "was not written to it";

double integrityOk(const QString& path) {
    return scalar(path, "SELECT count(*) FROM pragma_integrity_check WHERE integrity_check = 'ok'")
        .value_or(0);
}

// Runs a shell command; its exit status must be 0.
void shell(const QString& command) {
    QProcess process;
    process.start("sh", {"-c", command});
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitCode(), 0)
        << command.toStdString() << ": " << process.readAllStandardError().toStdString();
}

QString quoted(const QString& path) {
    return "'" + path + "'";
}

// Sets the file's last write `seconds` from now, as a clock set apart by that much would date it.
void setModified(const QString& path, std::int64_t seconds) {
    const timespec now{QDateTime::currentSecsSinceEpoch() + seconds, 0};
    const timespec times[2] = {now, now};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// What is done, with the recorder killed, to the file or its folder.
enum class Done {
    chmodSame,        // chmod to the mode it has
    chmodOther,       // and to another
    chownSame,        // chown -R $USER: ~
    hardLink,         // a link made and removed, as snapshot tools do
    attribute,        // an extended attribute set
    touch,            // its times set to now
    renamedBack,      // renamed away and back
    clockBack,        // the next run's clock set a day back: the files are dated after it
    folderCopied,     // the folder copied with cp -a, and the copy put in its place
    folderRsynced,    // the same with rsync -a
    folderThroughTar, // the same through tar c | tar xp
    tarReadOnly,      // a backup with tar --atime-preserve=replace, which only reads
};

struct OwnCase {
    const char* name;
    Done done;
};

void apply(Done done, const QString& path) {
    const QByteArray file = QFile::encodeName(path);
    const QString folder = QFileInfo(path).absolutePath();
    const QString parent = QFileInfo(folder).absolutePath();
    const QString name = QFileInfo(folder).fileName();
    switch (done) {
    case Done::chmodSame:
        ASSERT_EQ(::chmod(file.constData(), 0644), 0);
        ASSERT_EQ(::chmod(file.constData(), 0644), 0);
        break;
    case Done::chmodOther:
        ASSERT_EQ(::chmod(file.constData(), 0600), 0);
        break;
    case Done::chownSame:
        shell("chown -R \"$(id -u):$(id -g)\" " + quoted(folder));
        break;
    case Done::hardLink:
        ASSERT_EQ(::link(file.constData(), (file + ".snapshot").constData()), 0);
        ASSERT_EQ(::unlink((file + ".snapshot").constData()), 0);
        break;
    case Done::attribute:
        ASSERT_EQ(::setxattr(file.constData(), "user.backup", "1", 1, 0), 0);
        break;
    case Done::touch:
        shell("touch " + quoted(path));
        break;
    case Done::renamedBack:
        ASSERT_EQ(::rename(file.constData(), (file + ".away").constData()), 0);
        ASSERT_EQ(::rename((file + ".away").constData(), file.constData()), 0);
        break;
    case Done::clockBack:
        for (const char* suffix : {"", "-wal", "-shm"})
            setModified(path + suffix, 86400);
        break;
    case Done::folderCopied:
        shell("cd " + quoted(parent) + " && cp -a " + name + " " + name + ".new && rm -r " + name +
              " && mv " + name + ".new " + name);
        break;
    case Done::folderRsynced:
        shell("cd " + quoted(parent) + " && rsync -a " + name + "/ " + name + ".new && rm -r " +
              name + " && mv " + name + ".new " + name);
        break;
    case Done::folderThroughTar:
        shell("cd " + quoted(parent) + " && mkdir restored && tar cf - " + name +
              " | tar xpf - -C restored && rm -r " + name + " && mv restored/" + name + " " + name +
              " && rmdir restored");
        break;
    case Done::tarReadOnly:
        shell("cd " + quoted(parent) + " && tar --atime-preserve=replace -cf backup.tar " + name);
        break;
    }
}

class HistoryOwnLog : public testing::TestWithParam<OwnCase> {};

TEST_P(HistoryOwnLog, IsReplayedAfterAKillWhateverWasDoneToTheFilesStatus) {
    const QString path = HistoryStore::defaultURL();
    writeHistory(path, start - 600, start - 1, 1);
    const std::int64_t flushed = killRecorder(path, start);
    ASSERT_GE(flushed, start + 99);
    ASSERT_TRUE(QFileInfo::exists(path + "-wal"));

    apply(GetParam().done, path);

    LogCapture log;
    auto opened = HistoryDatabase::openWritable(path, flushed + 1);
    ASSERT_TRUE(opened.database.has_value()) << opened.failure.toStdString();
    HistoryDatabase::close(std::move(*opened.database));
    EXPECT_EQ(log.count(said), 0) << log.all();
    EXPECT_EQ(setAsideBeside(path), QStringList());
    // Nothing the killed run flushed is lost, nor anything before it.
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE ts BETWEEN " + number(start) + " AND " +
                               number(flushed)),
              double(flushed - start + 1));
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE ts < " + number(start)), 600);
    EXPECT_EQ(integrityOk(path), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Killed, HistoryOwnLog,
    testing::Values(OwnCase{"ChmodToItsOwnMode", Done::chmodSame},
                    OwnCase{"ChmodToAnother", Done::chmodOther},
                    OwnCase{"ChownToItsOwner", Done::chownSame},
                    OwnCase{"HardLinkMadeAndRemoved", Done::hardLink},
                    OwnCase{"ExtendedAttribute", Done::attribute}, OwnCase{"Touched", Done::touch},
                    OwnCase{"RenamedAwayAndBack", Done::renamedBack},
                    OwnCase{"ClockSetBackADay", Done::clockBack},
                    OwnCase{"FolderCopiedWithCpA", Done::folderCopied},
                    OwnCase{"FolderCopiedWithRsyncA", Done::folderRsynced},
                    OwnCase{"FolderCopiedThroughTar", Done::folderThroughTar},
                    OwnCase{"FolderBackedUpWithTarAtimePreserve", Done::tarReadOnly}),
    [](const testing::TestParamInfo<OwnCase>& row) { return std::string(row.param.name); });

// What is copied over the file after the recorder was killed.
enum class Over {
    backupCp,        // a backup taken before the run, copied with cp
    backupCpP,       // the same with cp -p: its times come along
    backupClockBack, // the same, and the next run's clock set back: the log is dated ahead
    otherHistory,    // another history, with a table of its own, with cp -p
    otherClockBack,  // the same, the clock set back
};

struct OverCase {
    const char* name;
    Over over;
};

class HistoryCopiedOver : public testing::TestWithParam<OverCase> {};

TEST_P(HistoryCopiedOver, AfterAKillIsWhatTheNextRunHoldsAndTheLogIsKeptAside) {
    const Over over = GetParam().over;
    const QString path = HistoryStore::defaultURL();
    writeHistory(path, start - 600, start - 1, 1);
    const QString backup = scratchDir() + "/backup/history.sqlite";
    QDir().mkpath(QFileInfo(backup).absolutePath());
    shell("cp -p " + quoted(path) + " " + quoted(backup));
    const QString other = scratchDir() + "/other/history.sqlite";
    writeHistory(other, start - 86400, start - 86400 + 1799, 7);
    {
        TestDatabase db(other);
        ASSERT_EQ(db.exec("CREATE TABLE notes (line TEXT); INSERT INTO notes VALUES ('one')"),
                  SQLITE_OK);
    }

    const std::int64_t flushed = killRecorder(path, start);
    ASSERT_GE(flushed, start + 99);
    const QByteArray log = fileBytes(path + "-wal");
    ASSERT_FALSE(log.isEmpty());
    const bool fromOther = over == Over::otherHistory || over == Over::otherClockBack;
    const QString source = fromOther ? other : backup;
    shell((over == Over::backupCp ? "cp " : "cp -p ") + quoted(source) + " " + quoted(path));
    if (over == Over::backupClockBack || over == Over::otherClockBack) {
        setModified(path + "-wal", 86400);
        setModified(path + "-shm", 86400);
    }

    LogCapture said1;
    auto opened = HistoryDatabase::openWritable(path, flushed + 1);
    ASSERT_TRUE(opened.database.has_value()) << opened.failure.toStdString();
    HistoryDatabase::close(std::move(*opened.database));
    EXPECT_EQ(said1.count(said), 1) << said1.all();
    const QString kept = path + "-wal.foreign-" + QString::fromStdString(number(flushed + 1));
    EXPECT_EQ(fileBytes(kept), log);
    EXPECT_EQ(integrityOk(path), 1);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE ts >= " + number(start)), 0);
    if (fromOther) {
        EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 7"), 1800);
        EXPECT_EQ(scalar(path, "SELECT count(*) FROM notes"), 1);
    } else {
        EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw"), 600);
    }

    // Said once: the next opening finds nothing more to keep aside.
    LogCapture said2;
    auto again = HistoryDatabase::openWritable(path, flushed + 2);
    ASSERT_TRUE(again.database.has_value());
    HistoryDatabase::close(std::move(*again.database));
    EXPECT_EQ(said2.count(said), 0) << said2.all();
}

INSTANTIATE_TEST_SUITE_P(
    Killed, HistoryCopiedOver,
    testing::Values(OverCase{"BackupWithCp", Over::backupCp},
                    OverCase{"BackupWithCpP", Over::backupCpP},
                    OverCase{"BackupClockSetBack", Over::backupClockBack},
                    OverCase{"AnotherHistory", Over::otherHistory},
                    OverCase{"AnotherHistoryClockSetBack", Over::otherClockBack}),
    [](const testing::TestParamInfo<OverCase>& row) { return std::string(row.param.name); });

class HistoryStoreCopiedOver : public testing::Test {
protected:
    void recordFor(int seconds, double value) {
        for (int i = 0; i < seconds; ++i) {
            clock.advance(1);
            store->record({{HistoryMetric::cpuUser, value}}, at(clock.now()));
        }
    }

    const QString path = HistoryStore::defaultURL();
    ManualClock clock{double(start)};
    std::unique_ptr<HistoryStore> store;
};

// A copy over the file while the store runs, into the same file (cp without options): the
// store's writes after it go into the file as copied, never its log of the file before.
TEST_F(HistoryStoreCopiedOver, IsNoticedAtTheNextSampleAndRecordingGoesOnInTheCopy) {
    const QString other = scratchDir() + "/other/history.sqlite";
    writeHistory(other, start - 86400, start - 86400 + 1799, 7);
    store = HistoryStore::open(path, false, manualOptions(clock));
    ASSERT_NE(store, nullptr);
    recordFor(30, 1);
    store->flush();
    ASSERT_TRUE(QFileInfo(path + "-wal").size() > 0);

    // An agent has read the history, and stays: it holds the file only while it reads.
    auto agent = HistoryStore::open(path, true, manualOptions(clock));
    ASSERT_NE(agent, nullptr);
    EXPECT_FALSE(agent->loadNow({HistoryMetric::cpuUser}, HistoryRange::hour).times.empty());

    LogCapture log;
    shell("cp " + quoted(other) + " " + quoted(path));
    recordFor(10, 2);
    store->flush();
    EXPECT_EQ(log.count("was written by another program while this one ran"), 1) << log.all();
    recordFor(10, 3);
    store.reset();
    agent.reset();
    // The store's own log, kept aside once the copy's own log had not come: by the way out here.
    EXPECT_EQ(log.count(said), 1) << log.all();

    EXPECT_EQ(integrityOk(path), 1);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 7"), 1800);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 1"), 0);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user IN (2, 3)"), 20);
    EXPECT_EQ(setAsideBeside(path).size(), 2) << setAsideBeside(path).join(' ').toStdString();
}

// Touched, or its mode changed, while the store runs: the file is as the store left it, and
// nothing is said or set aside.
TEST_F(HistoryStoreCopiedOver, AChangeOfStatusWhileItRunsIsNotACopy) {
    store = HistoryStore::open(path, false, manualOptions(clock));
    ASSERT_NE(store, nullptr);
    recordFor(30, 1);
    store->flush();
    LogCapture log;
    shell("touch " + quoted(path) + " && chmod 600 " + quoted(path));
    recordFor(10, 2);
    store->flush();
    store.reset();
    EXPECT_EQ(log.count("another program"), 0) << log.all();
    EXPECT_EQ(setAsideBeside(path), QStringList());
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw"), 40);
}

// A history whose file is a link: SQLite keeps the log beside the file the link leads to, and
// that is where it is judged and set aside, with the file when it is not a database.
TEST(HistoryLinkedFile, TheLogBesideTheTargetIsJudgedAndKeptAsideThere) {
    const QString path = HistoryStore::defaultURL();
    const QString target = scratchDir() + "/elsewhere/history.sqlite";
    QDir().mkpath(QFileInfo(path).absolutePath());
    QDir().mkpath(QFileInfo(target).absolutePath());
    ASSERT_TRUE(QFile::link(target, path));
    writeHistory(path, start - 600, start - 1, 1);
    ASSERT_TRUE(QFileInfo(path).isSymLink());
    const QByteArray backup = fileBytes(target);

    const std::int64_t flushed = killRecorder(path, start);
    ASSERT_TRUE(QFileInfo::exists(target + "-wal"));
    writeFile(target, backup);

    LogCapture log;
    auto opened = HistoryDatabase::openWritable(path, flushed + 1);
    ASSERT_TRUE(opened.database.has_value()) << opened.failure.toStdString();
    HistoryDatabase::close(std::move(*opened.database));
    EXPECT_EQ(log.count(said), 1) << log.all();
    EXPECT_TRUE(
        QFileInfo::exists(target + "-wal.foreign-" + QString::fromStdString(number(flushed + 1))));
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE ts >= " + number(start)), 0);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw"), 600);

    // Not a database: the file the link leads to is kept aside, and the link stays.
    writeFile(target, QByteArray(8192, 'x'));
    auto fresh = HistoryDatabase::openWritable(path, flushed + 2);
    ASSERT_TRUE(fresh.database.has_value()) << fresh.failure.toStdString();
    HistoryDatabase::close(std::move(*fresh.database));
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_EQ(fileBytes(target + ".corrupt-" + QString::fromStdString(number(flushed + 2))),
              QByteArray(8192, 'x'));
    EXPECT_EQ(integrityOk(path), 1);
}

// The pages the log beside `path` holds in its committed transactions, as SQLite's log format
// lays them out: a 32-byte header giving the page size, then frames of a 24-byte header (the
// page's number, and the database's size in pages on a transaction's last frame) and the page.
std::set<std::uint32_t> committedPages(const QString& path) {
    const QByteArray log = fileBytes(path + "-wal");
    const auto word = [&](qsizetype at) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(log.constData() + at);
        return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 |
               std::uint32_t(bytes[2]) << 8 | std::uint32_t(bytes[3]);
    };
    std::set<std::uint32_t> committed;
    if (log.size() < 32)
        return committed;
    const qsizetype frame = 24 + qsizetype(word(8));
    std::set<std::uint32_t> pages;
    for (qsizetype at = 32; at + frame <= log.size(); at += frame) {
        pages.insert(word(at));
        if (word(at + 4) != 0)
            committed = pages;
    }
    return committed;
}

// Whether the file is a whole database by its own bytes, its log left unread.
bool wholeByItsOwnBytes(const QString& path) {
    sqlite3* db = nullptr;
    const QByteArray uri = "file:" + QFile::encodeName(path) + "?immutable=1";
    sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    sqlite3_stmt* check = nullptr;
    bool whole = false;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr) == SQLITE_OK &&
        sqlite3_step(check) == SQLITE_ROW)
        whole = std::string(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok";
    sqlite3_finalize(check);
    sqlite3_close_v2(db);
    return whole;
}

// A recorder killed while its checkpoint copied the log into the file, one page of the file
// torn (zeros), and the next run started right after: the file changed a moment ago and is not
// whole by its own bytes, but it is whole with its own log beside it. That is no copy being
// written: it is opened at once with its log, set nothing aside, and keeps every row, the
// killed run's and the new run's.
TEST(HistoryCutShortCheckpoint, TheNextRunRightAfterReadsTheFileWithItsLogAndKeepsEveryRow) {
    const QString path = HistoryStore::defaultURL();
    // The clock is this machine's: the file's last write is a moment ago by it.
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    writeHistory(path, now - 3000, now - 1801, 1);
    const std::int64_t first = now - 1800;
    const std::int64_t flushed = killRecorder(path, first);
    ASSERT_GE(flushed, first + 99);

    const QByteArray file = fileBytes(path);
    const qsizetype pageSize = 4096;
    std::optional<std::uint32_t> torn;
    for (const std::uint32_t page : committedPages(path)) {
        const qsizetype at = qsizetype(page - 1) * pageSize;
        // A table's page in the file as well, past page 1 and its header.
        if (page > 1 && at + pageSize <= file.size() &&
            QByteArray("\x02\x05\x0a\x0d").contains(file.at(at))) {
            torn = page;
            break;
        }
    }
    ASSERT_TRUE(torn.has_value());
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::ReadWrite) && out.seek(qint64(*torn - 1) * pageSize));
        ASSERT_EQ(out.write(QByteArray(pageSize, '\0')), pageSize);
    }
    ASSERT_FALSE(wholeByItsOwnBytes(path));

    ManualClock clock{double(now)};
    HistoryStore::Options options = manualOptions(clock);
    // Far longer than the test runs: the file changed lately all the while.
    options.copyPause = std::chrono::minutes(10);
    LogCapture log;
    auto store = HistoryStore::open(path, false, options);
    for (int i = 0; i < 5; ++i) {
        clock.advance(1);
        store->record({{HistoryMetric::cpuUser, 3}}, at(clock.now()));
    }
    store->flush();
    EXPECT_TRUE(store->writeProblem().isEmpty()) << store->writeProblem().toStdString();
    const HistorySeries hour = store->loadNow({HistoryMetric::cpuUser}, HistoryRange::hour);
    EXPECT_TRUE(hour.failure.isEmpty()) << hour.failure.toStdString();
    EXPECT_FALSE(hour.times.empty());
    store.reset();

    EXPECT_EQ(log.count("are lost"), 0) << log.all();
    EXPECT_EQ(setAsideBeside(path), QStringList());
    EXPECT_EQ(integrityOk(path), 1);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 1 AND ts < " + number(first)),
              1200);
    EXPECT_GE(scalar(path, "SELECT count(*) FROM raw WHERE ts BETWEEN " + number(first) + " AND " +
                               number(flushed))
                  .value_or(0),
              double(flushed - first + 1));
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE ts > " + number(now)), 5);
}

} // namespace

// A killed run followed by a normal start is by far the most common unclean end: its log is
// replayed whatever the program's own bookkeeping went through meanwhile (its mark not written,
// a record of an earlier version put back, a tool's checkpoint of the log, a log begun before
// marks were kept). Only positive evidence, a mark of another version of the file, sets a log
// aside. And the recorder's lock: one recorder at a time, an agent's closing moment never taken
// for another recorder, and a lock that cannot be held is never recorded as if it were.

#include "HistoryTestSupport.h"
#include "base/Numbers.h"
#include "history/HistoryDatabase.h"
#include "history/HistoryStore.h"
#include "history/RecorderLock.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <future>
#include <gtest/gtest.h>
#include <limits>
#include <unistd.h>

using namespace morvanex;
using namespace morvanex::test;

namespace {

constexpr std::int64_t start = 1800000000;
constexpr const char* said = "was not written to it";

// What the run's bookkeeping went through before it was killed.
enum class Went {
    olderRecordBack, // an earlier version's record of the file, from before the run, put back
    markUnwritten,   // its opening could not write the mark (the file was busy, as a full disk)
    toolCheckpoint,  // a tool checkpointed its log halfway through, and the log began again
    unmarkedLog,     // the log was written by any SQLite program, before marks were kept
};

struct KilledCase {
    const char* name;
    Went went;
};

class HistoryKilledBookkeeping : public testing::TestWithParam<KilledCase> {};

TEST_P(HistoryKilledBookkeeping, TheKilledRunsLogIsReplayedAndNothingIsSetAside) {
    const Went went = GetParam().went;
    const QString path = HistoryStore::defaultURL();
    {
        auto earlier = HistoryDatabase::openWritable(path, start - 600);
        ASSERT_TRUE(earlier.database.has_value());
        ASSERT_TRUE(earlier.database->write(samplesEachSecond(start - 600, start - 1, 1))
                        .failure.isEmpty());
        HistoryDatabase::close(std::move(*earlier.database));
    }
    // What an earlier version kept beside the file: its size, last write and digest then.
    const QString record = path + "-checkpoint";
    const QByteArray olderRecord = "size " + QByteArray::number(QFileInfo(path).size()) +
                                   "\nmodified 1\nsha256 " + QByteArray(64, 'a') + "\n";
    if (went == Went::unmarkedLog) {
        TestDatabase db(path);
        ASSERT_EQ(db.exec("PRAGMA user_version = 0"), SQLITE_OK);
    }

    QByteArray file, log, index;
    const auto killedHere = [&] {
        file = fileBytes(path);
        log = fileBytes(path + "-wal");
        index = fileBytes(path + "-shm");
    };
    if (went == Went::unmarkedLog) {
        TestDatabase db(path);
        for (std::int64_t t = start; t < start + 100; t += 10)
            ASSERT_EQ(db.exec("WITH RECURSIVE s(v) AS (SELECT " + number(t) +
                              " UNION ALL SELECT v + 1 FROM s WHERE v < " + number(t + 9) +
                              ") INSERT INTO raw (ts, cpu_user) SELECT v, 5 FROM s"),
                      SQLITE_OK);
        killedHere();
    } else {
        std::optional<HistoryDatabase> run;
        {
            // The file held busy while the run opens: its mark, and the checkpoint, fail.
            std::optional<TestDatabase> busy;
            if (went == Went::markUnwritten) {
                busy.emplace(path);
                ASSERT_EQ(busy->exec("BEGIN IMMEDIATE; INSERT INTO raw (ts) VALUES (1)"),
                          SQLITE_OK);
            }
            LogCapture quiet;
            run = HistoryDatabase::openWritable(path, start).database;
            ASSERT_TRUE(run.has_value());
            if (busy) {
                ASSERT_EQ(busy->exec("ROLLBACK"), SQLITE_OK);
            }
        }
        for (std::int64_t t = start; t < start + 100; t += 10) {
            if (went == Went::toolCheckpoint && t == start + 50) {
                TestDatabase tool(path);
                ASSERT_EQ(tool.rows("PRAGMA wal_checkpoint(PASSIVE)").at(0).at(0), 0);
            }
            ASSERT_TRUE(run->write(samplesEachSecond(t, t + 9, 5)).failure.isEmpty());
        }
        killedHere();
        HistoryDatabase::abandon(std::move(*run));
    }
    ASSERT_FALSE(log.isEmpty());
    // As the kill left them.
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(path + suffix);
    writeFile(path, file);
    writeFile(path + "-wal", log);
    writeFile(path + "-shm", index);
    if (went == Went::olderRecordBack)
        writeFile(record, olderRecord);

    LogCapture logged;
    auto next = HistoryDatabase::openWritable(path, start + 200);
    ASSERT_TRUE(next.database.has_value()) << next.failure.toStdString();
    HistoryDatabase::close(std::move(*next.database));
    EXPECT_EQ(logged.count(said), 0) << logged.all();
    EXPECT_EQ(setAsideBeside(path), QStringList());
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE ts BETWEEN " + number(start) + " AND " +
                               number(start + 99)),
              100);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE ts < " + number(start) + " AND ts > 1"),
              600);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM pragma_integrity_check WHERE integrity_check = "
                           "'ok'"),
              1);
    // The earlier version's record, which nothing reads now, is gone with the opening.
    EXPECT_FALSE(QFileInfo::exists(record));
}

INSTANTIATE_TEST_SUITE_P(
    Went, HistoryKilledBookkeeping,
    testing::Values(KilledCase{"AnEarlierRecordPutBack", Went::olderRecordBack},
                    KilledCase{"ItsMarkNotWritten", Went::markUnwritten},
                    KilledCase{"AToolCheckpointedItsLog", Went::toolCheckpoint},
                    KilledCase{"ALogBegunBeforeMarksWereKept", Went::unmarkedLog}),
    [](const testing::TestParamInfo<KilledCase>& row) { return std::string(row.param.name); });

// The lock's outcomes, as a starting recorder meets them.
TEST(HistoryRecorderLock, ARecorderWaitsOutClosingAgentsAndNeverSharesWithAnotherRecorder) {
    const QString path = scratchDir() + "/history.sqlite";
    RecorderLock::Outcome outcome = RecorderLock::Outcome::unavailable;
    {
        // Agents closing: shared among them, and a recorder waits for them rather than take the
        // moment for another recorder.
        auto closing = RecorderLock::take(path, outcome, RecorderLock::Make::ifMissing,
                                          RecorderLock::Hold::closing);
        ASSERT_TRUE(closing.has_value());
        auto alsoClosing = RecorderLock::take(path, outcome, RecorderLock::Make::never,
                                              RecorderLock::Hold::closing);
        EXPECT_TRUE(alsoClosing.has_value());
        alsoClosing.reset();
        EXPECT_FALSE(RecorderLock::take(path, outcome).has_value());
        EXPECT_EQ(outcome, RecorderLock::Outcome::busy); // held past the wait: not a recorder
        auto starting = std::async(std::launch::async, [&] {
            RecorderLock::Outcome startingOutcome = RecorderLock::Outcome::unavailable;
            auto taken = RecorderLock::take(path, startingOutcome);
            return startingOutcome;
        });
        closing.reset();
        EXPECT_EQ(starting.get(), RecorderLock::Outcome::taken);
    }
    auto recorder = RecorderLock::take(path, outcome);
    ASSERT_TRUE(recorder.has_value());
    EXPECT_TRUE(recorder->isAtPath());
    EXPECT_FALSE(RecorderLock::take(path, outcome).has_value());
    EXPECT_EQ(outcome, RecorderLock::Outcome::heldElsewhere);
    EXPECT_FALSE(
        RecorderLock::take(path, outcome, RecorderLock::Make::never, RecorderLock::Hold::closing)
            .has_value());
    EXPECT_EQ(outcome, RecorderLock::Outcome::heldElsewhere);

    // Removed while held: a second recorder could lock a new one, so the holder learns it.
    ASSERT_TRUE(QFile::remove(RecorderLock::pathFor(path)));
    EXPECT_FALSE(recorder->isAtPath());
    auto second = RecorderLock::take(path, outcome);
    EXPECT_TRUE(second.has_value());
    EXPECT_FALSE(RecorderLock::take(path, outcome).has_value());
    EXPECT_EQ(outcome, RecorderLock::Outcome::heldElsewhere);
}

// A lock's file that cannot be held is never recorded as if it were held.
TEST(HistoryRecorderLock, ALockFileThatIsALinkOrNotALockIsUnavailableAndSaysWhy) {
    const QString path = scratchDir() + "/history.sqlite";
    const QString lock = RecorderLock::pathFor(path);
    const QString target = scratchDir() + "/elsewhere";
    writeFile(target, "a user's file");
    struct LinkCase {
        const char* name;
        QString to; // empty: a folder in its place
    };
    for (const LinkCase& link :
         {LinkCase{"a link to a file", target}, LinkCase{"a dangling link", target + ".none"},
          LinkCase{"a folder", {}}}) {
        QFile::remove(lock);
        QDir(lock).removeRecursively();
        if (link.to.isEmpty())
            ASSERT_TRUE(QDir().mkpath(lock));
        else
            ASSERT_TRUE(QFile::link(link.to, lock));
        RecorderLock::Outcome outcome = RecorderLock::Outcome::taken;
        QString why;
        EXPECT_FALSE(RecorderLock::take(path, outcome, RecorderLock::Make::ifMissing,
                                        RecorderLock::Hold::recording, &why)
                         .has_value())
            << link.name;
        EXPECT_EQ(outcome, RecorderLock::Outcome::unavailable) << link.name;
        EXPECT_FALSE(why.isEmpty()) << link.name;
        EXPECT_FALSE(QFileInfo::exists(target + ".none")) << link.name;
    }
    EXPECT_EQ(fileBytes(target), "a user's file");
    QDir(lock).removeRecursively();
    if (::geteuid() != 0) {
        writeFile(lock, {});
        ASSERT_TRUE(QFile::setPermissions(lock, {}));
        RecorderLock::Outcome outcome = RecorderLock::Outcome::taken;
        EXPECT_FALSE(RecorderLock::take(path, outcome).has_value());
        EXPECT_EQ(outcome, RecorderLock::Outcome::unavailable);
    }
}

} // namespace

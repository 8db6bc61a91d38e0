// The history file removed, or another put in its place, while the store has it open: the
// store notices at its next sample, says so once and goes on with what is at the path, and
// never writes its old log into another file.

#include "HistoryTestSupport.h"
#include "base/Numbers.h"
#include "history/HistoryStore.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <thread>

using namespace morvanex;
using namespace morvanex::test;

namespace {

constexpr double start = 1800000000;

// What is put at the path.
enum class Swap { removed, removedWhileWritten, restoredCopy, randomBytes };

struct Case {
    const char* name;
    Swap swap;
    const char* said;
};

class HistoryFileSwap : public testing::TestWithParam<Case> {
protected:
    void recordFor(int seconds, double value) {
        for (int i = 0; i < seconds; ++i) {
            clock.advance(1);
            store->record({{HistoryMetric::cpuUser, value}}, at(clock.now()));
        }
    }

    double count(const std::string& sql, const QString& file) {
        TestDatabase db(file);
        return db.rows(sql).at(0).at(0).value_or(-1);
    }

    const QString path = HistoryStore::defaultURL();
    ManualClock clock{start};
    std::unique_ptr<HistoryStore> store;
};

TEST_P(HistoryFileSwap, GoesOnWithWhatIsAtThePathAndLosesNothingSampledAfter) {
    const Case& c = GetParam();
    // Random bytes put at the path are set aside once they have stayed as they are this long (a
    // copy's source may pause).
    HistoryStore::Options options = manualOptions(clock);
    options.copyPause = std::chrono::milliseconds(500);
    store = HistoryStore::open(path, false, options);
    ASSERT_NE(store, nullptr);
    recordFor(20, 1);
    store->flush();
    // A backup taken now, as a person keeps one, with a table of their own in it.
    const QString backup = scratchDir() + "/backup.sqlite";
    {
        TestDatabase db(path);
        ASSERT_EQ(db.exec("VACUUM INTO '" + backup.toStdString() + "'"), SQLITE_OK);
    }
    {
        TestDatabase db(backup);
        ASSERT_EQ(db.exec("CREATE TABLE notes (text TEXT)"), SQLITE_OK);
    }
    recordFor(10, 2); // written to the file about to go
    store->flush();

    // An agent's reader, opened on the file about to go.
    const auto reader = HistoryStore::open(path, true, manualOptions(clock));
    ASSERT_NE(reader, nullptr);
    EXPECT_FALSE(reader->loadNow({HistoryMetric::cpuUser}, HistoryRange::hour).times.empty());

    LogCapture log;
    recordFor(5, 3); // sampled before the change, written after it
    int sampledBefore = 5;
    const QString placed = scratchDir() + "/placed";
    switch (c.swap) {
    case Swap::removed:
        ASSERT_TRUE(QFile::remove(path));
        break;
    case Swap::removedWhileWritten:
        // A tool writes into the file, a write every 50 ms as the store samples, then removes
        // it: the store waits for the writes to stop the whole time, and the file is gone once
        // they have.
        for (int write = 0; write < 24; ++write) {
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, 0), 0);
            recordFor(1, 3);
            ++sampledBefore;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(QFile::remove(path));
        break;
    case Swap::restoredCopy:
        ASSERT_EQ(
            ::rename(QFile::encodeName(backup).constData(), QFile::encodeName(path).constData()),
            0);
        break;
    case Swap::randomBytes: {
        std::mt19937 random(7);
        QByteArray bytes(64 * 1024, '\0');
        for (char& byte : bytes)
            byte = static_cast<char>(random());
        writeFile(placed, bytes);
        ASSERT_EQ(
            ::rename(QFile::encodeName(placed).constData(), QFile::encodeName(path).constData()),
            0);
        break;
    }
    }
    recordFor(10, 4);
    // Noticed by the next sample, before any write: the old log leaves the path then.
    ASSERT_TRUE(waitUntil([&] { return log.count(c.said) == 1; })) << log.all();
    if (c.swap == Swap::randomBytes) {
        ASSERT_TRUE(waitUntil([&] {
            store->flush();
            return log.contains("is not a usable database");
        })) << log.all();
    }
    store->flush();
    recordFor(10, 5);
    store->flush();
    store.reset();

    EXPECT_EQ(log.count(c.said), 1) << log.all();
    // Nothing said the history could not be used, so nothing says it can be again.
    EXPECT_EQ(log.count("can be used again"), 0) << log.all();
    // The reader answers from the file at the path, as one opened now does.
    const auto fresh = HistoryStore::open(path, true, manualOptions(clock));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(reader->loadNow({HistoryMetric::cpuUser}, HistoryRange::hour),
              fresh->loadNow({HistoryMetric::cpuUser}, HistoryRange::hour));
    const auto rows = [&](double value) {
        return count("SELECT count(*) FROM raw WHERE cpu_user = " + numbers::realText(value), path);
    };
    // Nothing sampled since the last write is lost.
    EXPECT_EQ(rows(3), sampledBefore);
    EXPECT_EQ(rows(4), 10);
    EXPECT_EQ(rows(5), 10);
    // What the old file alone held never reaches the new one.
    EXPECT_EQ(rows(2), 0);
    EXPECT_EQ(rows(1), c.swap == Swap::restoredCopy ? 20 : 0);
    EXPECT_EQ(count("SELECT count(*) FROM sqlite_master WHERE name = 'notes'", path),
              c.swap == Swap::restoredCopy ? 1 : 0);
    if (c.swap == Swap::randomBytes) {
        // The file set aside, with whatever companions went with it.
        QStringList aside =
            QDir(QFileInfo(path).absolutePath()).entryList({"history.sqlite.corrupt-*"});
        aside.removeIf(
            [](const QString& name) { return name.endsWith("-wal") || name.endsWith("-shm"); });
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(QFileInfo(QFileInfo(path).absolutePath() + "/" + aside.first()).size(),
                  64 * 1024);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Swaps, HistoryFileSwap,
    testing::Values(Case{"Removed", Swap::removed, "was removed while this program ran"},
                    Case{"RemovedWhileWritten", Swap::removedWhileWritten,
                         "was removed while this program ran"},
                    Case{"RestoredCopy", Swap::restoredCopy, "was replaced by another"},
                    Case{"RandomBytes", Swap::randomBytes, "was replaced by another"}),
    [](const testing::TestParamInfo<Case>& swapCase) { return std::string(swapCase.param.name); });

} // namespace

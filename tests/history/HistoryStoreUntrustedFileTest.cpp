// Database files that are not what they seem: something other than a regular file at the
// database's path, and a schema that hides endless work behind a table's name. The store must
// answer at once, with no history, rather than wait for good.

#include "HistoryTestSupport.h"
#include "history/HistoryStore.h"
#include "support/EndsInChild.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace morvanex;
using namespace morvanex::test;

namespace {

constexpr double start = 1700000000;

// The lines logged in the history category while it lives.
class HistoryLog {
public:
    HistoryLog() {
        lines().clear();
        previous_ = qInstallMessageHandler(&HistoryLog::capture);
    }
    HistoryLog(const HistoryLog&) = delete;
    HistoryLog& operator=(const HistoryLog&) = delete;
    ~HistoryLog() { qInstallMessageHandler(previous_); }

    QStringList taken() {
        const QMutexLocker lock(&mutex());
        return std::exchange(lines(), {});
    }

private:
    static QStringList& lines() {
        static QStringList list;
        return list;
    }
    static QMutex& mutex() {
        static QMutex m;
        return m;
    }
    static void capture(QtMsgType, const QMessageLogContext& context, const QString& text) {
        if (QLatin1StringView(context.category) != QLatin1StringView("morvanex.history"))
            return;
        const QMutexLocker lock(&mutex());
        lines().append(text);
    }

    QtMessageHandler previous_ = nullptr;
};

void makeFifo(const QString& path) {
    ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
}

// A database with a row in each table, its log copied back in and removed, as another program
// closing it last leaves it (the store leaves its log for the next opening).
void makeDatabase(const QString& path) {
    ManualClock clock(start);
    {
        auto store = HistoryStore::open(path, false, manualOptions(clock));
        ASSERT_NE(store, nullptr);
        store->record({{HistoryMetric::cpuUser, 12}}, at(start - 5));
    }
    TestDatabase closedLast(path);
    EXPECT_EQ(closedLast.rows("SELECT COUNT(*) FROM raw").size(), 1u);
}

mode_t fileType(const QString& path) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & S_IFMT : 0;
}

TEST(HistoryStoreUntrustedFile, SomethingOtherThanARegularFileIsNoHistory) {
    struct Row {
        const char* name;
        const char* irregular; // the file that is not a regular one, after the database path
        std::function<void(const QString& path)> make;
    };
    const Row rows[] = {
        {"FIFO as the database", "", makeFifo},
        {"link to a FIFO", "",
         [](const QString& path) {
             makeFifo(path + ".target");
             QFile::link(path + ".target", path);
         }},
        {"FIFO as the log", "-wal",
         [](const QString& path) {
             makeDatabase(path);
             makeFifo(path + "-wal");
         }},
        {"FIFO as the journal", "-journal",
         [](const QString& path) {
             makeDatabase(path);
             makeFifo(path + "-journal");
         }},
        {"folder as the database", "", [](const QString& path) { QDir().mkpath(path); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = scratchDir() + "/" + row.name + "/history.sqlite";
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        row.make(path);
        const QString irregular = path + row.irregular;
        const mode_t type = fileType(irregular);
        ASSERT_NE(type, S_IFREG);
        ManualClock clock(start);

        ASSERT_TRUE(endsInChild([&] {
            HistoryStore::open(path, true, manualOptions(clock));
            HistoryStore::open(path, false, manualOptions(clock));
        }));
        HistoryLog log;
        const QString named = irregular == path ? QStringLiteral("it") : irregular;
        const QString why = named + " is not a regular file; it is left alone";
        for (const bool readOnly : {true, false}) {
            SCOPED_TRACE(readOnly ? "read-only" : "writable");
            auto store = HistoryStore::open(path, readOnly, manualOptions(clock));
            ASSERT_NE(store, nullptr);
            // A reader says why it has nothing to read, at each read; a writer tries the path
            // again at each write, and says why it cannot use it meanwhile.
            if (readOnly) {
                for (int read = 0; read < 2; ++read)
                    EXPECT_EQ(store->loadNow({HistoryMetric::cpuUser}, HistoryRange::hour).failure,
                              why);
            } else {
                store->flush(); // the queue has opened the path
                EXPECT_EQ(store->writeProblem(), why);
                for (int second = 1; second <= 2; ++second) {
                    store->record({{HistoryMetric::cpuUser, 1.0}}, at(start + second));
                    store->flush();
                }
            }
            // One line that names what was ignored.
            const QStringList lines = log.taken();
            ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
            EXPECT_EQ(lines[0], "Cannot open the history database " + path + ": " + why);
        }
        EXPECT_EQ(fileType(irregular), type); // left as it was found
    }
}

TEST(HistoryStoreUntrustedFile, AnyFailedOpenIsToldWithItsReason) {
    HistoryLog log;
    ManualClock clock(start);
    // The folder cannot be created: a plain file stands where it should be.
    writeFile(scratchDir() + "/blocker", "x");
    const auto store =
        HistoryStore::open(scratchDir() + "/blocker/history.sqlite", false, manualOptions(clock));
    store->flush(); // the queue has opened the path
    EXPECT_EQ(store->writeProblem(), "unable to open database file");
    const QStringList lines = log.taken();
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], "Cannot open the history database " + scratchDir() +
                            "/blocker/history.sqlite: unable to open database file");

    // A file that is not a database: a reader leaves it alone and says why.
    const QString notes = scratchDir() + "/notes.sqlite";
    writeFile(notes, QByteArray("these are notes, not a database\n").repeated(300));
    const auto reader = HistoryStore::open(notes, true, manualOptions(clock));
    ASSERT_NE(reader, nullptr);
    const QString why = "it is not a usable database (file is not a database)";
    EXPECT_EQ(reader->loadNow({HistoryMetric::cpuUser}, HistoryRange::hour).failure, why);
    EXPECT_EQ(log.taken(), QStringList{"Cannot open the history database " + notes + ": " + why});

    // A reader started before any writer is no failure: it opens the file once it is there.
    EXPECT_NE(HistoryStore::open(scratchDir() + "/later.sqlite", true, manualOptions(clock)),
              nullptr);
    EXPECT_TRUE(log.taken().isEmpty());
}

// A database whose one-minute table is a view over a recursive query that never ends.
void makeEndlessDatabase(const QString& path) {
    makeDatabase(path);
    std::string columns;
    for (const std::string& column : metricColumns())
        columns += ", 1.0 AS " + column;
    TestDatabase db(path);
    ASSERT_EQ(db.exec("DROP TABLE m1; CREATE VIEW m1 AS WITH RECURSIVE n(ts) AS (SELECT 1 UNION "
                      "ALL SELECT ts + 1 FROM n) SELECT ts" +
                      columns + " FROM n"),
              SQLITE_OK);
}

TEST(HistoryStoreUntrustedFile, EndlessWorkBehindATableNameEndsAsAFailedQuery) {
    const QString path = HistoryStore::defaultURL();
    makeEndlessDatabase(path);
    ManualClock clock(start);
    // Each operation that meets the view runs to its step limit, a second or more of work, so
    // each store is opened once, and each query and write done once, in a child: were one to run
    // for good, the child's bound would fail the test instead of holding the whole run. A writer
    // meets the view seven times (setting up, setting rows aside and taking them back, pruning,
    // the query, the flush and the flush on its way out), which a loaded machine can take most of
    // a minute over; hence its bound, as generous as the test's own time allows.
    for (const bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly ? "read-only" : "writable");
        const auto meetTheView = [&] {
            HistoryLog log;
            const auto store = HistoryStore::open(path, readOnly, manualOptions(clock));
            CHILD_CHECK(store != nullptr);
            // What a query that fails answers: no points, the range's bucket, and why.
            const HistorySeries day = store->loadNow({HistoryMetric::cpuUser}, HistoryRange::day);
            CHILD_CHECK(day.times.empty() && day.values.empty());
            CHILD_CHECK(day.bucket == 300);
            CHILD_CHECK(day.failure == "it ran past its work limit");
            CHILD_CHECK(log.taken().contains("History query stopped: it ran past its work limit"));
            // A writer also rolls the view up into the next tier when it flushes.
            if (!readOnly) {
                store->record({{HistoryMetric::cpuUser, 1}}, at(start));
                store->flush();
                CHILD_CHECK(store->writeProblem() == "it ran past its work limit");
                CHILD_CHECK(
                    log.taken().contains("History write stopped: it ran past its work limit"));
            }
            // The other tiers still answer, to the same store.
            const HistorySeries hour = store->loadNow({HistoryMetric::cpuUser}, HistoryRange::hour);
            CHILD_CHECK(hour.failure.isEmpty());
            CHILD_CHECK((hour.values == decltype(hour.values){{HistoryMetric::cpuUser, Row{12}}}));
            // A writer's way out tries the stopped write once more; that must end too.
        };
        ASSERT_TRUE(endsInChild(meetTheView, std::chrono::seconds(100)));
    }
}

} // namespace

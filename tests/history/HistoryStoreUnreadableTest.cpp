// An agent's reader of a history file that is there but damaged: each read says why, the reason
// is said once on standard error (also while another program keeps changing the file and it
// stays unusable), and the file is read again only once it has changed in any way, never at each
// question (a month of history is a whole read of tens of megabytes).

#include "HistoryTestSupport.h"
#include "history/HistoryStore.h"
#include "support/LogCapture.h"
#include "support/OpenWatch.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <sys/stat.h>
#include <time.h>

using namespace morvanex;
using namespace morvanex::test;

namespace {

constexpr std::int64_t start = 1800000000;

// Writes `bytes` at `offset` into the file in place.
bool overwrite(const QString& path, qint64 offset, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.seek(offset) &&
           file.write(bytes) == bytes.size() && file.flush();
}

struct stat statusOf(const QString& path) {
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status;
}

bool setLastWrite(const QString& path, const struct timespec& when) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, when};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

bool before(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Whether a change made now gets a later status-change time than the file's: a kernel that
// stamps changes by its clock's tick gives a change within the same tick the same time.
bool changeTimePassed(const QString& path) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return before(statusOf(path).st_ctim, now);
}

// A history at `path` with one page of a table overwritten, as a disk's fault or a stray write
// leaves it. Its whole bytes before, to mend it with.
QByteArray damagedHistory(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    writeHistory(path, start - 3000, start - 1, 4);
    const QByteArray whole = fileBytes(path);
    EXPECT_GT(whole.size(), 3 * 4096);
    const qint64 page = (whole.size() / 4096 - 1) * 4096;
    EXPECT_TRUE(overwrite(path, page, QByteArray(4096, '\x5a')));
    return whole;
}

bool isUnusable(const HistorySeries& series) {
    return series.failure.startsWith("it is not a usable database (") && series.times.empty();
}

// Asked again and again, a file left as it was is not opened again, and why it cannot be read is
// said once. A change of its status alone (a chmod) has it read again, and what is found the same
// is not said again.
TEST(HistoryStoreUnreadable, AnUnchangedFileIsNotReadAgainAndItsReasonIsSaidOnce) {
    const QString path = HistoryStore::defaultURL();
    damagedHistory(path);
    OpenWatch watch;
    ASSERT_TRUE(watch.watch(path));
    ManualClock clock{double(start)};
    LogCapture log;
    // Its opening reads the file once, to tell whether it can be read.
    auto reader = HistoryStore::open(path, true, manualOptions(clock));
    ASSERT_NE(reader, nullptr);
    ASSERT_GT(watch.opens(), 0); // the watch sees the reader's opens
    const auto read = [&] { return reader->loadNow({HistoryMetric::cpuUser}, HistoryRange::hour); };

    for (int question = 0; question < 3; ++question) {
        const HistorySeries series = read();
        EXPECT_TRUE(isUnusable(series)) << series.failure.toStdString();
    }
    EXPECT_EQ(watch.opens(), 0);
    EXPECT_EQ(log.count("Cannot open the history database"), 1) << log.all();

    ASSERT_TRUE(waitUntil([&] { return changeTimePassed(path); }));
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadGroup));
    EXPECT_TRUE(isUnusable(read()));
    EXPECT_GT(watch.opens(), 0);
    EXPECT_EQ(log.count("Cannot open the history database"), 1) << log.all();
}

// What makes a file that is there no usable database.
struct Unusable {
    const char* name;
    std::function<void(const QString& path)> make;
};

void PrintTo(const Unusable& unusable, std::ostream* out) {
    *out << unusable.name;
}

class HistoryStoreUnreadableChanging : public testing::TestWithParam<Unusable> {};

// Another program keeps changing the file and it stays unusable: every read reads it again and
// says why in its series, while standard error hears it once, not at each read.
TEST_P(HistoryStoreUnreadableChanging, IsSaidOnceOverManyReads) {
    const QString path = HistoryStore::defaultURL();
    GetParam().make(path);
    const struct timespec made = statusOf(path).st_mtim;

    ManualClock clock{double(start)};
    LogCapture log;
    auto reader = HistoryStore::open(path, true, manualOptions(clock));
    ASSERT_NE(reader, nullptr);
    for (int question = 1; question <= 5; ++question) {
        ASSERT_TRUE(setLastWrite(path, {made.tv_sec + question, made.tv_nsec}));
        const HistorySeries series = reader->loadNow({HistoryMetric::cpuUser}, HistoryRange::hour);
        EXPECT_TRUE(series.failure.startsWith("it is not a usable database ("))
            << series.failure.toStdString();
        EXPECT_TRUE(series.times.empty());
    }
    EXPECT_EQ(log.count("Cannot open the history database"), 1) << log.all();
}

INSTANTIATE_TEST_SUITE_P(
    Files, HistoryStoreUnreadableChanging,
    testing::Values(Unusable{"APageOverwritten",
                             [](const QString& path) {
                                 writeHistory(path, start - 3000, start - 1, 4);
                                 const qint64 last = (QFileInfo(path).size() / 4096 - 1) * 4096;
                                 ASSERT_TRUE(overwrite(path, last, QByteArray(4096, '\x5a')));
                             }},
                    Unusable{"NoDatabaseAtAll",
                             [](const QString& path) {
                                 writeFile(path, QByteArray(3 * 4096, '\x5a'));
                             }}),
    [](const testing::TestParamInfo<Unusable>& row) { return std::string(row.param.name); });

// Mended in place, however it keeps the look it had while damaged, the file is read again at the
// next question, and whole.
TEST(HistoryStoreUnreadable, AFileMendedInAnyWayIsReadAgainAtTheNextQuestion) {
    const struct {
        const char* name;
        bool timesKept; // its last write set back, as a `cp -p` of a good copy leaves it
    } cases[] = {
        {"put back with its size and last write kept", true},
        {"put back with a new last write", false},
    };
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = scratchDir() + QStringLiteral("/mended-%1/history.sqlite").arg(++made);
        const QByteArray whole = damagedHistory(path);
        const struct stat damaged = statusOf(path);
        ManualClock clock{double(start)};
        auto reader = HistoryStore::open(path, true, manualOptions(clock));
        ASSERT_NE(reader, nullptr);
        const auto read = [&] {
            return reader->loadNow({HistoryMetric::cpuUser}, HistoryRange::hour);
        };
        ASSERT_TRUE(isUnusable(read()));

        ASSERT_TRUE(waitUntil([&] { return changeTimePassed(path); }));
        writeFile(path, whole);
        if (c.timesKept) {
            ASSERT_TRUE(setLastWrite(path, damaged.st_mtim));
            const struct stat mended = statusOf(path);
            ASSERT_EQ(mended.st_ino, damaged.st_ino);
            ASSERT_EQ(mended.st_size, damaged.st_size);
            ASSERT_EQ(mended.st_mtim.tv_sec, damaged.st_mtim.tv_sec);
            ASSERT_EQ(mended.st_mtim.tv_nsec, damaged.st_mtim.tv_nsec);
        }
        const HistorySeries series = read();
        EXPECT_TRUE(series.failure.isEmpty()) << series.failure.toStdString();
        EXPECT_FALSE(series.times.empty());
    }
}

} // namespace

// An agent's reader of a history file that is there but damaged: each read says why, the reason
// is said once on standard error (also while another program keeps changing the file and it
// stays unusable), and the file is read again only once it has changed, never at each question
// (a month of history is a whole read of tens of megabytes).

#include "HistoryTestSupport.h"
#include "history/HistoryStore.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <sys/stat.h>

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

struct timespec lastWrite(const QString& path) {
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_mtim;
}

bool setLastWrite(const QString& path, const struct timespec& when) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, when};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

TEST(HistoryStoreUnreadable, IsSaidOnceAndReadAgainOnlyOnceItChanged) {
    const QString path = HistoryStore::defaultURL();
    writeHistory(path, start - 3000, start - 1, 4);
    const QByteArray whole = fileBytes(path);
    ASSERT_GT(whole.size(), 3 * 4096);
    // One page of a table overwritten, as a disk's fault or a stray write leaves it.
    const qint64 page = (whole.size() / 4096 - 1) * 4096;
    ASSERT_TRUE(overwrite(path, page, QByteArray(4096, '\x5a')));
    const struct timespec damaged = lastWrite(path);

    ManualClock clock{double(start)};
    LogCapture log;
    auto reader = HistoryStore::open(path, true, manualOptions(clock));
    ASSERT_NE(reader, nullptr);
    const auto read = [&] { return reader->loadNow({HistoryMetric::cpuUser}, HistoryRange::hour); };
    for (int question = 0; question < 3; ++question) {
        const HistorySeries series = read();
        EXPECT_TRUE(series.failure.startsWith("it is not a usable database ("))
            << series.failure.toStdString();
        EXPECT_TRUE(series.times.empty());
    }
    EXPECT_EQ(log.count("Cannot open the history database"), 1) << log.all();

    // Mended in place with its look kept (same node, size and last write): taken for the file
    // found damaged, it is not read again.
    ASSERT_TRUE(overwrite(path, page, whole.mid(page, 4096)));
    ASSERT_TRUE(setLastWrite(path, damaged));
    EXPECT_FALSE(read().failure.isEmpty());

    // Any change of its look: read again, and whole.
    ASSERT_TRUE(setLastWrite(path, {damaged.tv_sec + 1, damaged.tv_nsec}));
    const HistorySeries mended = read();
    EXPECT_TRUE(mended.failure.isEmpty()) << mended.failure.toStdString();
    EXPECT_FALSE(mended.times.empty());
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
    const struct timespec made = lastWrite(path);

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

} // namespace

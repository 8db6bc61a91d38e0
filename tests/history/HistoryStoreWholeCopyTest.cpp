// A whole file put over the running history (a backup restored by cp, at once or at a steady
// pace) is taken at once: the store's old log is set aside and said once, every sample recorded
// during and after the copy is written, and a quit right after it loses nothing and leaves no log
// beside the restored file that a reader could replay into it.

#include "RecordingFixture.h"
#include "history/HistoryStore.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace morvanex;
using namespace morvanex::test;

namespace {

constexpr std::int64_t start = 1800000000;

struct CopyPace {
    const char* name;
    qsizetype piece;                 // bytes per write
    std::chrono::milliseconds pause; // between writes
};

class HistoryWholeCopy : public RecordingFixture, public testing::WithParamInterface<CopyPace> {};

TEST_P(HistoryWholeCopy, IsTakenAtOnceAndAQuitRightAfterLosesNothing) {
    const CopyPace pace = GetParam();
    const QString other = scratchDir() + "/backup/history.sqlite";
    QDir().mkpath(QFileInfo(other).absolutePath());
    writeHistory(other, start - 86400, start - 86400 + 1799, 7);
    const QByteArray backup = fileBytes(other);
    // Far longer than the test runs: a whole copy must not wait for it.
    HistoryStore::Options options = manualOptions(clock);
    options.copyPause = std::chrono::minutes(10);
    // A running history larger than the backup: its log, read with the backup's pages, would
    // make the backup look damaged.
    writeHistory(path, start - 20000, start - 1, 5);
    auto store = HistoryStore::open(path, false, options);
    recordFor(*store, 30, 1);
    store->flush();

    LogCapture log;
    std::atomic<int> written = 0;
    std::atomic<bool> copied = false;
    std::thread copier([&] {
        // In place, as cp writes over an existing file.
        const int out = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC);
        for (qsizetype at = 0; out >= 0 && at < backup.size(); at += pace.piece) {
            const qsizetype size = std::min(pace.piece, backup.size() - at);
            if (::write(out, backup.constData() + at, size_t(size)) != size)
                break;
            written.fetch_add(1);
            std::this_thread::sleep_for(pace.pause);
        }
        if (out >= 0)
            ::close(out);
        copied = true;
    });
    // A sample each time the copy has moved on, so their number does not depend on the
    // machine's speed.
    int recorded = 0;
    int seen = 0;
    while (!copied) {
        if (const int now = written.load(); now != seen && recorded < 200) {
            seen = now;
            recordFor(*store, 1, 2);
            ++recorded;
        }
        std::this_thread::yield();
    }
    copier.join();
    recordFor(*store, 3, 2);
    recorded += 3;
    store->flush();
    recordFor(*store, 2, 2);
    recorded += 2;
    // Quit at once: well within any wait for a copy to resume.
    EXPECT_TRUE(store->finish(HistoryStore::endWait));
    store.reset();

    EXPECT_EQ(log.count("are lost"), 0) << log.all();
    EXPECT_EQ(log.count("was written by another program while this one ran"), 1) << log.all();
    EXPECT_EQ(log.count("it is kept as"), 1) << log.all();
    const QStringList aside = setAsideBeside(path);
    EXPECT_EQ(aside.filter("-wal.foreign-").size(), 1) << aside.join(' ').toStdString();
    EXPECT_EQ(aside.filter(".corrupt-").size(), 0) << aside.join(' ').toStdString();
    // Read as any SQLite program reads it, with whatever log stands beside it.
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM pragma_integrity_check WHERE integrity_check = "
                           "'ok'"),
              1);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 7"), 1800);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user IN (1, 5)"), 0);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 2"), recorded);
}

INSTANTIATE_TEST_SUITE_P(
    Paces, HistoryWholeCopy,
    testing::Values(CopyPace{"AtOnce", qsizetype(1) << 30, std::chrono::milliseconds(0)},
                    // 4 KiB pieces at about 512 KiB/s, as from a slow stick.
                    CopyPace{"Steady512KiBps", 4096, std::chrono::milliseconds(8)}),
    [](const testing::TestParamInfo<CopyPace>& row) { return std::string(row.param.name); });

} // namespace

// The recorder's lock file replaced under it while another program holds the new one: nothing is
// written without the lock (another copy could take it meanwhile and record too). The samples wait
// in memory, which is said once, and are written once the lock is taken again; a second copy
// that takes it first is told as such, never as another program writing the file.

#include "RecordingFixture.h"
#include "history/RecorderLock.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <sys/file.h>
#include <unistd.h>

using namespace morvanex;
using namespace morvanex::test;

namespace {

constexpr std::int64_t start = 1800000000;

// Another program's shared hold on a new lock file put where the recorder's was, as a closing
// agent takes it, for as long as this lives.
class NewLockHeld {
public:
    explicit NewLockHeld(const QString& database) {
        const QString lock = RecorderLock::pathFor(database);
        QFile::remove(lock);
        descriptor_ = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT, 0600);
        held_ = descriptor_ >= 0 && ::flock(descriptor_, LOCK_SH | LOCK_NB) == 0;
    }
    NewLockHeld(const NewLockHeld&) = delete;
    NewLockHeld& operator=(const NewLockHeld&) = delete;
    ~NewLockHeld() { letGo(); }

    bool held() const { return held_; }
    void letGo() {
        if (descriptor_ >= 0)
            ::close(descriptor_);
        descriptor_ = -1;
    }

private:
    int descriptor_ = -1;
    bool held_ = false;
};

class HistoryLockLost : public RecordingFixture {};

TEST_F(HistoryLockLost, NothingIsWrittenUntilItIsTakenAgain) {
    auto store = HistoryStore::open(path, false, manualOptions(clock));
    recordFor(*store, 10, 1);
    store->flush();
    LogCapture log;
    NewLockHeld other(path);
    ASSERT_TRUE(other.held());

    for (int flushes = 0; flushes < 2; ++flushes) {
        recordFor(*store, 5, 2);
        store->flush();
        EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 2"), 0);
    }
    EXPECT_EQ(log.count("cannot be taken again yet"), 1) << log.all();
    EXPECT_FALSE(store->writeProblem().isEmpty());
    EXPECT_EQ(log.count("of the history is taken again"), 0) << log.all();

    other.letGo();
    recordFor(*store, 5, 2);
    store->flush();
    EXPECT_EQ(log.count("of the history is taken again"), 1) << log.all();
    EXPECT_TRUE(store->writeProblem().isEmpty()) << store->writeProblem().toStdString();
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 2"), 15);
    EXPECT_EQ(log.count("by another program"), 0) << log.all();
}

TEST_F(HistoryLockLost, ASecondCopyThatTakesItFirstRecordsAlone) {
    auto first = HistoryStore::open(path, false, manualOptions(clock));
    recordFor(*first, 10, 1);
    first->flush();
    LogCapture log;
    NewLockHeld other(path);
    ASSERT_TRUE(other.held());
    recordFor(*first, 5, 1);
    first->flush();
    other.letGo();

    auto second = HistoryStore::open(path, false, manualOptions(clock));
    recordFor(*second, 5, 2);
    second->flush();
    recordFor(*first, 5, 1);
    first->flush();
    EXPECT_EQ(log.count("Another copy of this program records the history"), 1) << log.all();
    EXPECT_EQ(log.count("by another program"), 0) << log.all();
    EXPECT_EQ(log.count("changed while this program ran"), 0) << log.all();
    EXPECT_TRUE(first->recordedElsewhere());
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 2"), 5);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE ts > " + number(start + 10) +
                               " AND cpu_user = 1"),
              0);
}

// Everything that writes the history asks one place whether the recorder holds its lock: the
// timer's checkpoint of a long log, a correction of a clock that was not synchronised, a clear and
// the way out all leave the file and its log as they were while another program holds the new
// lock, and the way out keeps its bound and says the lock is why its samples are lost.
TEST_F(HistoryLockLost, WhileItIsLostNothingWritesTheFile) {
    HistoryStore::Options options = manualOptions(clock);
    options.flushInterval = std::chrono::milliseconds(100);
    auto store = HistoryStore::open(path, false, options);
    recordFor(*store, 30, 1);
    store->flush();
    // A log long enough for the timer to copy it back at its next run, dated by a clock that
    // was not synchronised. A reader's snapshot keeps the timer from copying it meanwhile.
    std::optional<TestDatabase> reader(std::in_place, path);
    ASSERT_EQ(reader->exec("BEGIN"), SQLITE_OK);
    ASSERT_FALSE(reader->rows("SELECT count(*) FROM raw").empty());
    for (int flushes = 1; flushes < 120; ++flushes) {
        recordFor(*store, 30, 1);
        store->flush();
    }
    ASSERT_GT(QFileInfo(path + "-wal").size(), 1 << 20);
    LogCapture log;
    NewLockHeld other(path);
    ASSERT_TRUE(other.held());
    reader.reset();
    const QByteArray file = fileBytes(path);
    const QByteArray wal = fileBytes(path + "-wal");
    const auto asLeft = [&] { return fileBytes(path) == file && fileBytes(path + "-wal") == wal; };
    const std::string times = "SELECT min(ts) FROM raw WHERE cpu_user = 1";
    const std::optional<double> first = scalar(path, times);

    // The timer runs: its checkpoint comes before its write, which says the lock.
    recordFor(*store, 1, 2);
    ASSERT_TRUE(waitUntil([&] { return log.count("cannot be taken again yet") == 1; }))
        << log.all();
    EXPECT_TRUE(asLeft());
    // The clock steps, as one that was not synchronised does: what it dated stays as it is.
    clock.step(3600);
    recordFor(*store, 5, 2);
    store->flush();
    EXPECT_TRUE(asLeft());
    EXPECT_EQ(scalar(path, times), first);
    std::optional<QString> notCleared;
    store->clear([&](const QString& why) { notCleared = why; });
    ASSERT_TRUE(waitUntil([&] { return notCleared.has_value(); }));
    EXPECT_FALSE(notCleared->isEmpty());
    EXPECT_TRUE(asLeft());
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 1"), 3600);

    EXPECT_TRUE(store->finish(HistoryStore::endWait));
    store.reset();
    EXPECT_TRUE(asLeft());
    EXPECT_EQ(log.count("did not answer"), 0) << log.all();
    EXPECT_EQ(log.count("could not be written as this program ended (its lock file was removed or "
                        "replaced"),
              1)
        << log.all();
}

} // namespace
